// Advisory locks on open files (flock: one per open file description, so
// that two opens conflict in one process as in two).
#include "platform/kernel/file_lock.h"

#include <errno.h>
#include <sys/file.h>

#include "platform/kernel/error.h"
#include "platform/kernel/files_internal.h"

namespace platform {

BOOL TryLockFileForChange(HANDLE file) {
  std::shared_ptr<FileObject> f = GetFile(file);
  if (!f || f->fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int r;
  do {
    r = flock(f->fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno == EWOULDBLOCK) {
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform
