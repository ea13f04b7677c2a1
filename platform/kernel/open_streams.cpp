// Names that lead to a stream a process holds open.
#include "platform/kernel/open_streams.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <string>

#include "platform/kernel/files_internal.h"

namespace platform {

namespace {

// The magic number of the process file system (statfs's f_type).
constexpr long kProcFileSystem = 0x9FA0;

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// Whether the link `path` is an entry of a process's folder of open files:
// a name of digits in a folder "fd" of the process file system.
bool IsOpenFileEntry(const std::string& path) {
  std::string_view name = LastName(path);
  if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const std::string folder = ParentOf(path);
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0 || fs.f_type != kProcFileSystem) return false;
  const std::string real = RealPathOf(folder);
  return !real.empty() && LastName(real) == "fd";
}

}  // namespace

BOOL NamesOpenStream(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::string at = ToLinuxPath(path);
    if (at.empty()) return FALSE;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
      struct stat st;
      if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FALSE;
      if (IsOpenFileEntry(at)) return TRUE;
      std::string text;
      if (ReadLinkText(at, &text) != 0 || text.empty()) return FALSE;
      if (text[0] == '/') {
        at = std::move(text);
      } else {
        const size_t slash = at.rfind('/');
        at = slash == std::string::npos ? text : at.substr(0, slash + 1) + text;
      }
    }
    return FALSE;
  });
}

}  // namespace platform
