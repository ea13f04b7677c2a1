// Names that lead to a stream a process already holds open: an entry of a
// process's folder of open files (/proc/self/fd/2, /proc/PID/fd/N, and so
// /dev/fd/N, /dev/stdout and /dev/stderr, which are links there). Such a
// name is no file of its own: opening it opens the same stream again, and
// the file behind it (a shell's redirection, a service's journal pipe)
// belongs to whoever opened it.
#pragma once

#include "platform/kernel/types.h"

namespace platform {

// TRUE when `path`, or a symbolic link of the chain of final links it
// leads through, is an entry of a process's folder of open files on the
// process file system. The entry itself is not followed: what it names is
// the open stream. FALSE for any other name, a missing one, and one whose
// links cannot be read or loop.
BOOL NamesOpenStream(LPCWSTR path);

}  // namespace platform
