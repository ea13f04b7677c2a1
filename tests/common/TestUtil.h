// Small helpers shared by the tests.
#pragma once

#include <ftw.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/kernel/locale.h"
#include "platform/kernel/state.h"

namespace wutest {

// The state root of this test process (set by the test main).
inline std::string StateRoot() {
  const char* r = getenv(platform::kStateRootVariable);
  return r ? r : "";
}

// A fresh folder under the state root, removed by the test main at exit.
inline std::string MakeTempDir(const char* tag = "dir") {
  std::string pattern = StateRoot() + "/" + tag + ".XXXXXX";
  char* p = mkdtemp(pattern.data());
  return p ? std::string(p) : std::string();
}

// Whole-file reads and writes of Linux paths (empty text for a missing
// file).
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// While it lives, no file of the process may grow past `bytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that such a write fails with EFBIG
// instead of ending the process): a write that fails part-way, as on a
// full disk.
//
// With `signal_default` the signal keeps its default action instead, as a
// user's shell leaves it for the programs it starts after "ulimit -f": a
// program run then must itself see to it that it is not ended halfway.
// This process writes nothing large while such a limit lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes, bool signal_default = false) {
    getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, signal_default ? SIG_DFL : SIG_IGN);
    const struct rlimit limit = {bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit old_ = {};
  void (*handler_)(int) = SIG_DFL;
};

// Leaves a Unix socket's name at `path` (bound, then closed), as a
// running service leaves one; false when it cannot (a path too long for a
// socket address).
inline bool MakeSocket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool bound =
      fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

// In a child process: ends it with what `body` returns (0..255).
[[noreturn]] inline void ExitWith(const std::function<int()>& body) {
  const int result = body();
  fflush(nullptr);
  _exit(result & 0xFF);
}

// Waits for the child process `child`: what it ended with (0..255), or -1
// when it did not end by itself.
inline int StatusOfChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process that an alarm ends after a minute, so
// that a call waiting for ever fails its test instead of hanging it; no
// file of the child grows past 1 MiB and its memory grows by 1 GiB at
// most, so that one reading without end (a copy of /dev/zero, a read into
// memory) fails instead of filling the disk or the memory. Returns what
// `body` returned (0..255), or -1 when the child did not end by itself.
// `body` tells what is wrong on standard error: the test framework's
// assertions do not reach the parent.
inline int RunBounded(const std::function<int()>& body) {
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    alarm(60);
    FileSizeLimit limit(1 << 20);
    // The address space the child has (with a sanitizer's reservations)
    // and 1 GiB more.
    unsigned long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
      fclose(statm);
    }
    struct rlimit memory = {};
    if (pages && getrlimit(RLIMIT_AS, &memory) == 0) {
      const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                           (rlim_t{1} << 30);
      if (memory.rlim_max == RLIM_INFINITY || bytes < memory.rlim_max) memory.rlim_cur = bytes;
      setrlimit(RLIMIT_AS, &memory);
    }
    ExitWith(body);
  }
  return StatusOfChild(child);
}

// Runs `body` in a child process as a user who is not root, so that file
// modes bind as they do for an ordinary user: as this user when the tests do
// not run as root; under root as "nobody" (uid and gid 65534), after the
// state root is made passable for others and every item of `owned_tree`
// (a Linux path; none when empty) is given to that user. Returns what
// `body` returned (0..255), or -1 when the child could not run or did not
// end normally. `body` must not use the test framework's assertions: they
// do not reach the parent.
inline int RunAsNonRoot(const std::function<int()>& body, const std::string& owned_tree = "") {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    if (chmod(StateRoot().c_str(), 0711) != 0) return -1;
    if (!owned_tree.empty() &&
        nftw(owned_tree.c_str(),
             [](const char* path, const struct stat*, int, struct FTW*) {
               return lchown(path, kNobody, kNobody) == 0 ? 0 : -1;
             },
             16, FTW_PHYS) != 0)
      return -1;
  }
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                 setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(255);
    ExitWith(body);
  }
  return StatusOfChild(child);
}

// The path of a built program for a body given to RunAsNonRoot to run:
// under root a copy in the state root (which RunAsNonRoot opens to that
// user), so that the test passes wherever the checkout lives, also inside
// a folder only its owner may enter; otherwise the program itself (the
// body runs as this user). Empty when the copy cannot be made.
inline std::string ReachableProgram(const std::string& built) {
  if (geteuid() != 0) return built;
  const std::string folder = StateRoot() + "/programs";
  const std::string copy = folder + "/" + built.substr(built.rfind('/') + 1);
  if (access(copy.c_str(), X_OK) == 0) return copy;
  if ((mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) || chmod(folder.c_str(), 0755) != 0)
    return "";
  const std::string bytes = ReadBytes(built);
  const std::string part = copy + ".part";
  WriteBytes(part, bytes);
  if (bytes.empty() || ReadBytes(part).size() != bytes.size() || chmod(part.c_str(), 0755) != 0 ||
      rename(part.c_str(), copy.c_str()) != 0) {
    unlink(part.c_str());
    return "";
  }
  return copy;
}

// A symbolic link at `path` with the text `text` that belongs to the user
// `uid`, as if that user had left it there (root only may give a link to
// another user). False when it cannot be made so.
inline bool MakeLinkOwnedBy(const std::string& text, const std::string& path, uid_t uid) {
  return symlink(text.c_str(), path.c_str()) == 0 && lchown(path.c_str(), uid, uid) == 0;
}

// UTF-8 <-> UTF-16 for readable assertions.
inline std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }
inline std::string U8(const std::u16string& s) { return platform::ToUtf8(s); }

}  // namespace wutest
