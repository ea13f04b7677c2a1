// Mounts that no longer answer, for tests of what meets them. Apart from
// TestUtil.h: <fcntl.h> names flock's lock words, which other headers take
// for names of their own.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wutest {

// A mount whose file system no longer answers, as a home folder holds one
// when the server of a network mount has gone: every look at it fails
// with ENOTCONN. One that belongs to another user (`owner` other than 0)
// is that user's private mount, which even root may not look at (EACCES).
struct StaleMount {
  std::string at;  // an existing empty folder (Linux path)
  uid_t owner = 0;
};

// What RunWithStaleMounts returns when the mounts cannot be made here (not
// root, no /dev/fuse, no right to mount): the test is skipped.
constexpr int kNoStaleMounts = 254;

// Runs `body` in a child process in a mount namespace of its own in which
// each of `mounts` is a FUSE file system whose server closed its device at
// once. The mounts end with the child; nothing outside it sees them.
// Returns what `body` returned (0..253), kNoStaleMounts, or -1 when the
// child did not end normally. `body` must not use the test framework's
// assertions: they do not reach the parent.
inline int RunWithStaleMounts(const std::vector<StaleMount>& mounts,
                              const std::function<int()>& body) {
  if (geteuid() != 0) return kNoStaleMounts;
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNoStaleMounts);
    for (const StaleMount& m : mounts) {
      const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
      if (device < 0) _exit(kNoStaleMounts);
      const std::string options = "fd=" + std::to_string(device) +
                                  ",rootmode=40000,user_id=" + std::to_string(m.owner) +
                                  ",group_id=" + std::to_string(m.owner);
      if (mount("stale", m.at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        _exit(kNoStaleMounts);
      close(device);  // the server is gone
    }
    const int result = body();
    fflush(nullptr);
    _exit(result >= kNoStaleMounts ? kNoStaleMounts - 1 : result & 0xFF);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace wutest
