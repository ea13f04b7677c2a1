// Hosts started together on an empty plug-in cache, as several copies of
// an application are. Two plug-in libraries, fio_test_basic (whose WAV reader
// takes "*.wav") and fio_test_keys, are named in one configuration file;
// every host opens a WAV file with the "Minus" reader class of
// fio_test_keys. A host that read the cache while another wrote it could
// take fio_test_keys for a library without classes and open the file with
// the WAV reader instead.
//
//   wu_fio_cache_host rounds ROUNDS HOSTS [SPACING]
//       Runs ROUNDS rounds; each starts HOSTS hosts on an empty cache (a
//       state root of its own), at once or, with SPACING, each SPACING
//       milliseconds after the one before (so that later hosts start
//       while earlier ones write the cache), and waits for them. Prints
//       each faulty round and a closing count. Exit status: 0 when every
//       round was clean, 1 when a host opened the file with another
//       reader or failed, 2 for a wrong command line or a set-up failure.
//   wu_fio_cache_host cuts BYTES
//       Cuts the first write of the cache short at every BYTES bytes from
//       none to its whole size (a full disk, as a host killed midway
//       leaves it): a host is started on an empty cache with its files
//       limited to that size, then another without a limit. Prints each
//       size after which the second host opened the file with another
//       reader or failed, and a closing count; exit status as for rounds.
//   wu_fio_cache_host host FOLDER [DELAY]
//       One host of a round: waits until its standard input ends (the
//       start of the round) and then DELAY milliseconds, starts a manager
//       on the configuration file in FOLDER and opens FOLDER/a.wav. Exit
//       status: 0 opened by the "Minus" reader, 1 opened by another
//       reader, 3 not opened, 2 the manager could not be made.
//
// Every process a round starts ends with it: a host ends when the driver
// does, and by itself 30 seconds after its start.
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fileio/CWuFileIOManager.h"
#include "fileio/WuFioPaths.h"
#include "platform/kernel/locale.h"
#include "platform/kernel/state.h"
#include "tests/common/TestUtil.h"
#include "tests/fileio/plugins/FioTestIds.h"

namespace {

constexpr int kHostSeconds = 30;

std::string PluginPath(const char* name) {
  return std::string(FIO_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
      16, FTW_DEPTH | FTW_PHYS);
}

int Host(const std::string& folder, int delay) {
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
  if (delay > 0) usleep(static_cast<useconds_t>(delay) * 1000);
  WuFio_SetManagerModuleFolder(platform::ToUtf16(folder).c_str());
  IWuFileIOMgrForApp* app = nullptr;
  if (FAILED(WUFileIO_CreateInstance(&app, 0)) || !app) return 2;
  const std::u16string wav = platform::ToUtf16(folder + "/a.wav");
  IWuReadFile* file = nullptr;
  int result = 3;
  if (SUCCEEDED(app->OpenFileWithClass(wav.c_str(), &file, fio_test::kKeysMinusReader, 0)) &&
      file) {
    IWuReadFileClass* cls = nullptr;
    GUID id = {};
    if (SUCCEEDED(file->GetClass(&cls)) && cls) {
      cls->GetClassId(&id);
      cls->Release();
    }
    result = IsEqualGUID(id, fio_test::kKeysMinusReader) ? 0 : 1;
    file->Release();
  }
  app->Release();
  return result;
}

// Starts `hosts` hosts on `folder` with the state root `root`, lets them
// go at once (each `spacing` ms after the one before) and waits for them;
// their exit statuses (-1: ended by a signal) in `statuses`. False when
// they could not all be started.
bool RunRound(const std::string& self, const std::string& folder, const std::string& root,
              int hosts, int spacing, std::vector<int>* statuses) {
  int gate[2];
  if (pipe(gate) != 0) return false;
  const pid_t driver = getpid();
  std::vector<pid_t> started;
  bool ok = true;
  for (int i = 0; i < hosts && ok; ++i) {
    const pid_t child = fork();
    if (child < 0) {
      ok = false;
      break;
    }
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != driver) _exit(2);
      alarm(kHostSeconds + i * spacing / 1000);
      dup2(gate[0], 0);
      if (gate[0] != 0) close(gate[0]);
      close(gate[1]);
      setenv(platform::kStateRootVariable, root.c_str(), 1);
      const std::string delay = std::to_string(i * spacing);
      execl(self.c_str(), self.c_str(), "host", folder.c_str(), delay.c_str(),
            static_cast<char*>(nullptr));
      _exit(2);
    }
    started.push_back(child);
  }
  close(gate[0]);
  // Closing the gate's writing end is every host's start.
  close(gate[1]);
  statuses->clear();
  for (pid_t child : started) statuses->push_back(wutest::StatusOfChild(child));
  return ok;
}

// This program's path, and a new folder `base` holding the plug-in
// folder `folder` of the hosts (removed with RemoveTree). False when they
// could not be made.
bool SetUp(std::string* self, std::string* base, std::string* folder) {
  char path[4096] = {};
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return false;
  *self = path;
  const char* parent = std::getenv(platform::kStateRootVariable);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(parent && *parent ? parent : tmp && *tmp ? tmp : "/tmp") + "/cachehosts.XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  *base = pattern;
  *folder = *base + "/plugins";
  // A WAV file's head: what the WAV reader of fio_test_basic accepts.
  const std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
  bool set = mkdir(folder->c_str(), 0700) == 0 &&
             Write(*folder + "/a.Fio2007-Config",
                   "[FileIO Plug-Ins]\na=" + PluginPath("fio_test_basic") +
                       "\nb=" + PluginPath("fio_test_keys") + "\n") &&
             Write(*folder + "/a.wav", wav + std::string(32, '\0'));
  if (!set) RemoveTree(*base);
  return set;
}

int Rounds(int rounds, int hosts, int spacing) {
  std::string self, base, folder;
  if (!SetUp(&self, &base, &folder)) return 2;
  int clean = 0, wrong = 0, failed = 0;
  for (int round = 1; round <= rounds; ++round) {
    const std::string root = base + "/round" + std::to_string(round);
    std::vector<int> statuses;
    if (mkdir(root.c_str(), 0700) != 0 ||
        !RunRound(self, folder, root, hosts, spacing, &statuses)) {
      std::fprintf(stderr, "round %d: the hosts could not be started\n", round);
      RemoveTree(base);
      return 2;
    }
    RemoveTree(root);
    bool isWrong = false, isFailed = false;
    for (size_t i = 0; i < statuses.size(); ++i) {
      if (statuses[i] == 0) continue;
      if (statuses[i] == 1) {
        isWrong = true;
        std::printf("round %d: host %zu opened the file with another reader\n", round, i + 1);
      } else {
        isFailed = true;
        std::printf("round %d: host %zu failed (status %d)\n", round, i + 1, statuses[i]);
      }
    }
    clean += !isWrong && !isFailed;
    wrong += isWrong;
    failed += isFailed && !isWrong;
  }
  RemoveTree(base);
  std::printf("rounds %d, hosts %d, spacing %d ms: clean %d, wrong reader %d, failed %d\n", rounds,
              hosts, spacing, clean, wrong, failed);
  return clean == rounds ? 0 : 1;
}

// Runs one host on `folder` with the state root `root`, its files limited
// to `limit` bytes (none: -1), in a child of this process (which has made
// no manager and runs no thread: the child starts as a new host would);
// its exit status, -1 when a signal ended it.
int RunHost(const std::string& folder, const std::string& root, long limit) {
  std::fflush(nullptr);  // what this process wrote is written once
  const pid_t driver = getpid();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != driver) _exit(2);
    alarm(kHostSeconds);
    if (!std::freopen("/dev/null", "r", stdin)) _exit(2);
    setenv(platform::kStateRootVariable, root.c_str(), 1);
    if (limit < 0) _exit(Host(folder, 0));
    // A write past the limit fails (EFBIG) as on a full disk.
    wutest::FileSizeLimit size(static_cast<rlim_t>(limit));
    _exit(Host(folder, 0));
  }
  return wutest::StatusOfChild(child);
}

// The size of the file named `name` below `folder`; -1 when there is none.
long SizeOfFileBelow(const std::string& folder, const char* name) {
  static const char* wanted;
  static long found;
  wanted = name;
  found = -1;
  nftw(
      folder.c_str(),
      [](const char* p, const struct stat* st, int kind, struct FTW* at) {
        if (kind == FTW_F && std::string(p + at->base) == wanted) found = st->st_size;
        return 0;
      },
      16, FTW_PHYS);
  return found;
}

int Cuts(int bytes) {
  std::string self, base, folder;
  if (!SetUp(&self, &base, &folder)) return 2;
  // The whole cache, as one host writes it.
  const std::string whole = base + "/whole";
  long size = -1;
  if (mkdir(whole.c_str(), 0700) == 0 && RunHost(folder, whole, -1) == 0)
    size = SizeOfFileBelow(whole, "FFCache_x86.ini");
  if (size <= 0) {
    std::fprintf(stderr, "no cache was written\n");
    RemoveTree(base);
    return 2;
  }
  int clean = 0, faulty = 0;
  for (long limit = 0; limit < size + bytes; limit += bytes) {
    const std::string root = base + "/cut" + std::to_string(limit);
    if (mkdir(root.c_str(), 0700) != 0) {
      RemoveTree(base);
      return 2;
    }
    RunHost(folder, root, limit);
    const int status = RunHost(folder, root, -1);
    RemoveTree(root);
    if (status == 0) {
      ++clean;
    } else {
      ++faulty;
      std::printf("cut at %ld of %ld bytes: the next host %s (status %d)\n", limit, size,
                  status == 1 ? "opened the file with another reader" : "failed", status);
    }
  }
  RemoveTree(base);
  std::printf("cuts every %d bytes of a %ld-byte cache: clean %d, faulty %d\n", bytes, size, clean,
              faulty);
  return faulty == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: wu_fio_cache_host rounds ROUNDS HOSTS [SPACING]\n"
               "       wu_fio_cache_host cuts BYTES\n"
               "       wu_fio_cache_host host FOLDER [DELAY]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "host")
    return Host(argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "rounds") {
    int rounds = std::atoi(argv[2]), hosts = std::atoi(argv[3]);
    int spacing = argc == 5 ? std::atoi(argv[4]) : 0;
    if (rounds < 1 || hosts < 1 || hosts > 64 || spacing < 0 || spacing > 1000) return Usage();
    return Rounds(rounds, hosts, spacing);
  }
  if (argc == 3 && std::string(argv[1]) == "cuts") {
    int bytes = std::atoi(argv[2]);
    if (bytes < 1 || bytes > 1 << 20) return Usage();
    return Cuts(bytes);
  }
  return Usage();
}
