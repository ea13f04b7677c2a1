// The standard streams of a program: descriptors 0, 1 and 2.
#pragma once

namespace platform {

// Opens /dev/null at each of descriptors 0, 1 and 2 that is closed (a
// program started with "2>&-" or "<&-"), so that no file the program opens
// later takes one of those numbers and receives what is written to
// standard output or standard error, or is read as standard input. Call it
// first in main, before anything opens a file. False when a closed one
// could not be given /dev/null: the program should then end without
// opening files.
bool KeepStandardStreamsOpen();

}  // namespace platform
