// Whether a path lies in a folder, or names a given file, judged by the
// files and folders on disk.
#pragma once

#include <string>

#include "platform/kernel/types.h"

namespace platform {

// True when `path` names the folder `folder` or a place inside it, judged
// by identity on disk (device and inode) and not by the text: links on
// either path are followed, so a folder reached through a link, or a name
// of the same folder under another mount, counts as that folder. The parts
// of `path` that do not exist yet are judged by the nearest existing folder
// above them, and every folder above that one (as it lies on disk) is
// compared too. False when `folder` names no existing folder.
bool IsSameOrInsideFolder(LPCWSTR path, LPCWSTR folder);

// What a path names on disk, links followed: its device and inode. Two
// paths of equal identity name one file or folder, whatever their texts
// (a link, a folder reached through a link, a second hard link).
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// False (identity unchanged) when the path names nothing.
bool FileIdentityOf(LPCWSTR path, FileIdentity* identity);

// Where `path` lies on disk: the folder that holds what it names (that
// folder's identity) and its name there, every link and every "." and ".."
// part resolved as the kernel resolves them. A name through a link, or
// through another mount of the same folder, lies in the same place; each
// hard link of a file lies in a place of its own.
struct FilePlace {
  FileIdentity folder;
  std::string name;  // the last name, as the file system holds it
  bool operator==(const FilePlace&) const = default;
};
// False (place unchanged) when the path names nothing, or the root.
bool FilePlaceOf(LPCWSTR path, FilePlace* place);

}  // namespace platform
