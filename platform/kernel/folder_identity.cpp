// Whether a path lies in a folder, or names a given file, judged by the
// files and folders on disk.
#include "platform/kernel/folder_identity.h"

#include "platform/kernel/files_internal.h"

namespace {

// Cuts the last name off a Linux path: "a/b" -> "a", "/a" -> "/",
// "a" -> ".". False when nothing is left to cut.
bool CutLastName(std::string* path) {
  std::string trimmed = WithoutTrailingSlashes(*path);
  if (trimmed == "/" || trimmed == ".") return false;
  size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos)
    trimmed = ".";
  else
    trimmed.erase(slash == 0 ? 1 : slash);
  *path = std::move(trimmed);
  return true;
}

}  // namespace

namespace platform {

bool IsSameOrInsideFolder(LPCWSTR path, LPCWSTR folder) {
  return Guarded<bool>(false, [&]() -> bool {
    std::string outer = ToLinuxPath(folder);
    struct stat target;
    if (outer.empty() || stat(outer.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
      return false;
    std::string inner = ToLinuxPath(path);
    if (inner.empty()) return false;
    // The nearest part of the path that exists, as it lies on disk (links
    // resolved): its own folders above it are the real ancestors.
    std::string on_disk;
    while ((on_disk = RealPathOf(inner)).empty())
      if (!CutLastName(&inner)) return false;
    for (;;) {
      struct stat st;
      if (stat(on_disk.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
          st.st_ino == target.st_ino)
        return true;
      if (!CutLastName(&on_disk)) return false;
    }
  });
}

bool FileIdentityOf(LPCWSTR path, FileIdentity* identity) {
  return Guarded<bool>(false, [&]() -> bool {
    std::string linux_path = path && identity ? ToLinuxPath(path) : std::string();
    struct stat st;
    if (linux_path.empty() || stat(linux_path.c_str(), &st) != 0) return false;
    identity->device = static_cast<unsigned long long>(st.st_dev);
    identity->inode = static_cast<unsigned long long>(st.st_ino);
    return true;
  });
}

bool FilePlaceOf(LPCWSTR path, FilePlace* place) {
  return Guarded<bool>(false, [&]() -> bool {
    std::string linux_path = path && place ? ToLinuxPath(path) : std::string();
    std::string on_disk = linux_path.empty() ? std::string() : RealPathOf(linux_path);
    size_t slash = on_disk.rfind('/');
    if (slash == std::string::npos || slash + 1 == on_disk.size()) return false;  // the root
    struct stat st;
    if (stat(slash == 0 ? "/" : on_disk.substr(0, slash).c_str(), &st) != 0) return false;
    place->folder.device = static_cast<unsigned long long>(st.st_dev);
    place->folder.inode = static_cast<unsigned long long>(st.st_ino);
    place->name = on_disk.substr(slash + 1);
    return true;
  });
}

}  // namespace platform
