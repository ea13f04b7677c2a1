// Symbolic links that the library follows itself, and the protection of
// shared folders that holds for them.
#include "platform/kernel/final_links.h"

#include "platform/kernel/files_internal.h"

namespace platform {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// Whether the link `link` (as lstat saw it) in the folder `folder` may be
// followed: 0; EACCES when the folder is sticky and writable by all and the
// link belongs neither to the caller (the effective user, root as much as
// any other) nor to the folder's owner; or the errno of a folder that
// cannot be examined.
constexpr mode_t kShared = S_ISVTX | S_IWOTH;

int MayFollow(const struct stat& link, const std::string& folder) {
  if (link.st_uid == geteuid()) return 0;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return errno;
  if ((st.st_mode & kShared) != kShared || st.st_uid == link.st_uid) return 0;
  return EACCES;
}

bool HasDotDot(const std::string& path) {
  for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at + 1)) {
    bool starts = at == 0 || path[at - 1] == '/';
    bool ends = at + 2 == path.size() || path[at + 2] == '/';
    if (starts && ends) return true;
  }
  return false;
}

// The folder `folder` as it lies on disk, as realpath gives it: walked name
// by name, a ".." after a folder link climbing from where the link leads.
// The links met here are folders on the way, never final links: they are
// followed as the system follows them, with no shared-folder rule. 0 or
// errno.
int SettleFolder(const std::string& folder, std::string* out) {
  std::string done;  // the real folders walked so far ("" is the root)
  if (folder.empty() || folder[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return errno;
    done = cwd;
    free(cwd);
    if (done == "/") done.clear();
  }
  std::string rest = folder;  // the names left to walk, from `at`
  size_t at = 0;
  for (int hops = 0; at < rest.size();) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    std::string name = rest.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      size_t cut = done.rfind('/');
      if (cut != std::string::npos) done.resize(cut);
      continue;
    }
    std::string next = done + "/" + name;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinks) return ELOOP;
      std::string text;
      if (int err = ReadLinkText(next, &text)) return err;
      if (text.empty()) return ENOENT;
      if (text[0] == '/') done.clear();
      rest = at < rest.size() ? text + "/" + rest.substr(at) : text;
      at = 0;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    done = std::move(next);
  }
  *out = done.empty() ? std::string("/") : done;
  return 0;
}

}  // namespace

int ReadLinkText(const std::string& path, std::string* text) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      *text = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int FollowFinalLinks(std::string* path) {
  bool followed = false;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinks) return ELOOP;
    if (int err = MayFollow(st, ParentOf(*path))) return err;
    std::string text;
    if (int err = ReadLinkText(*path, &text)) return err;
    if (text.empty()) return ENOENT;
    if (text[0] == '/') {
      *path = std::move(text);
    } else {
      size_t slash = path->rfind('/');
      *path = slash == std::string::npos ? text : path->substr(0, slash + 1) + text;
    }
    followed = true;
  }
  if (!followed || !HasDotDot(*path)) return 0;
  // "a/link/../x" means the folder above where a/link leads: settle it
  // here, while the folders are there to ask.
  // A text that ends in '/' names a folder, and keeps saying so.
  std::string name(LastName(*path));
  if (name == "." || name == "..") return 0;
  const bool folder_only = path->back() == '/';
  std::string folder;
  if (int err = SettleFolder(ParentOf(*path), &folder)) return err == ENOTDIR ? ENOENT : err;
  *path = (folder == "/" ? "/" + name : folder + "/" + name) + (folder_only ? "/" : "");
  return 0;
}

int MayOpenFollowing(const std::string& path, bool* exact) {
  *exact = false;
  std::string name = WithoutTrailingSlashes(path);
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return FollowFinalLinks(&name) == EACCES ? EACCES : 0;
  struct stat folder;
  *exact = stat(ParentOf(name).c_str(), &folder) == 0 && (folder.st_mode & kShared) == kShared;
  return 0;
}

}  // namespace platform
