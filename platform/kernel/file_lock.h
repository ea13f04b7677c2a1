// Advisory locks on open files, between processes: commands that change
// one file take it in turn.
#pragma once

#include "platform/kernel/types.h"

namespace platform {

// Takes an exclusive advisory lock on the whole file that `file` has open,
// without waiting. The lock belongs to that open and lasts until its last
// handle is closed. FALSE with ERROR_LOCK_VIOLATION when another open of
// the file holds one, in this process or another; ERROR_INVALID_HANDLE for
// a handle that is no file. A file system that keeps no such locks takes
// the call as done (TRUE) with no lock.
BOOL TryLockFileForChange(HANDLE file);

}  // namespace platform
