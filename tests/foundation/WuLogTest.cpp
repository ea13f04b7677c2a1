// The text log: exact line bytes, the state machine, rotation, the cut of
// long messages, copies and concurrent writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/WuLog.h"
#include "foundation/WuStatus.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/time.h"
#include "tests/common/TestUtil.h"

namespace {

using wutest::ReadBytes;
using wutest::U16;

class WuLogTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = wutest::MakeTempDir("log"); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(WuLogTest, LineBytes) {
  struct Case {
    LOGFLAGS flags;
    LOGFLAGS level;
    const char16_t* file;
    int line;
    const char16_t* message;
    std::string bytes;
  };
  const Case cases[] = {
      {0xF, LOGFLAGS_ERROR, u"a.cpp", 1, u"one", "ERR one\r\n"},
      {0xF, LOGFLAGS_WARNING, u"a.cpp", 1, u"two", "WARNtwo\r\n"},
      {0xF, LOGFLAGS_INFO, u"a.cpp", 1, u"three", "INFOthree\r\n"},
      {0xF, LOGFLAGS_DEBUG, u"a.cpp", 1, u"four", "DBG four\r\n"},
      {0x3, 0x3, u"a.cpp", 1, u"mixed", "????mixed\r\n"},      // not one level
      {0x7, LOGFLAGS_DEBUG, u"a.cpp", 1, u"off", ""},               // level not enabled
      // Location: the file name without folders, right-aligned in 15; a
      // '%' in it is text, not a conversion.
      {0x20001, LOGFLAGS_ERROR, u"C:\\src\\dir/100%sure.cpp", 42, u"m",
       "ERR    100%sure.cpp(  42): m\r\n"},
      {0x20001, LOGFLAGS_ERROR, u"a_very_long_source_name.cpp", 12345, u"m",
       "ERR a_very_long_source_name.cpp(12345): m\r\n"},
      // Line feeds become CR LF; text goes out in the ANSI code page (1252).
      {0x1, LOGFLAGS_ERROR, u"a.cpp", 1, u"caf\u00e9\nnext", "ERR caf\xe9\r\nnext\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string path = Path(("line" + std::to_string(n++)).c_str());
    CLog log;
    ASSERT_EQ(log.Init(U16(path).c_str(), c.flags, -1), S_OK);
    EXPECT_EQ(log.Write(c.level, c.file, c.line, u"%s", c.message), S_OK);
    log.Shutdown();
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST_F(WuLogTest, TimeStampIsTheLocalTime) {
  std::string path = Path("time");
  CLog log;
  const LOGFLAGS flags = LOGFLAGS_INFO | LOGFLAGS_TIME | LOGFLAGS_LOCATION;
  ASSERT_EQ(log.Init(U16(path).c_str(), flags, 0), S_OK);
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  log.Write(LOGFLAGS_INFO, u"/x/t.cpp", 7, u"at %d", 5);
  GetLocalTime(&after);
  log.Shutdown();
  auto stamp = [](const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof(text), "INFO %04d-%02d-%02d %02d:%02d:%02d ", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text + std::string(10, ' ') + "t.cpp(   7): at 5\r\n";
  };
  std::string line = ReadBytes(path);
  EXPECT_TRUE(line == stamp(before) || line == stamp(after)) << line;
}

TEST_F(WuLogTest, StatesAndFailures) {
  std::u16string path = U16(Path("state"));
  CLog log;
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"x"), WU_E_INIT_FAILED);
  EXPECT_EQ(log.Init(nullptr, LOGFLAGS_ERROR, 0), E_INVALIDARG);
  EXPECT_EQ(log.Init(path.c_str(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(log.Init(U16(Path("missing/dir/log")).c_str(), LOGFLAGS_ERROR, 0), WU_E_OPEN_FILE);
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"x"), WU_E_INIT_FAILED);

  // Init appends to what the file holds.
  wutest::WriteBytes(Path("state"), "old\r\n");
  ASSERT_EQ(log.Init(path.c_str(), LOGFLAGS_ERROR, 0), S_OK);
  EXPECT_EQ(std::u16string(log.GetLogFileName()), path);
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"new"), S_OK);
  log.Shutdown();
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"lost"), WU_E_INIT_FAILED);
  EXPECT_EQ(ReadBytes(Path("state")), "old\r\nERR new\r\n");
}

TEST_F(WuLogTest, MessagesAreCutAt1023Characters) {
  std::string path = Path("long");
  CLog log;
  ASSERT_EQ(log.Init(U16(path).c_str(), LOGFLAGS_ERROR, 0), S_OK);
  std::u16string message(1500, u'x');
  log.Write(LOGFLAGS_ERROR, u"a", 1, u"%s", message.c_str());
  message.assign(1023, u'y');
  log.Write(LOGFLAGS_ERROR, u"a", 1, u"%s", message.c_str());
  log.Shutdown();
  EXPECT_EQ(ReadBytes(path),
            "ERR " + std::string(1023, 'x') + "\r\nERR " + std::string(1023, 'y') + "\r\n");
}

TEST_F(WuLogTest, PathTooLongForTheLogIsNotOpened) {
  // Cut to the path field, the name would be another file in the folder.
  const std::string path = Path("") + std::string(300 - Path("").size(), 'p');
  const std::string cut = path.substr(0, MAX_PATH - 1);
  CLog log;
  EXPECT_EQ(log.Init(U16(path).c_str(), LOGFLAGS_ERROR, 0), WU_E_OPEN_FILE);
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"lost"), WU_E_INIT_FAILED);
  EXPECT_EQ(access(cut.c_str(), F_OK), -1) << "a file was made under the cut name";
  // A path that just fits is used.
  EXPECT_EQ(log.Init(U16(cut).c_str(), LOGFLAGS_ERROR, 0), S_OK);
  EXPECT_EQ(log.Write(LOGFLAGS_ERROR, u"a", 1, u"kept"), S_OK);
  log.Shutdown();
  EXPECT_EQ(ReadBytes(cut), "ERR kept\r\n");
}

TEST_F(WuLogTest, RotatesToPreviousAtTheSizeLimit) {
  std::string path = Path("rot.log");
  wutest::WriteBytes(path + ".previous", "older file\r\n");
  CLog log;
  ASSERT_EQ(log.Init(U16(path).c_str(), LOGFLAGS_INFO, 1000), S_OK);
  // 100-byte lines: ten reach the limit exactly; the file is not rotated
  // before it has reached it.
  const std::u16string body(94, u'a');  // "INFO" + 94 + CR LF = 100 bytes
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"%s", body.c_str()), S_OK);
  EXPECT_EQ(ReadBytes(path).size(), 1000u);
  EXPECT_EQ(ReadBytes(path + ".previous"), "older file\r\n");

  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"first of the new file"), S_OK);
  log.Shutdown();
  EXPECT_EQ(ReadBytes(path), "INFOfirst of the new file\r\n");
  EXPECT_EQ(ReadBytes(path + ".previous").size(), 1000u);
}

TEST_F(WuLogTest, ALineThatDoesNotFitIsTakenBackAndReported) {
  std::string path = Path("full.log");
  CLog log;
  ASSERT_EQ(log.Init(U16(path).c_str(), LOGFLAGS_INFO, 0), S_OK);
  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"first"), S_OK);
  {
    wutest::FileSizeLimit limit(20);  // a disk that fills part-way through the next line
    EXPECT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"a line longer than the room left"), WU_E_WRITE);
  }
  EXPECT_EQ(ReadBytes(path), "INFOfirst\r\n");
  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"next"), S_OK);
  log.Shutdown();
  EXPECT_EQ(ReadBytes(path), "INFOfirst\r\nINFOnext\r\n");
}

TEST_F(WuLogTest, RotationKeepsTheLogsPermissionBits) {
  std::string path = Path("private.log");
  wutest::WriteBytes(path, std::string(100, 'x'));
  wutest::WriteBytes(path + ".previous", "older file\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  CLog log;
  ASSERT_EQ(log.Init(U16(path).c_str(), LOGFLAGS_INFO, 50), S_OK);
  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"new"), S_OK);
  log.Shutdown();
  EXPECT_EQ(ReadBytes(path), "INFOnew\r\n");
  EXPECT_EQ(ReadBytes(path + ".previous"), std::string(100, 'x'));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A log kept elsewhere behind links: rotation moves the files the links
// name, and both links stay.
TEST_F(WuLogTest, RotationKeepsLinksAtTheLogsNames) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  wutest::WriteBytes(Path("real/app.log"), std::string(100, 'x'));
  ASSERT_EQ(symlink("real/app.log", Path("app.log").c_str()), 0);
  ASSERT_EQ(symlink("real/app.old", Path("app.log.previous").c_str()), 0);
  CLog log;
  ASSERT_EQ(log.Init(U16(Path("app.log")).c_str(), LOGFLAGS_INFO, 50), S_OK);
  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"new"), S_OK);
  log.Shutdown();
  struct stat st;
  for (const char* link : {"app.log", "app.log.previous"}) {
    ASSERT_EQ(lstat(Path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(ReadBytes(Path("real/app.log")), "INFOnew\r\n");
  EXPECT_EQ(ReadBytes(Path("real/app.old")), std::string(100, 'x'));
}

// A log name that is a link: the log goes where the link leads and the link
// stays. A dangling link of the caller's gets the file it names, as the
// system's O_CREAT makes it; a folder link on the way that another user
// left in a shared folder is followed as the system follows it, where
// ".." in the caller's own link climbs from where that folder link leads.
TEST_F(WuLogTest, ALogNamedThroughLinksIsWrittenWhereTheyLead) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real/app.log", Path("app.log").c_str()), 0);
  CLog log;
  ASSERT_EQ(log.Init(U16(Path("app.log")).c_str(), LOGFLAGS_INFO, 0), S_OK);
  ASSERT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"made"), S_OK);
  log.Shutdown();
  EXPECT_EQ(ReadBytes(Path("real/app.log")), "INFOmade\r\n");
  struct stat st;
  ASSERT_EQ(lstat(Path("app.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to be made";
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  for (const char* folder : {"shared", "p", "p/proj", "p/logs"})
    ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
  wutest::WriteBytes(Path("p/logs/run3.log"), "old\r\n");
  ASSERT_EQ(symlink("../logs/run3.log", Path("p/proj/latest.log").c_str()), 0);
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(Path("p/proj"), Path("shared/proj"), 65533));
  const std::u16string name = U16(Path("shared/proj/latest.log"));
  auto write_as_caller = [&] {
    CLog mine;
    bool ok = mine.Init(name.c_str(), LOGFLAGS_INFO, 0) == S_OK &&
              mine.Write(LOGFLAGS_INFO, u"a", 1, u"run") == S_OK;
    return ok ? 0 : 1;
  };
  EXPECT_EQ(wutest::RunAsNonRoot(write_as_caller, Path("p")), 0);
  EXPECT_EQ(ReadBytes(Path("p/logs/run3.log")), "old\r\nINFOrun\r\n");
}

// A log named by a stream the process holds open (standard error, a
// descriptor of /proc/self/fd or /dev/fd), itself or through links: every
// line reaches the stream, past the size limit too; nothing is moved, made
// or deleted for it, and the links stay. The stream's file (what a shell's
// "2>>shell.log" opened) keeps its name, and a pipe gets every line.
TEST_F(WuLogTest, ALogNamedByAnOpenStreamIsNeverRotated) {
  ASSERT_EQ(mkdir(Path("logs").c_str(), 0755), 0);
  const int held = open(Path("shell.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const int saved_stderr = dup(2);
  ASSERT_GE(saved_stderr, 0);
  const std::string fd = std::to_string(held);
  ASSERT_EQ(symlink(("/proc/self/fd/" + fd).c_str(), Path("logs/app.log").c_str()), 0);
  ASSERT_EQ(symlink("/dev/stderr", Path("logs/err.log").c_str()), 0);
  ASSERT_EQ(symlink(("/dev/fd/" + fd).c_str(), Path("logs/b.log").c_str()), 0);
  ASSERT_EQ(symlink("b.log", Path("logs/a.log").c_str()), 0);
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(pipe_ends[1])).c_str(), Path("logs/pipe.log").c_str()), 0);
  const struct {
    std::string name;   // the log's name
    bool to_stderr;     // standard error is the shell's file meanwhile
    bool to_pipe;       // the stream is the pipe
  } cases[] = {
      {Path("logs/app.log"), false, false},     // a link to /proc/self/fd/N
      {Path("logs/err.log"), true, false},      // a link to /dev/stderr
      {Path("logs/a.log"), false, false},       // links to a link to /dev/fd/N
      {"/dev/fd/" + fd, false, false},          // the descriptor's own name
      {Path("logs/pipe.log"), false, true},     // a link to a pipe's descriptor
  };
  struct stat before;
  ASSERT_EQ(stat(Path("shell.log").c_str(), &before), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ftruncate(held, 0), 0);
    if (c.to_stderr) {
      ASSERT_EQ(dup2(held, 2), 2);
    }
    std::string expected;
    {
      CLog log;
      HRESULT opened = log.Init(U16(c.name).c_str(), LOGFLAGS_INFO, 200);
      for (int i = 0; i < 40 && opened == S_OK; ++i) {
        EXPECT_EQ(log.Write(LOGFLAGS_INFO, u"a", 1, u"line %02d", i), S_OK);
        expected += "INFOline " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
      }
      EXPECT_EQ(opened, S_OK);
    }
    if (c.to_stderr) {
      ASSERT_EQ(dup2(saved_stderr, 2), 2);
    }
    if (c.to_pipe) {
      std::string got(expected.size() + 1, '\0');
      ssize_t n = read(pipe_ends[0], got.data(), got.size());
      got.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_EQ(ReadBytes(Path("shell.log")), expected);
    }
    struct stat now;
    ASSERT_EQ(stat(Path("shell.log").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino) << "the stream's file keeps its name";
    for (const auto& entry : std::filesystem::directory_iterator(Path("logs")))
      EXPECT_TRUE(entry.is_symlink()) << entry.path() << " was made";
  }
  close(saved_stderr);
  close(held);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2);
}

TEST_F(WuLogTest, CopiesOwnTheirStream) {
  std::string path = Path("copy");
  const size_t handles = platform::OpenHandleCount();
  {
    CLog original;
    ASSERT_EQ(original.Init(U16(path).c_str(), LOGFLAGS_ERROR, 0), S_OK);
    CLog copy(original);
    original.Shutdown();
    EXPECT_EQ(copy.Write(LOGFLAGS_ERROR, u"a", 1, u"from copy"), S_OK);
    EXPECT_EQ(original.Write(LOGFLAGS_ERROR, u"a", 1, u"x"), WU_E_INIT_FAILED);
    CLog assigned;
    assigned = copy;
    copy.Shutdown();
    EXPECT_EQ(assigned.Write(LOGFLAGS_ERROR, u"a", 1, u"from assigned"), S_OK);
    EXPECT_EQ(std::u16string(assigned.GetLogFileName()), U16(path));
  }
  EXPECT_EQ(platform::OpenHandleCount(), handles);
  EXPECT_EQ(ReadBytes(path), "ERR from copy\r\nERR from assigned\r\n");
}

TEST_F(WuLogTest, ConcurrentWritersGiveWholeLines) {
  std::string path = Path("threads");
  CLog* log = new CLog;
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->Init(U16(path).c_str(), LOGFLAGS_INFO | LOGFLAGS_LOCATION, 4000), S_OK);
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([log, t] {
      for (int i = 0; i < kLines; ++i)
        log->Write(LOGFLAGS_INFO, u"w.cpp", t, u"thread %d line %03d %s", t, i,
                   u"--------------------");
    });
  for (std::thread& t : threads) t.join();
  delete log;

  // Rotation keeps only the newest lines; each must be whole.
  std::string text = ReadBytes(path + ".previous") + ReadBytes(path);
  const std::regex line(R"(INFO          w\.cpp\(   (\d)\): thread \1 line \d{3} -{20}\r\n)");
  constexpr size_t kLineBytes = 67;
  size_t count = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    EXPECT_EQ(static_cast<size_t>(it->position()), count * kLineBytes);
    ++count;
  }
  EXPECT_GT(count, 4000 / kLineBytes);
  EXPECT_EQ(count * kLineBytes, text.size());
}

}  // namespace
