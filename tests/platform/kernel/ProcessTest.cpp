// Child processes, the command line and environment variables.
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/signals.h"
#include "platform/kernel/standard_streams.h"
#include "platform/kernel/threads.h"
#include "tests/common/TestUtil.h"

namespace {

using wutest::U16;
using wutest::U8;
using Args = std::vector<std::u16string>;

const std::u16string kChild = U16(WU_CHILD_PROGRAM);

// The child's report: working folder, WU_CHILD_EXTRA, then its argv.
std::vector<std::string> ReadReport(const std::string& path) {
  // The report is one NUL-separated string; each field runs up to the next '\0' or to the end. For
  // example, "a\0\0b" yields "a", "" and "b". A trailing '\0' adds no empty field, because start
  // then equals the size and the loop stops.
  std::string all = wutest::ReadBytes(path);
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    fields.push_back(all.substr(start, end - start));
    // Steps over the separator. When end was set to the size, start becomes size + 1 and the loop
    // ends.
    start = end + 1;
  }
  return fields;
}

// TRUE while some child of this process has ended without being reaped.
bool HasZombieChild() {
  siginfo_t info = {};
  // WNOWAIT leaves the ended child in place, so this check does not reap it itself. With WNOHANG
  // and no ended child, waitid returns 0 but leaves si_pid at 0, which is why info is zeroed and
  // si_pid is tested. With no children at all, waitid fails, which also reads as no zombie.
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Every test leaves the handle table as it found it.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recorded first, so the only difference TearDown can see is what the test itself opened.
    open_at_start_ = platform::OpenHandleCount();
    dir_ = wutest::MakeTempDir("proc");
    report_ = dir_ + "/report";
    // Every child started under this fixture inherits WU_CHILD_REPORT and writes its report to a
    // fresh file in this test's own temporary folder.
    ASSERT_TRUE(SetEnvironmentVariableW(u"WU_CHILD_REPORT", U16(report_).c_str()));
  }
  void TearDown() override {
    // Removed again so that later tests, and children started outside this fixture, do not write
    // into this test's folder.
    SetEnvironmentVariableW(u"WU_CHILD_REPORT", nullptr);
    EXPECT_EQ(platform::OpenHandleCount(), open_at_start_);
    // Children are reaped, also those that failed to start.
    for (int i = 0; i < 2000 && HasZombieChild(); ++i) Sleep(1);
    EXPECT_FALSE(HasZombieChild());
  }

  // Starts the child with these arguments after its path; FALSE on failure.
  BOOL Run(const Args& args, PROCESS_INFORMATION* pi, DWORD flags = 0) {
    // The child's own path becomes argv[0], so callers pass only the words after it, such as
    // {"exit", "7"}.
    Args all = {kChild};
    all.insert(all.end(), args.begin(), args.end());
    // The child receives these exact strings only if JoinCommandLine and the child's splitting
    // agree; JoinIsTheInverseOfSplit checks that.
    std::u16string line = platform::JoinCommandLine(all);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // With no application name, the program is taken from the first word of the line. No handles
    // are inherited, and the child gets this process's environment (including WU_CHILD_REPORT) and
    // working folder.
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &si, pi);
  }

  // Waits for the end of a process, closes its handles, returns its code.
  static DWORD Finish(const PROCESS_INFORMATION& pi) {
    // An INFINITE wait means a child that never ends hangs the test rather than failing it.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // Both handles are closed here so that TearDown's handle count matches the count at the start;
    // callers must not close them again.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  size_t open_at_start_ = 0;
  std::string dir_;
  std::string report_;
};

// Each case pairs a raw command line with the argument vector SplitCommandLine must return. An
// empty line or one made only of blanks gives no arguments at all, not even a program name.
TEST(CommandLineTest, SplitFollowsTheRuntimeRules) {
  struct Case {
    std::u16string line;
    Args args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"  prog \t a   b  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\s.exe\" -l enu", {u"C:\\Program Files\\s.exe", u"-l", u"enu"}},
      // The program name has no escapes; its quotes only group.
      {u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
      {u"\"a b\"c d", {u"a bc", u"d"}},
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p \"\" x \"\"", {u"p", u"", u"x", u""}},
      {u"p a\\\\b c\\", {u"p", u"a\\\\b", u"c\\"}},     // backslashes alone are literal
      {u"p a\\\"b", {u"p", u"a\"b"}},                   // \" is a quote
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},             // \\\" is \ and a quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},         // \\" is \ and the closing quote
      {u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},       // "" inside quotes
      {u"p a\"b c\"d", {u"p", u"ab cd"}},
      {u"p \"open to the end", {u"p", u"open to the end"}},
      {u"", {}},
      {u"  \t ", {}},
  };
  // The failure message prints the line, so the failing case can be found among the table's
  // entries.
  for (const Case& c : cases)
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << U8(c.line);
}

// Splitting the joined line must give the list back for each case, including empty arguments,
// tabs, newlines, embedded quotes and trailing backslashes.
TEST(CommandLineTest, JoinIsTheInverseOfSplit) {
  const Args cases[] = {
      {u"prog"},
      {u"/opt/my programs/setup", u"-l", u"enu"},
      {u"p", u"", u"a b", u"tab\there", u"new\nline"},
      {u"p", u"q\"uote", u"\"", u"\"\"", u"a\\", u"a\\\\", u"a\\\"", u"\\\\server\\share\\"},
      {u"p", u"x y\\", u"ends with space ", u"-ui:\"a b\""},
      {u""},
      {u"C:\\Program Files\\s.exe", u"--nolaunch"},
  };
  for (const Args& args : cases) {
    std::u16string line = platform::JoinCommandLine(args);
    // The line is printed on failure because the quoting is where a mismatch would show.
    EXPECT_EQ(platform::SplitCommandLine(line), args) << U8(line);
  }
  // Plain arguments stay plain; others are quoted as other programs expect.
  EXPECT_EQ(platform::JoinCommandLine({u"a b", u"x", u"y z\\", u"q\"t"}),
            u"\"a b\" x \"y z\\\\\" \"q\\\"t\"");
}

// SetCommandLineFromArgv sets the line GetCommandLineW returns. Splitting it again must give back
// all four strings, with their spaces, trailing backslash and quotes.
TEST(CommandLineTest, OwnCommandLineAndArgvBlock) {
  const char* argv[] = {"/usr/bin/wu test", "-run", "C:\\dir with space\\", "say \"hi\""};
  platform::SetCommandLineFromArgv(4, argv);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(U8(split[i]), argv[i]);
  // The returned array holds one more entry after its count, a null pointer.
  EXPECT_EQ(split[4], nullptr);
  // The pointers and the strings they point to are released together by this single LocalFree,
  // which returns null on success.
  EXPECT_EQ(LocalFree(split), nullptr);  // one block

  // An empty command line stands for this program.
  split = CommandLineToArgvW(u"", &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, 1);
  // The buffer is zeroed and readlink is given one byte less, so the result stays NUL-terminated;
  // readlink adds no terminator itself.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  EXPECT_EQ(U8(split[0]), self);
  LocalFree(split);

  // A null count pointer is refused with ERROR_INVALID_PARAMETER before any splitting.
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // FailNextAllocations(1) makes the next allocation fail, to reach the out-of-memory path.
  // FailNextAllocations(0) afterwards turns this off for later tests.
  platform::FailNextAllocations(1);
  EXPECT_EQ(CommandLineToArgvW(u"a b", &count), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  platform::FailNextAllocations(0);
}

TEST_F(ProcessTest, ChildGetsItsArgumentsAndReturnsItsExitCode) {
  // The arguments cover spaces, an empty string, a quote, trailing backslashes, backslashes before
  // a quote and non-ASCII text. "exit 7" makes the child end with code 7.
  const Args args = {u"exit", u"7", u"a b", u"", u"q\"uote", u"back\\", u"\\\\x\\\"", u"€ ü"};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(Run(args, &pi)) << GetLastError();
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  EXPECT_EQ(GetThreadId(pi.hThread), pi.dwThreadId);
  // WaitForInputIdle is expected to return 0 for this child rather than failing.
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), 0u);
  // The thread handle is signalled with the process and carries its code.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);
  DWORD thread_code = 0;
  EXPECT_TRUE(GetExitCodeThread(pi.hThread, &thread_code));
  EXPECT_EQ(thread_code, 7u);
  EXPECT_EQ(Finish(pi), 7u);

  std::vector<std::string> report = ReadReport(report_);
  // The report holds the working folder, WU_CHILD_EXTRA, then argv, so N arguments give N + 3
  // fields. Field 2 is argv[0], the child's own path.
  ASSERT_EQ(report.size(), args.size() + 3);
  EXPECT_EQ(report[2], WU_CHILD_PROGRAM);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(report[3 + i], U8(args[i])) << i;
}

TEST_F(ProcessTest, ApplicationNameFolderAndEnvironmentBlock) {
  // The program comes from the application name; argv from the command line.
  std::u16string line = u"shown-name exit 3";
  // The environment block is NAME=VALUE pairs, each ended by NUL, with one more NUL at the end.
  // The u'\0' are appended as characters because a literal would stop at them. The block replaces
  // the inherited environment, so WU_CHILD_REPORT must be repeated in it.
  std::u16string env = u"WU_CHILD_REPORT=" + U16(report_) + u'\0' + u"WU_CHILD_EXTRA=from block" +
                       u'\0' + u'\0';
  std::string work = wutest::MakeTempDir("work");
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kChild.c_str(), line.data(), nullptr, nullptr, FALSE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, env.data(),
                             U16(work).c_str(), &si, &pi))
      << GetLastError();
  EXPECT_EQ(Finish(pi), 3u);
  std::vector<std::string> report = ReadReport(report_);
  // Five fields: folder, extra, then argv "shown-name", "exit" and "3".
  ASSERT_EQ(report.size(), 5u);
  // realpath resolves the folder the test created, because the child reports its working folder in
  // resolved form, which can differ from the path passed.
  char real_work[4096];
  ASSERT_NE(realpath(work.c_str(), real_work), nullptr);
  EXPECT_EQ(report[0], real_work);
  EXPECT_EQ(report[1], "from block");
  // argv[0] is the first word of the command line, not the application name that was actually run.
  EXPECT_EQ(report[2], "shown-name");

  // Without a command line the application name is argv[0].
  ASSERT_TRUE(CreateProcessW(kChild.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  // With nothing after argv[0], the child exits with 0 and reports three fields. si and pi are
  // reused; Finish already closed the earlier handles.
  EXPECT_EQ(Finish(pi), 0u);
  report = ReadReport(report_);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[2], WU_CHILD_PROGRAM);
}

TEST_F(ProcessTest, FailedStartsSayWhy) {
  std::string text_file = dir_ + "/notes.exe";
  // notes.exe has no execute bit and runnable.exe has one. Both hold text, so one must fail on
  // permission and the other on format.
  std::ofstream(text_file) << "plain text, not a program\n";
  std::string runnable_text = dir_ + "/runnable.exe";
  std::ofstream(runnable_text) << "plain text, not a program\n";
  chmod(runnable_text.c_str(), 0755);
  struct Case {
    const char* what;
    std::u16string command;
    std::u16string directory;
    DWORD error;
  } cases[] = {
      {"missing program", u"\"" + U16(dir_) + u"/missing.exe\" a", u"", ERROR_FILE_NOT_FOUND},
      {"missing folder", U16(dir_) + u"/no/such/setup.exe", u"", ERROR_PATH_NOT_FOUND},
      {"bare name found nowhere", u"wu-no-such-program-anywhere", u"", ERROR_FILE_NOT_FOUND},
      {"not executable", U16(text_file), u"", ERROR_ACCESS_DENIED},
      {"a folder", U16(dir_), u"", ERROR_ACCESS_DENIED},
      {"not a program", U16(runnable_text), u"", ERROR_BAD_EXE_FORMAT},
      {"bad working folder", u"\"" + kChild + u"\"", U16(dir_) + u"/absent", ERROR_DIRECTORY},
      {"no program named", u"   ", u"", ERROR_INVALID_PARAMETER},
  };
  // SetLastError(0) before each call keeps a stale code from passing the check, and pi must stay
  // zeroed when the start fails.
  for (Case& c : cases) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(nullptr, c.command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                c.directory.empty() ? nullptr : c.directory.c_str(), &si, &pi))
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_EQ(pi.hProcess, nullptr) << c.what;
  }
  // Neither an application name nor a command line leaves no program to start.
  PROCESS_INFORMATION pi = {};
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A suspended start checks the program before the child exists.
  std::u16string missing = U16(dir_) + u"/missing.exe";
  // The startup info is null in this call, yet the expected error is still the one about the
  // missing file.
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A bare program name is looked for in PATH; a ':' after its first
// character leaves it a bare name (a drive is only "X:" at the start).
TEST_F(ProcessTest, BareNamesWithAColonAreLookedForInPath) {
  std::string bin = wutest::MakeTempDir("bin");
  // The link to the child lives only in a fresh folder, so the start can succeed only through the
  // PATH search.
  ASSERT_EQ(0, symlink(WU_CHILD_PROGRAM, (bin + "/1:30-child").c_str()));
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  // The new folder is put first, joined to the saved PATH with ':' as on POSIX.
  ASSERT_TRUE(SetEnvironmentVariableW(u"PATH", U16(bin + ":" + saved).c_str()));
  std::u16string line = u"1:30-child exit 5";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // Read before PATH is restored, because the restoring call may change the last error.
  DWORD error = GetLastError();
  // Restored before the assertion, so a failed start does not leave PATH changed for later tests.
  // A PATH that was unset is removed again rather than set empty.
  SetEnvironmentVariableW(u"PATH", path ? U16(saved).c_str() : nullptr);
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(Finish(pi), 5u);
}

TEST_F(ProcessTest, TimeOutThenTerminate) {
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(Run({u"sleep", u"20000"}, &pi));
  auto start = std::chrono::steady_clock::now();
  // The timed wait must report WAIT_TIMEOUT and last about its 100 ms; 95 ms leaves room for clock
  // granularity.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 100), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // 1602 becomes the exit code that the process handle reports from then on.
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 1602));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  // Terminating a process that has already ended fails, and the second code, 5, does not replace
  // 1602.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 5));  // already ended
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Finish(pi), 1602u);
}

TEST_F(ProcessTest, ChildEndedBySignal) {
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(Run({u"signal", u"15"}, &pi));
  // A child killed by a signal reports 0xC0000000 with the signal number in the low bits, here
  // 0xC000000F for 15.
  EXPECT_EQ(Finish(pi), 0xC0000000u | 15u);
}

TEST_F(ProcessTest, SuspendedChildRunsOnlyAfterResume) {
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(Run({u"exit", u"5"}, &pi, CREATE_SUSPENDED));
  // While suspended, the child neither ends within 200 ms nor writes its report.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), WAIT_TIMEOUT);
  EXPECT_FALSE(access(report_.c_str(), F_OK) == 0);  // the program has not run
  // ResumeThread returns the suspend count from before the call: 1 after a suspended start, then 0
  // once it is running.
  EXPECT_EQ(ResumeThread(pi.hThread), 1u);
  EXPECT_EQ(ResumeThread(pi.hThread), 0u);
  EXPECT_EQ(Finish(pi), 5u);
  // Five fields: folder, extra, argv[0], "exit" and "5".
  EXPECT_EQ(ReadReport(report_).size(), 5u);

  // Closing the thread handle without a resume ends the child unstarted.
  unlink(report_.c_str());
  ASSERT_TRUE(Run({u"exit", u"5"}, &pi, CREATE_SUSPENDED));
  CloseHandle(pi.hThread);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // The test requires only that the code differs from the 5 the child would have chosen; no
  // particular value is expected.
  EXPECT_NE(code, 5u);
  EXPECT_FALSE(access(report_.c_str(), F_OK) == 0);
  CloseHandle(pi.hProcess);

  // A resume after the child was terminated is harmless.
  ASSERT_TRUE(Run({u"exit", u"5"}, &pi, CREATE_SUSPENDED));
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  // The return value is not checked; the test requires only that the exit code stays 9.
  ResumeThread(pi.hThread);
  EXPECT_EQ(Finish(pi), 9u);
}

TEST_F(ProcessTest, StandardHandlesGoToTheChild) {
  std::string out_path = dir_ + "/out.txt";
  // Share mode 0 makes this the only open handle to the file. The child gets it because
  // bInheritHandles is TRUE and STARTF_USESTDHANDLES names it as standard output.
  HANDLE out = CreateFileW(U16(out_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  std::u16string line = u"\"" + kChild + u"\" print \"to the file\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &pi));
  EXPECT_EQ(Finish(pi), 0u);
  // Closed here so that TearDown's handle count matches the start.
  CloseHandle(out);
  // The child's print mode writes its argument with no newline, so the file holds exactly that
  // text.
  EXPECT_EQ(wutest::ReadBytes(out_path), "to the file");
}

// A program started with standard streams closed ("2>&-"): each closed one
// gets /dev/null, one that is open stays as it is, and the next file opened
// takes a number above 2, so that no file receives what the program writes
// to standard output or error.
TEST(StandardStreamsTest, AClosedStreamGetsDevNullAndNoFileTakesItsNumber) {
  struct stat null_device;
  // The /dev/null device number lets each stream be recognised by comparing st_rdev.
  ASSERT_EQ(0, stat("/dev/null", &null_device));
  // With -1, all three streams are closed. Otherwise that one stream is pointed at the pipe's
  // write end and stays open.
  for (int kept : {-1, 0, 1, 2}) {  // the stream left open (a pipe), or none
    SCOPED_TRACE(kept);
    // Each round runs in a forked child, so closing 0 to 2 leaves the test runner's streams alone.
    // Exit codes name the failure: 10 and 11 for setup, 20 + fd if fstat fails, 30 + fd for the
    // wrong kind of stream, 40 if the next descriptor is 2 or lower.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0) _exit(10);
      for (int fd = 0; fd <= 2; ++fd) {
        if (fd == kept)
          dup2(pipe_fds[1], fd);
        else
          close(fd);
      }
      if (!platform::KeepStandardStreamsOpen()) _exit(11);
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat st;
        if (fstat(fd, &st) != 0) _exit(20 + fd);
        const bool null = S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev;
        // null must be true for each closed stream and false for the kept one; comparing it with
        // (fd == kept) catches both wrong cases.
        if (null == (fd == kept)) _exit(30 + fd);
      }
      // open takes the lowest free number, so a result above 2 shows that 0, 1 and 2 are all
      // taken.
      const int next = open("/dev/null", O_RDONLY);
      _exit(next > 2 ? 0 : 40);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST_F(ProcessTest, CurrentProcessPseudoHandle) {
  HANDLE self = GetCurrentProcess();
  EXPECT_EQ(GetProcessId(self), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The wait fails at once with ERROR_INVALID_HANDLE rather than blocking or timing out.
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_FAILED);  // could never end
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A handle of another kind has no process id: the call returns 0 and sets ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetProcessId(event), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForInputIdle(event, 0), WAIT_FAILED);
  CloseHandle(event);
}

TEST(EnvironmentTest, GetSetAndExpand) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"WU_TEST_VAR", u"C:\\Program Files"));
  WCHAR buffer[64];
  // The result is the length without the terminator: 16 for "C:\Program Files".
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_VAR", buffer, 64), 16u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Program Files");
  // Too small: the size needed, terminator included.
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_VAR", buffer, 16), 17u);
  // A null buffer with size 0 asks only for the size needed, 17.
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_VAR", nullptr, 0), 17u);
  // Names also match without regard to case, and setting keeps one variable.
  EXPECT_EQ(GetEnvironmentVariableW(u"wu_test_var", buffer, 64), 16u);
  ASSERT_TRUE(SetEnvironmentVariableW(u"Wu_Test_Var", u"x"));
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_VAR", buffer, 64), 1u);
  // The value shows through getenv under the name first set, and no second variable named
  // "Wu_Test_Var" appears.
  EXPECT_EQ(std::string(getenv("WU_TEST_VAR")), "x");
  EXPECT_EQ(getenv("Wu_Test_Var"), nullptr);
  ASSERT_TRUE(SetEnvironmentVariableW(u"WU_TEST_EMPTY", u""));
  SetLastError(99);
  // An empty value returns 0, like a missing one. The last error tells them apart: ERROR_SUCCESS
  // here, ERROR_ENVVAR_NOT_FOUND below. SetLastError(99) shows that the call clears it.
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_EMPTY", buffer, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  ASSERT_TRUE(SetEnvironmentVariableW(u"WU_TEST_EMPTY", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"WU_TEST_EMPTY", buffer, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  // A name containing '=' is refused, and so is an empty name.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));

  // Set again because it was changed to "x" above.
  ASSERT_TRUE(SetEnvironmentVariableW(u"WU_TEST_VAR", u"C:\\Program Files"));
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"%WU_TEST_VAR%\\Talvene", u"C:\\Program Files\\Talvene"},
      {u"%wu_test_var%", u"C:\\Program Files"},
      {u"%WU_NOT_SET_ANYWHERE%\\x", u"%WU_NOT_SET_ANYWHERE%\\x"},
      {u"100% sure", u"100% sure"},
      {u"%%", u"%%"},
      {u"50%%WU_TEST_VAR%", u"50%C:\\Program Files"},
      {u"%WU_NOT_SET_ANYWHERE%WU_TEST_VAR%", u"%WU_NOT_SET_ANYWHERE" u"C:\\Program Files"},
      {u"", u""},
  };
  // Each expansion returns the length written, terminator included; "%%" returns 3. Unknown names
  // and lone '%' stay as written. In "%WU_NOT_SET_ANYWHERE%WU_TEST_VAR%", the second '%' opens a
  // new name, so the first stays literal.
  for (const Case& c : cases) {
    WCHAR out[128] = {};
    DWORD n = ExpandEnvironmentStringsW(c.in.c_str(), out, 128);
    EXPECT_EQ(std::u16string(out), c.out) << U8(c.in);
    EXPECT_EQ(n, c.out.size() + 1) << U8(c.in);
  }
  // The 'z' fill shows whether anything is written when the buffer is too small; the call still
  // returns 17, the size needed.
  WCHAR small[4] = {u'z', u'z', u'z', u'z'};
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%WU_TEST_VAR%", small, 4), 17u);
  EXPECT_EQ(small[0], 0);  // nothing half-written
  // Removed so that the variable does not reach later tests or children.
  SetEnvironmentVariableW(u"WU_TEST_VAR", nullptr);
}

// Signals go to one process by id, never to a group or to ourselves; a
// child is signalled through its handle only while it has not been reaped;
// the tree below us is found through /proc.
TEST(ProcessTreeTest, SignalsReachOneProcessAndTheTreeIsFound) {
  // For kill(), pid 0 means the caller's process group and -1 every process it may signal. These
  // ids, and this process's own id, must all be refused.
  for (DWORD id : {DWORD{0}, static_cast<DWORD>(-1), GetCurrentProcessId()}) {
    SetLastError(0);
    EXPECT_FALSE(platform::SendCtrlEventToProcessId(id, CTRL_CLOSE_EVENT)) << id;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::KillProcessById(id)) << id;
  }

  std::string pidFile = wutest::MakeTempDir("tree") + "/sleep.pid";
  // The shell starts sleep in the background, writes its pid to the file, then waits. This makes
  // sleep a grandchild of this test process.
  std::u16string command = u"/bin/sh -c \"sleep 30 & echo $! > " + U16(pidFile) + u"; wait\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  DWORD sleepPid = 0;
  // Polls up to 500 times at 10 ms, about five seconds. An empty or partly written file reads as
  // no number and is tried again.
  for (int i = 0; i < 500 && !sleepPid; ++i) {
    std::ifstream in(pidFile);
    if (!(in >> sleepPid)) Sleep(10);
  }
  ASSERT_NE(sleepPid, 0u);
  // Both the shell and its sleep must be found, which shows the search goes past direct children.
  std::vector<DWORD> tree = platform::DescendantProcessIds();
  EXPECT_NE(std::find(tree.begin(), tree.end(), info.dwProcessId), tree.end());
  EXPECT_NE(std::find(tree.begin(), tree.end(), sleepPid), tree.end()) << "a grandchild";

  // The close event reaches the shell as SIGTERM, as the exit code checked below shows.
  EXPECT_TRUE(platform::SendCtrlEventToChild(info.hProcess, CTRL_CLOSE_EVENT));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 0xC0000000u | SIGTERM);
  SetLastError(0);
  // The wait above reaped the child, so its handle can no longer be signalled and the call fails
  // with ERROR_ACCESS_DENIED.
  EXPECT_FALSE(platform::SendCtrlEventToChild(info.hProcess, CTRL_CLOSE_EVENT)) << "reaped";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The shell was reaped through its handle, so ReapAdoptedChildren finds nothing left to reap.
  EXPECT_EQ(platform::ReapAdoptedChildren(), 0) << "a watched child is its watcher's";
  // The sleep grandchild still runs after the shell has ended, so it is killed by id to keep it
  // from outliving the test.
  EXPECT_TRUE(platform::KillProcessById(sleepPid));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace
