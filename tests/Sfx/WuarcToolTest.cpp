// The wuarc tool, run as a process: a package from a folder and a stub,
// listed, extracted and tested; bad input gives clear errors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Sfx/CArchive2.h"
#include "tests/Sfx/ArchiveTestUtil.h"
#include "tests/Sfx/ChildProcess.h"
#include "tests/common/StaleMounts.h"

namespace archtest {
namespace {

struct ToolRun {
  int status;          // exit status
  std::string output;  // stdout and stderr
};

// Runs the tool (`program`, the one built by default) with `arguments`,
// in `folder` when one is given. Its standard input is /dev/null, or a
// pipe that gives a line when `piped` is set.
ToolRun Wuarc(const std::string& arguments, const std::string& folder = {},
              const std::string& program = WUARC_PROGRAM, bool piped = false) {
  std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") +
                        (piped ? "echo data | " : "") + program + " " + arguments + " 2>&1" +
                        (piped ? "" : " </dev/null");
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class WuarcToolTest : public ArchiveTest {};

TEST_F(WuarcToolTest, BuildsListsExtractsAndTestsAPackage) {
  MakeDir("payload");
  MakeDir("payload/bin");
  PutFile(P("payload/readme.txt"), Text(20000));
  PutFile(P("payload/bin/tool.dat"), Noise(700000));
  PutFile(P("stub.bin"), Noise(4096, 5));

  ToolRun r = Wuarc("package " + P("setup.exe") + " --stub " + P("stub.bin") + " -C " + P("") + " payload");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(Noise(4096, 5), GetFile(P("setup.exe")).substr(0, 4096));
  EXPECT_FALSE(Exists(P("setup.exe.wuarc-tmp"))) << "the scratch archive is removed";

  r = Wuarc("list " + P("setup.exe"));
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("payload\\bin\\tool.dat"));
  EXPECT_NE(std::string::npos, r.output.find("4 entries, self-extracting package"));

  r = Wuarc("extract " + P("setup.exe") + " -d " + P("out/nested"));
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(Text(20000), GetFile(P("out/nested/payload/readme.txt")));
  EXPECT_EQ(Noise(700000), GetFile(P("out/nested/payload/bin/tool.dat")));

  // Existing files: no silent overwrite without a terminal to ask on.
  r = Wuarc("extract " + P("setup.exe") + " -d " + P("out/nested"));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("exists (use --overwrite or --skip-existing)"));
  EXPECT_EQ(0, Wuarc("extract " + P("setup.exe") + " -d " + P("out/nested") + " --overwrite").status);

  r = Wuarc("test " + P("setup.exe"));
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("4 entries OK"));

  // A damaged byte in the stored data of tool.dat.
  std::string bytes = GetFile(P("setup.exe"));
  bytes[bytes.size() / 2] ^= 0x10;
  PutFile(P("bad.exe"), bytes);
  r = Wuarc("test " + P("bad.exe"));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("CRC mismatch")) << r.output;
}

TEST_F(WuarcToolTest, BadInputGivesClearErrors) {
  struct Case {
    std::string arguments;
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "Usage:"},
      {"frobnicate x", 2, "unknown command frobnicate"},
      // An argument a glob reached shows its control characters as escapes.
      {"'frob\x1b[2J' x", 2, "wuarc: unknown command frob\\x{1b}[2J\n"},
      {"create " + P("x.um") + " '-\x1b]0;OPT\x07'", 2, "wuarc: unknown option -\\x{1b}]0;OPT\\x{07}\n"},
      {"split " + P("missing.um") + " '12\x1b[2J'", 2, "wuarc: bad volume size 12\\x{1b}[2J\n"},
      {"create", 2, "usage: wuarc create"},
      {"extract " + P("missing.um"), 1, "no such file"},
      {"split " + P("missing.um") + " 12q", 2, "bad volume size"},
      {"create " + P("x.um") + " --level 12 " + P("x"), 2, "level must be 0 to 9"},
      {"create " + P("x.um") + " " + P("nothing-here"), 1, "not found"},
      // A comment too long for the end record is refused, not cut.
      {"create " + P("x.um") + " --comment " + std::string(1024, 'x') + " " + P("x"), 2,
       "a comment holds at most 1023 characters"},
      {"comment " + P("x.um") + " " + std::string(1024, 'x'), 2, "a comment holds at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun r = Wuarc(c.arguments);
    EXPECT_EQ(c.status, r.status);
    EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
  }
  EXPECT_FALSE(Exists(P("x.um"))) << "a failed create leaves no archive";
  ToolRun help = Wuarc("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.output.find("wuarc unpackage PACKAGE FOLDER"));
  EXPECT_NE(std::string::npos,
            help.output.find("unpackage PACKAGE FOLDER [--overwrite | --skip-existing]\n"));
  // Output that cannot be written (a full disk) fails the command; one
  // that writes nothing there (no progress on a device that is no
  // terminal) does not.
  EXPECT_EQ(1, Wuarc("--help >/dev/full").status);
  PutFile(P("in.txt"), "in");
  EXPECT_EQ(0, Wuarc("create y.um in.txt >/dev/full", dir).status);
}

// Entries are named by the paths as given, for create and add alike, so
// that adding a changed file replaces its entry.
TEST_F(WuarcToolTest, PathsAreStoredAsGivenAndAddReplacesThem) {
  MakeDir("work");
  MakeDir("work/s");
  MakeDir("work/s/deep");
  PutFile(P("work/s/f2.txt"), "old");
  PutFile(P("work/s/deep/f3.txt"), "three");
  PutFile(P("work/top.txt"), "top");
  auto run = [&](const std::string& arguments) { return Wuarc(arguments, P("work")); };
  ASSERT_EQ(0, run("create a.ach s ./top.txt").status);
  PutFile(P("work/s/f2.txt"), "new");
  ToolRun r = run("add a.ach s/f2.txt ./s/deep/f3.txt");
  ASSERT_EQ(0, r.status) << r.output;
  r = run("list a.ach");
  EXPECT_NE(std::string::npos, r.output.find(" s\\f2.txt\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(" s\\deep\\f3.txt\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(" top.txt\n")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find(" f2.txt\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("5 entries")) << r.output;
  ASSERT_EQ(0, run("extract a.ach -d out").status);
  EXPECT_EQ("new", GetFile(P("work/out/s/f2.txt"))) << "the changed file replaced its entry";
  EXPECT_EQ("three", GetFile(P("work/out/s/deep/f3.txt")));

  // ".." is refused before anything is written; the archive stays as it was.
  std::string before = GetFile(P("work/a.ach"));
  r = run("add a.ach top.txt s/../top.txt");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("s/../top.txt: a path with \"..\" cannot name an entry"))
      << r.output;
  EXPECT_EQ(before, GetFile(P("work/a.ach")));
  EXPECT_EQ(1, run("create b.ach ..").status);
  EXPECT_FALSE(Exists(P("work/b.ach")));

  // An absolute path is stored without its root, with one notice; -C takes
  // the paths after it from a folder.
  r = run("create c.ach " + P("work/top.txt") + " " + P("work/s/f2.txt") + " -C s deep");
  ASSERT_EQ(0, r.status) << r.output;
  size_t notice = r.output.find("removing the leading '/'");
  EXPECT_NE(std::string::npos, notice) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("removing", notice + 1)) << "one notice";
  r = run("list c.ach");
  std::string rooted = P("work/top.txt").substr(1);
  for (char& c : rooted)
    if (c == '/') c = '\\';
  EXPECT_NE(std::string::npos, r.output.find(" " + rooted + "\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(" deep\\f3.txt\n")) << r.output;

  // A file reached twice in one command (its folder and its name, its name
  // given twice) is one entry, as a second add replaces it; two names that
  // differ in case alone are two files.
  PutFile(P("work/s/F2.txt"), "upper");
  for (const char* command : {"create d.ach s s/f2.txt ./s/f2.txt", "add d.ach s/deep/f3.txt s"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(0, run(command).status);
    r = run("list d.ach");
    for (const char* name : {" s\\f2.txt\n", " s\\F2.txt\n", " s\\deep\\f3.txt\n"}) {
      const size_t at = r.output.find(name);
      EXPECT_TRUE(at != std::string::npos && r.output.find(name, at + 1) == std::string::npos)
          << name << "\n" << r.output;
    }
    EXPECT_NE(std::string::npos, r.output.find("5 entries")) << r.output;
    EXPECT_EQ(0, run("test d.ach").status);
  }
  ASSERT_EQ(0, run("extract d.ach -d dup").status);
  EXPECT_EQ("new", GetFile(P("work/dup/s/f2.txt")));
  EXPECT_EQ("upper", GetFile(P("work/dup/s/F2.txt")));
}

// A name that is not UTF-8 (Latin-1 bytes, as unzip leaves the names of an
// old archive) is stored and listed, and extraction gives it back under
// its own bytes.
TEST_F(WuarcToolTest, NamesThatAreNotUtf8AreStoredAndGivenBackAsTheirBytes) {
  MakeDir("proj");
  PutFile(P("proj/caf\xE9.txt"), "latin");
  PutFile(P("proj/plain.txt"), "plain");
  ToolRun r = Wuarc("create x.ach proj", dir);
  ASSERT_EQ(0, r.status) << r.output;
  r = Wuarc("list x.ach", dir);
  EXPECT_NE(std::string::npos, r.output.find(" proj\\caf\xE9.txt\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("3 entries")) << r.output;
  ASSERT_EQ(0, Wuarc("extract x.ach -d out", dir).status);
  EXPECT_EQ("latin", GetFile(P("out/proj/caf\xE9.txt")));
  EXPECT_EQ("plain", GetFile(P("out/proj/plain.txt")));
}

// A comment that a failing disk cuts short leaves the archive readable as
// it was, also for the tool's own test and for unpacking the package.
TEST_F(WuarcToolTest, AFailedCommentLeavesAWorkingArchive) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("package pkg.run --stub stub.bin --comment old a.txt", dir).status);
  std::string before = GetFile(P("pkg.run"));
  {
    wutest::FileSizeLimit limit(before.size() + 200);
    ToolRun r = Wuarc("comment pkg.run '" + std::string(1000, 'c') + "'", dir);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.output.find("write failure: Annotate")) << r.output;
  }
  EXPECT_EQ(before, GetFile(P("pkg.run")));
  ToolRun r = Wuarc("test pkg.run", dir);
  EXPECT_EQ(0, r.status) << r.output;
  r = Wuarc("comment pkg.run", dir);
  EXPECT_EQ("old\n", r.output);
  EXPECT_EQ(0, Wuarc("unpackage pkg.run parts", dir).status);
  EXPECT_EQ(0, Wuarc("comment pkg.run 'a new one'", dir).status);
  EXPECT_EQ("a new one\n", Wuarc("comment pkg.run", dir).output);
}

// Rewrites keep the file's permission bits: a package stays runnable, a
// private archive private. A create cut short leaves the old file.
TEST_F(WuarcToolTest, RewritesKeepTheFilesMode) {
  PutFile(P("x.txt"), Noise(3000, 1));
  PutFile(P("y.txt"), Noise(3000, 2));
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("package pkg.run --stub stub.bin x.txt", dir).status);
  EXPECT_EQ(0755u, ModeOf(P("pkg.run")) & 0755u) << "made runnable";
  ASSERT_EQ(0, chmod(P("pkg.run").c_str(), 0755));
  ASSERT_EQ(0, Wuarc("add pkg.run y.txt", dir).status);
  EXPECT_EQ(0755u, ModeOf(P("pkg.run")));

  ASSERT_EQ(0, Wuarc("create a.um x.txt y.txt", dir).status);
  ASSERT_EQ(0, chmod(P("a.um").c_str(), 0600));
  for (const char* command : {"delete a.um y.txt", "split a.um 1k", "merge a.um", "add a.um y.txt",
                              "create a.um x.txt"}) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(0, r.status) << command << r.output;
    EXPECT_EQ(0600u, ModeOf(P("a.um"))) << command;
  }

  PutFile(P("big.bin"), Noise(300000, 3));
  std::string before = GetFile(P("a.um"));
  // A disk that fills part-way; then a shell's "ulimit -f", whose signal
  // must not end the tool before it removes its work copy.
  for (bool signal_default : {false, true}) {
    {
      wutest::FileSizeLimit limit(100000, signal_default);
      EXPECT_EQ(1, Wuarc("create a.um big.bin", dir).status) << signal_default;
    }
    EXPECT_EQ(before, GetFile(P("a.um")));
    EXPECT_FALSE(Exists(P("~a.um")));
  }
}

// Work copies are made under a name that was free: a user's own "~NAME"
// files (one read-only, one a folder) beside an archive, a package or an
// unpacked stub are never removed, replaced or in the way, for any command.
TEST_F(WuarcToolTest, WorkCopiesNeverTakeAUsersFile) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("b.txt"), Noise(3000, 2));
  PutFile(P("stub.bin"), Noise(4096, 5));
  MakeDir("parts");
  MakeDir("~dir.ach");
  const char* mine[] = {"~data.ach",          "~setup.run",       "~ro.ach",
                        "parts/~Seastub.exe", "parts/~setup.ach", "parts/~a.txt"};
  for (const char* f : mine) PutFile(P(f), std::string("mine: ") + f);
  ASSERT_EQ(0, chmod(P("~ro.ach").c_str(), 0444));
  const char* commands[] = {"create data.ach a.txt",
                            "create data.ach a.txt b.txt",
                            "add data.ach stub.bin",
                            "delete data.ach b.txt",
                            "split data.ach 2k",
                            "merge data.ach",
                            "create ro.ach a.txt",
                            "create dir.ach a.txt",
                            "package setup.run --stub stub.bin a.txt",
                            "package setup.run --stub stub.bin a.txt b.txt",
                            "unpackage setup.run parts",
                            "unpackage setup.run parts --overwrite",
                            "extract data.ach -d parts",
                            "extract data.ach -d parts --overwrite"};
  for (const char* command : commands) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(0, r.status) << command << "\n" << r.output;
  }
  for (const char* f : mine) EXPECT_EQ(std::string("mine: ") + f, GetFile(P(f))) << f;
  EXPECT_EQ("a.txt b.txt data.ach dir.ach parts ro.ach setup.run stub.bin "
            "~data.ach ~dir.ach ~ro.ach ~setup.run",
            Names(dir));
  EXPECT_EQ("Seastub.exe a.txt setup.ach stub.bin ~Seastub.exe ~a.txt ~setup.ach",
            Names(P("parts")));
  EXPECT_EQ(Text(3000), GetFile(P("parts/a.txt")));
  for (const char* archive : {"data.ach", "ro.ach", "dir.ach", "setup.run", "parts/setup.ach"})
    EXPECT_EQ(0, Wuarc(std::string("test ") + archive, dir).status) << archive;
}

// The same for a user who is not root, for whom a read-only file binds:
// such a "~NAME" is passed over, and the rewritten archive keeps its mode.
TEST_F(WuarcToolTest, AReadOnlyWorkNameIsPassedOverByAUserWhoIsNotRoot) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("~ro.ach"), "mine");
  ASSERT_EQ(0, chmod(P("~ro.ach").c_str(), 0444));
  const std::string wuarc = wutest::ReachableProgram(WUARC_PROGRAM);
  ASSERT_FALSE(wuarc.empty());
  int failed = wutest::RunAsNonRoot(
      [&] {
        for (const char* command : {"create ro.ach a.txt", "create ro.ach a.txt", "add ro.ach a.txt"})
          if (Wuarc(command, dir, wuarc).status != 0) return 1;
        if (chmod(P("ro.ach").c_str(), 0640) != 0 || Wuarc("delete ro.ach a.txt", dir, wuarc).status != 0)
          return 2;
        if (GetFile(P("~ro.ach")) != "mine" || ModeOf(P("ro.ach")) != 0640) return 3;
        return Names(dir) == "a.txt ro.ach ~ro.ach" ? 0 : 4;
      },
      dir);
  EXPECT_EQ(0, failed);
}

// An output that is a symbolic link stands for the file it names: that file
// is replaced, with the work copy beside it, and the link stays.
TEST_F(WuarcToolTest, OutputsThatAreLinksReplaceTheFileTheyName) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("b.txt"), Noise(3000, 2));
  PutFile(P("stub.bin"), Noise(4096, 5));
  MakeDir("real");
  MakeDir("parts");
  PutFile(P("real/r.ach"), "old archive");
  PutFile(P("real/p.run"), "old package");
  PutFile(P("real/stub.out"), "old stub");
  ASSERT_EQ(0, symlink("real/r.ach", P("link.ach").c_str()));
  ASSERT_EQ(0, symlink("real/p.run", P("link.run").c_str()));
  ASSERT_EQ(0, symlink(P("real/stub.out").c_str(), P("parts/Seastub.exe").c_str()));
  ASSERT_EQ(0, symlink("../real/a.ach", P("parts/link.ach").c_str()));  // dangling
  for (const char* command :
       {"create link.ach a.txt b.txt", "add link.ach stub.bin", "delete link.ach b.txt",
        "package link.run --stub stub.bin a.txt", "unpackage link.run parts --overwrite"}) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(0, r.status) << command << "\n" << r.output;
  }
  struct stat st;
  for (const char* link : {"link.ach", "link.run", "parts/Seastub.exe", "parts/link.ach"})
    EXPECT_TRUE(lstat(P(link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link << " stays a link";
  ToolRun r = Wuarc("list real/r.ach", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(" stub.bin\n")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find(" b.txt\n")) << r.output;
  EXPECT_EQ(Noise(4096, 5), GetFile(P("real/p.run")).substr(0, 4096));
  EXPECT_EQ(0755u, ModeOf(P("real/p.run")) & 0755u) << "the package is made runnable";
  EXPECT_EQ(Noise(4096, 5), GetFile(P("real/stub.out")));
  EXPECT_EQ("a.ach p.run r.ach stub.out", Names(P("real"))) << "nothing is left beside them";
}

// In a folder that every user may write and only owners may clean, a link
// that another user left at an output's name is not followed: the command
// fails saying the file cannot be created, and the file the link names is
// not touched. The caller's own link there is followed as anywhere.
TEST_F(WuarcToolTest, AnotherUsersLinkInASharedFolderIsNoOutput) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a link as another user";
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  PutFile(P("notes.txt"), "the user's notes");
  const std::string shared = wutest::MakeTempDir("shared");
  ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  constexpr uid_t kOther = 65533, kUser = 65534;
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(P("notes.txt"), shared + "/out.ach", kOther));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(P("notes.txt"), shared + "/out.run", kOther));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(P("mine.ach"), shared + "/mine.ach", kUser));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(P("own.ach"), shared + "/own.ach", kOther));
  const std::string wuarc = wutest::ReachableProgram(WUARC_PROGRAM);
  ASSERT_FALSE(wuarc.empty());
  int failed = wutest::RunAsNonRoot(
      [&] {
        // An archive changed in place is not reached through the link
        // either.
        if (Wuarc("create own.ach a.txt", dir, wuarc).status != 0) return 5;
        const std::string own = GetFile(P("own.ach"));
        ToolRun r = Wuarc("comment " + shared + "/own.ach note", dir, wuarc);
        if (r.status != 1 || GetFile(P("own.ach")) != own) {
          fprintf(stderr, "comment\n%s", r.output.c_str());
          return 6;
        }
        for (const char* command : {"create %s/out.ach a.txt", "package %s/out.run --stub stub.bin a.txt"}) {
          char line[1024];
          snprintf(line, sizeof line, command, shared.c_str());
          ToolRun r = Wuarc(line, dir, wuarc);
          if (r.status != 1 || r.output.find("cannot create file") == std::string::npos) {
            fprintf(stderr, "%s\n%s", line, r.output.c_str());
            return 1;
          }
        }
        if (GetFile(P("notes.txt")) != "the user's notes") return 2;
        if (Wuarc("create " + shared + "/mine.ach a.txt", dir, wuarc).status != 0) return 3;
        return Wuarc("list mine.ach", dir, wuarc).status == 0 ? 0 : 4;
      },
      dir);
  EXPECT_EQ(0, failed);
  EXPECT_EQ("mine.ach out.ach out.run own.ach", Names(shared))
      << "nothing is left beside the links";
}

// Names the file system takes are rewritten: a ':' inside a name, an
// archive name of 255 bytes (its work copy needs a shorter name), and an
// entry six folders of 40 characters deep extracted over itself.
TEST_F(WuarcToolTest, LongNamesAndNamesWithAColonAreRewritten) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  std::string deep = "";
  for (char c = 'a'; c < 'g'; ++c) {
    deep += std::string(40, c) + "/";
    MakeDir(deep);
  }
  PutFile(P(deep + "f.txt"), Text(500));
  PutFile(P("12:31.txt"), "colon");
  std::string longName = std::string(251, 'n') + ".ach";
  for (const std::string& command :
       {"create " + longName + " a.txt", "create " + longName + " a.txt " + deep + "f.txt",
        "add " + longName + " stub.bin", "delete " + longName + " a.txt",
        "extract " + longName + " -d out", "extract " + longName + " -d out --overwrite",
        std::string("create 12:30.ach a.txt"), std::string("create 12:30.ach a.txt 12:31.txt"),
        std::string("extract 12:30.ach -d out:1"),
        std::string("extract 12:30.ach -d out:1 --overwrite"),
        std::string("package 12:30.run --stub stub.bin a.txt"),
        std::string("unpackage 12:30.run parts:1")}) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(0, r.status) << command << "\n" << r.output;
  }
  EXPECT_EQ(Text(500), GetFile(P("out/" + deep + "f.txt")));
  EXPECT_EQ("f.txt", Names(P("out/" + deep)));
  EXPECT_EQ("12:30.ach Seastub.exe", Names(P("parts:1")));
  EXPECT_EQ("12:31.txt a.txt", Names(P("out:1")));
  EXPECT_EQ("colon", GetFile(P("out:1/12:31.txt")));
  EXPECT_EQ("12:30.ach 12:30.run 12:31.txt a.txt " + std::string(40, 'a') + " " + longName +
                " out out:1 parts:1 stub.bin",
            Names(dir));
}

// Everything below a folder, sorted: relative paths, folders with a
// trailing '/'.
std::string TreeOf(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string rel = e.path().string().substr(folder.size() + 1);
    paths.push_back(rel + (e.is_directory() && !e.is_symlink() ? "/" : ""));
  }
  std::sort(paths.begin(), paths.end());
  std::string out;
  for (const std::string& p : paths) out += (out.empty() ? "" : "|") + p;
  return out;
}

// Creation stores exactly the names extraction takes: a ':' after the
// first character is part of a name ("9:15 meeting.txt"), a drive ("X:" at
// the start) never is. A drive given with a path is dropped as its root
// is; a name that would start with one is refused before anything is
// written.
TEST_F(WuarcToolTest, CreationAndExtractionTakeTheSameNames) {
  MakeDir("src");
  MakeDir("src/docs");
  MakeDir("src/1:2");
  for (const char* f : {"9:15 meeting.txt", "1:30 take.wav", "12:30.txt", "docs/9:15 meeting.txt",
                        "docs/c:notes.txt", "1:2/3:4.txt"})
    PutFile(P(std::string("src/") + f), std::string("data of ") + f);
  PutFile(P("stub.bin"), Noise(4096, 5));
  ToolRun r = Wuarc("create a.ach -C src '*.*'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  r = Wuarc("extract a.ach -d out", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(TreeOf(P("src")), TreeOf(P("out")));
  EXPECT_EQ("data of 1:2/3:4.txt", GetFile(P("out/1:2/3:4.txt")));
  ASSERT_EQ(0, Wuarc("extract a.ach -d flat --flat '9:15 meeting.txt' '*.wav' 12:30.txt", dir).status);
  EXPECT_EQ("12:30.txt|1:30 take.wav|9:15 meeting.txt", TreeOf(P("flat")));
  // Flat, the last part of "docs\c:notes.txt" is a name in the folder.
  r = Wuarc("extract a.ach -d flat --flat --overwrite", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ("12:30.txt|1:30 take.wav|3:4.txt|9:15 meeting.txt|c:notes.txt", TreeOf(P("flat")));
  EXPECT_EQ("data of docs/c:notes.txt", GetFile(P("flat/c:notes.txt")));

  // A folder whose name has a ':' second, given with a trailing '/'.
  r = Wuarc("create d.ach -C src 1:2/", dir);
  ASSERT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, Wuarc("extract d.ach -d one", dir).status);
  EXPECT_EQ("1:2/|1:2/3:4.txt", TreeOf(P("one")));

  // A package of them (made inside a folder named like a drive and a
  // name) installs them as the archive did.
  MakeDir("c:pkg");
  r = Wuarc("package ./c:pkg/p.run --stub stub.bin -C src '*.*'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ("p.run", Names(P("c:pkg"))) << "nothing is left beside the package";
  ASSERT_EQ(0, Wuarc("extract ./c:pkg/p.run -d installed", dir).status);
  EXPECT_EQ(TreeOf(P("src")), TreeOf(P("installed")));

  // "c:notes.txt" at the top would be a drive to extraction: refused.
  PutFile(P("src/c:notes.txt"), "notes");
  for (const char* command : {"create b.ach -C src '*.txt'", "create b.ach -C src ./c:notes.txt"}) {
    r = Wuarc(command, dir);
    EXPECT_EQ(1, r.status) << command << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find("c:notes.txt")) << r.output;
  }
  // A drive before an absolute path is its root: dropped, with a notice.
  r = Wuarc("create c.ach C:" + P("src/12:30.txt"), dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("removing the leading 'C:/'")) << r.output;
  ASSERT_EQ(0, Wuarc("extract c.ach -d rooted", dir).status);
  EXPECT_EQ("data of 12:30.txt", GetFile(P("rooted" + P("src/12:30.txt"))));
  EXPECT_EQ("a.ach c.ach c:pkg d.ach flat installed one out rooted src stub.bin", Names(dir));
}

// A package never stores the tool's own files: its scratch folder, the
// work copies and the package itself (an earlier one at its name), however
// the sources reach them: a pattern in the package's folder, that folder
// by name, a recursion into it, a link to it. A user's files of like
// names are stored. The same for an archive made in its own folder.
TEST_F(WuarcToolTest, APackageStoresNoneOfTheToolsOwnFiles) {
  MakeDir("work");
  MakeDir("work/sub");
  PutFile(P("work/a.txt"), Text(3000));
  PutFile(P("work/.wuarc-notes"), "mine");
  PutFile(P("work/~draft.txt"), "draft");
  PutFile(P("work/sub/b.txt"), "b");
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, symlink("work", P("link").c_str()));
  const std::string outs = wutest::MakeTempDir("installed");
  const std::string mine = ".wuarc-notes|a.txt|sub/|sub/b.txt|~draft.txt";
  const std::string inWork = "work/|work/.wuarc-notes|work/a.txt|work/sub/|work/sub/b.txt|work/~draft.txt";
  const std::string withPackage = ".wuarc-notes|a.txt|setup.run|sub/|sub/b.txt|~draft.txt";
  struct Case {
    std::string command;  // run in the test's folder
    std::string written;  // what it writes (in work/)
    std::string entries;  // the files it stores, extracted
  } cases[] = {
      {"package work/setup.run --stub stub.bin -C work '*.*'", "setup.run", mine},
      {"package work/setup.run --stub stub.bin -C work '*.*'", "setup.run", mine},  // over the first
      {"package work/setup.run --stub stub.bin -C link '*.*'", "setup.run", mine},
      {"package link/setup.run --stub stub.bin -C work '*.*'", "setup.run", mine},
      {"package work/setup.run --stub stub.bin work", "setup.run", inWork},
      {"package work/setup.run --stub stub.bin -C . '*.*'", "setup.run", "stub.bin|" + inWork},
      {"create work/own.ach -C link '*.*'", "own.ach", withPackage},
      {"add work/own.ach -C link '*.*'", "own.ach", withPackage},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, dir);
    ASSERT_EQ(0, r.status) << r.output;
    std::string out = outs + "/" + std::to_string(++n);
    r = Wuarc("extract work/" + c.written + " -d " + out, dir);
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_EQ(c.entries, TreeOf(out));
    EXPECT_EQ(".wuarc-notes a.txt " + std::string(n >= 7 ? "own.ach " : "") + "setup.run sub ~draft.txt",
              Names(P("work")))
        << "nothing is left beside the outputs";
  }
  EXPECT_EQ(Text(3000), GetFile(outs + "/1/a.txt"));
}

// Compressed data that cannot be unpacked is damaged data, said as a CRC
// mismatch is; a file that cannot be written (a full disk) is a write
// failure.
TEST_F(WuarcToolTest, ExtractTellsDamagedDataFromAFailedWrite) {
  HandArchive damaged;
  damaged.Add(u"good.txt", Text(3000), 1);
  damaged.Add(u"bad.txt", Text(20000), 1).stored[0] |= 0x06;  // an invalid block type; CRCs as made
  PutFile(P("damaged.um"), damaged.Build());
  ToolRun r = Wuarc("extract damaged.um -d out", dir);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("wuarc: CRC mismatch: the data is damaged: bad.txt\n", r.output);
  EXPECT_EQ(Text(3000), GetFile(P("out/good.txt")));

  HandArchive sound;
  sound.Add(u"big.bin", Noise(300000), 1);
  PutFile(P("sound.um"), sound.Build());
  {
    wutest::FileSizeLimit limit(100000);
    r = Wuarc("extract sound.um -d full", dir);
  }
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("wuarc: write failure: big.bin\n", r.output);
}

// A damaged central directory fails listing and testing, as it fails
// extraction: no partial listing reads as the whole archive.
TEST_F(WuarcToolTest, DamagedDirectoryFailsListAndTest) {
  std::string corpus = std::string(SFX_HOSTILE_CORPUS) + "/";
  for (const char* name : {"damaged-record-signature.pkg", "damaged-record-name-length.pkg",
                           "damaged-record-third-length.pkg"}) {
    SCOPED_TRACE(name);
    for (const char* command : {"list ", "test "}) {
      ToolRun r = Wuarc(command + corpus + name);
      EXPECT_EQ(1, r.status) << r.output;
      EXPECT_NE(std::string::npos, r.output.find("not an archive")) << r.output;
    }
  }
}

// A command that fails or is refused leaves no work copy, however often it
// is tried, and keeps no part of what it did: an archive or package that
// cannot be replaced (read-only), an add of a missing path, a delete with a
// pattern too short or nothing to delete. Every file stays byte for byte.
TEST_F(WuarcToolTest, FailedCommandsLeaveNoWorkCopyAndKeepNoPart) {
  PutFile(P("a.txt"), Noise(300000, 1));
  PutFile(P("b.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  for (const char* command : {"create d.ach a.txt b.txt", "create v.ach --store a.txt b.txt",
                              "split v.ach 100k", "package pkg.run --stub stub.bin d.ach"})
    ASSERT_EQ(0, Wuarc(command, dir).status) << command;
  struct Case {
    const char* readOnly;  // made read-only for the command, or none
    const char* command;
  } cases[] = {
      {"d.ach", "add d.ach stub.bin"},
      {"d.ach", "delete d.ach b.txt"},
      {"d.ach", "add d.ach stub.bin"},
      {"d.ach", "delete d.ach nothing.txt"},
      {"d.ach", "split d.ach 100k"},
      {"v.ach", "merge v.ach"},
      {"pkg.run", "package pkg.run --stub stub.bin v.ach"},
      {nullptr, "add d.ach stub.bin missing.txt"},
      {nullptr, "delete d.ach b.txt x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string before = Snapshot(dir);
    if (c.readOnly) {
      ASSERT_EQ(0, chmod(P(c.readOnly).c_str(), 0444));
    }
    ToolRun r = Wuarc(c.command, dir);
    EXPECT_EQ(1, r.status) << r.output;
    if (c.readOnly) {
      ASSERT_EQ(0, chmod(P(c.readOnly).c_str(), 0644));
    }
    EXPECT_EQ(before, Snapshot(dir));
  }
}

// Every command cut short by a full disk (a shell's file-size limit) leaves
// every file as it was, with nothing beside it: no work copy, no new volume
// file, no new stub beside an old archive.
TEST_F(WuarcToolTest, EveryCommandCutShortLeavesTheFilesAsTheyWere) {
  PutFile(P("a.txt"), Noise(300000, 1));
  PutFile(P("b.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  PutFile(P("old-stub.bin"), Noise(4096, 6));
  MakeDir("dist");
  for (const char* command :
       {"create d.ach --store a.txt b.txt", "create v.ach --store a.txt b.txt", "split v.ach 100k",
        "package old.run --stub old-stub.bin d.ach", "unpackage old.run parts",
        "package pkg.run --stub stub.bin d.ach", "extract d.ach -d out"})
    ASSERT_EQ(0, Wuarc(command, dir).status) << command;
  const std::vector<std::string> commands = {
      "create d.ach b.txt a.txt", "add d.ach stub.bin", "delete d.ach b.txt", "split d.ach 100k",
      "merge v.ach", "package pkg.run --stub stub.bin a.txt",
      "package dist/p.run --stub stub.bin v.ach", "unpackage pkg.run parts --overwrite",
      "comment d.ach '" + std::string(1000, 'c') + "'", "extract d.ach -d out --overwrite"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string before = Snapshot(dir);
    {
      wutest::FileSizeLimit limit(60000, true);
      ToolRun r = Wuarc(command, dir);
      EXPECT_EQ(1, r.status) << r.output;
    }
    EXPECT_EQ(before, Snapshot(dir));
  }
}

// A split never replaces a user's own archive that has a volume file's
// name: it is refused with a message that names that file, and nothing
// changes. The volume files of an earlier split (data without an end
// record) are replaced. A merge never joins (and then deletes) such a file.
TEST_F(WuarcToolTest, ASplitNeverReplacesAnArchiveOfTheUsersAtAVolumesName) {
  PutFile(P("a.txt"), Noise(300000, 1));
  PutFile(P("b.txt"), Text(3000));
  ASSERT_EQ(0, Wuarc("create backup.ach --store a.txt", dir).status);
  ASSERT_EQ(0, Wuarc("create backup2.ach b.txt", dir).status);
  const std::string before = Snapshot(dir);
  ToolRun r = Wuarc("split backup.ach 100k", dir);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("an archive of its own")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(P("backup2.ach"))) << r.output;
  EXPECT_EQ(before, Snapshot(dir));

  ASSERT_EQ(0, rename(P("backup2.ach").c_str(), P("mine.ach").c_str()));
  PutFile(P("backup2.ach"), Noise(100000, 7));  // an earlier split's volume
  r = Wuarc("split backup.ach 100k", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(0, Wuarc("test backup.ach", dir).status);
  ASSERT_EQ(0, Wuarc("merge backup.ach", dir).status);
  EXPECT_EQ("a.txt b.txt backup.ach mine.ach", Names(dir));
  EXPECT_EQ(0, Wuarc("test mine.ach", dir).status);

  // Nor does a merge take an archive made later under a volume's name for
  // a volume: it is refused, the archive stays split and that file stays.
  ASSERT_EQ(0, Wuarc("split backup.ach 100k", dir).status);
  ASSERT_EQ(0, Wuarc("create backup2.ach b.txt", dir).status);
  const std::string split = Snapshot(dir);
  r = Wuarc("merge backup.ach", dir);
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(P("backup2.ach"))) << r.output;
  EXPECT_EQ(split, Snapshot(dir));
}

// Packages of two releases of a split archive made into one folder: the
// second replaces the first's volume files, so that it never carries
// another archive's data. A volume file that holds the same bytes is left
// as it is; a user's archive at a volume's name refuses the package; a
// failure at the end leaves the package and its volumes as they were.
TEST_F(WuarcToolTest, APackageOfASplitArchiveReplacesAnEarlierPackagesVolumes) {
  PutFile(P("stub.bin"), Noise(4096, 5));
  PutFile(P("b.txt"), Text(3000));
  MakeDir("pay");
  MakeDir("out");
  auto release = [&](uint32_t seed) {
    PutFile(P("pay/f.bin"), Noise(350000, seed));
    for (const char* command : {"create pay.ach --store -C pay f.bin", "split pay.ach 100k"})
      if (Wuarc(command, dir).status != 0) return ToolRun{-1, command};
    return Wuarc("package out/setup.run --stub stub.bin pay.ach", dir);
  };
  ASSERT_EQ(0, release(1).status);
  ToolRun r = release(2);
  ASSERT_EQ(0, r.status) << r.output;
  r = Wuarc("test out/setup.run", dir);
  EXPECT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, Wuarc("extract out/setup.run -d x", dir).status);
  EXPECT_TRUE(Noise(350000, 2) == GetFile(P("x/f.bin")));

  struct stat first, again;
  ASSERT_EQ(0, stat(P("out/pay2.ach").c_str(), &first));
  ASSERT_EQ(0, Wuarc("package out/setup.run --stub stub.bin pay.ach", dir).status);
  ASSERT_EQ(0, stat(P("out/pay2.ach").c_str(), &again));
  EXPECT_EQ(first.st_ino, again.st_ino) << "a volume with the same bytes is left as it is";
  ASSERT_EQ(0, chmod(P("out/pay2.ach").c_str(), 0444));  // also when read-only
  r = Wuarc("package out/setup.run --stub stub.bin pay.ach", dir);
  EXPECT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, stat(P("out/pay2.ach").c_str(), &again));
  EXPECT_EQ(first.st_ino, again.st_ino);
  ASSERT_EQ(0, chmod(P("out/pay2.ach").c_str(), 0644));

  ASSERT_EQ(0, Wuarc("create out/pay3.ach b.txt", dir).status);  // the user's own
  std::string before = Snapshot(P("out"));
  r = release(3);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find(P("out/pay3.ach"))) << r.output;
  EXPECT_EQ(before, Snapshot(P("out")));

  ASSERT_EQ(0, unlink(P("out/pay3.ach").c_str()));
  ASSERT_EQ(0, chmod(P("out/setup.run").c_str(), 0555));  // cannot be replaced
  before = Snapshot(P("out"));
  EXPECT_EQ(1, release(3).status);
  EXPECT_EQ(before, Snapshot(P("out")));
  ASSERT_EQ(0, chmod(P("out/setup.run").c_str(), 0755));
  ASSERT_EQ(0, release(3).status);
  EXPECT_EQ(0, Wuarc("test out/setup.run", dir).status);
  EXPECT_EQ("pay2.ach pay3.ach pay4.ach setup.run", Names(P("out")));
}

// Another split archive's volume at a volume's name: backup.ach is split
// into 13 volumes (backup2.ach .. backup13.ach), and volume 2 of
// backup1.ach would be named backup12.ach, backup.ach's volume 12. Neither
// a split of backup1.ach nor a package of a split backup1.ach replaces it:
// each is refused with a message that names that file and backup.ach, and
// nothing changes (the file keeps its bytes, inode and time). The same for
// the volumes of a package, named from the archive it holds (out/p.run,
// made from backup.ach, counts out/backup12.ach), and for a user who
// cannot read backup.ach: it may be the owner, so that user is refused.
TEST_F(WuarcToolTest, ASplitOrAPackageNeverReplacesAnotherArchivesVolume) {
  PutFile(P("a.bin"), Noise(12500, 1));
  PutFile(P("b.bin"), Noise(3000, 2));
  PutFile(P("stub.bin"), Noise(4096, 5));
  MakeDir("src");
  MakeDir("out");
  for (const char* command : {"create backup.ach --store a.bin", "split backup.ach 1k",
                              "create backup1.ach --store b.bin",
                              "create src/backup1.ach --store b.bin", "split src/backup1.ach 1k",
                              "package out/p.run --stub stub.bin backup.ach",
                              "create out/backup1.ach --store b.bin"})
    ASSERT_EQ(0, Wuarc(command, dir).status) << command;
  ASSERT_TRUE(Exists(P("backup13.ach")) && !Exists(P("backup14.ach")));
  ASSERT_TRUE(Exists(P("out/backup13.ach")));
  SetMTime(P("backup12.ach"), 1000000000);
  struct stat was, now;
  ASSERT_EQ(0, stat(P("backup12.ach").c_str(), &was));
  const std::string before = Snapshot(dir);
  struct Case {
    const char* command;
    const char* volume;
    const char* owner;
  } cases[] = {
      {"split backup1.ach 1k", "backup12.ach", "backup.ach"},
      {"package p.run --stub stub.bin src/backup1.ach", "backup12.ach", "backup.ach"},
      {"split out/backup1.ach 1k", "out/backup12.ach", "out/p.run"},
      {"package out/q.run --stub stub.bin src/backup1.ach", "out/backup12.ach", "out/p.run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, dir);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.output.find(P(c.volume) + ": " + P(c.owner))) << r.output;
    EXPECT_EQ(before, Snapshot(dir));
    ASSERT_EQ(0, stat(P("backup12.ach").c_str(), &now));
    EXPECT_EQ(was.st_ino, now.st_ino);
    EXPECT_EQ(1000000000, now.st_mtime);
  }
  for (const char* archive : {"backup.ach", "out/p.run"}) {
    ToolRun r = Wuarc(std::string("test ") + archive, dir);
    EXPECT_EQ(0, r.status) << archive << "\n" << r.output;
  }

  ASSERT_EQ(0, chmod(P("backup.ach").c_str(), 0));
  const std::string wuarc = wutest::ReachableProgram(WUARC_PROGRAM);
  ASSERT_FALSE(wuarc.empty());
  int failed = wutest::RunAsNonRoot(
      [&] {
        for (const char* command :
             {"split backup1.ach 1k", "package p.run --stub stub.bin src/backup1.ach"}) {
          ToolRun r = Wuarc(command, dir, wuarc);
          if (r.status != 1 || r.output.find("cannot open file: " + P("backup.ach") + "\n") ==
                                   std::string::npos) {
            fprintf(stderr, "%s\n%s", command, r.output.c_str());
            return 1;
          }
        }
        return 0;
      },
      dir);
  EXPECT_EQ(0, failed);
  ASSERT_EQ(0, chmod(P("backup.ach").c_str(), 0644));
  EXPECT_EQ(before, Snapshot(dir));
  ASSERT_EQ(0, stat(P("backup12.ach").c_str(), &now));
  EXPECT_EQ(was.st_ino, now.st_ino);
}

// The bytes of the files below `folder`, by their sizes alone.
uintmax_t BytesBelow(const std::string& folder) {
  uintmax_t total = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error))
    if (item.is_regular_file(error)) total += item.file_size(error);
  return total;
}

// An interrupted command stops at its next block: what it was writing goes,
// the files stay as they were, and the tool ends by the signal it got.
TEST_F(WuarcToolTest, AnInterruptedCommandLeavesTheFilesAsTheyWere) {
  MakeDir("arc");
  PutFile(P("a.txt"), Text(3000));
  // A sparse file, read fast and written long enough to be interrupted.
  PutFile(P("big.bin"), "");
  ASSERT_EQ(0, truncate(P("big.bin").c_str(), off_t{8} << 30));
  ASSERT_EQ(0, Wuarc("create arc/d.ach a.txt", dir).status);
  struct Case {
    const char* arguments;
    int signal_number;
  } cases[] = {
      {"add arc/d.ach --store big.bin", SIGINT},
      {"create arc/d.ach --store big.bin", SIGTERM},
      {"package arc/d.run --stub a.txt --store big.bin", SIGHUP},  // its scratch archive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string before = Snapshot(P("arc"));
    const uintmax_t bytes = BytesBelow(P("arc"));
    const std::string command = std::string("exec ") + WUARC_PROGRAM + " " + c.arguments;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      sfxtest::SetStopSignals();
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once a megabyte is written, the signal.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended && BytesBelow(P("arc")) < bytes + (1 << 20); ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(10000);
    }
    ASSERT_FALSE(ended) << "ended before it was interrupted";
    ASSERT_EQ(0, kill(pid, c.signal_number));
    for (int i = 0; i < 3000 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 30 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
    EXPECT_EQ(before, Snapshot(P("arc")));
  }
}

// Waits up to 30 s for the child `pid` to end; kills it after that.
// Returns its raw status, or -1 when it had to be killed.
int WaitForChild(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Starts the tool in `folder` with the words of `arguments`, its output
// to /dev/null, with the signals `ignored` ignored as "nohup" and a
// script's background job start it.
pid_t StartWuarc(const std::string& folder, const std::vector<std::string>& arguments,
                 const std::vector<int>& ignored = {}) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(127);
  freopen("/dev/null", "w", stdout);
  freopen("/dev/null", "w", stderr);
  sfxtest::SetStopSignals(ignored);
  std::vector<char*> argv = {const_cast<char*>(WUARC_PROGRAM)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(WUARC_PROGRAM, argv.data());
  _exit(127);
}

// A signal that was ignored when the tool started (the terminal of a
// "nohup" command closing, Ctrl-C for a script's background job) stays
// ignored: the command goes on and ends with its archive whole.
TEST_F(WuarcToolTest, ASignalIgnoredWhenTheToolStartsStaysIgnored) {
  MakeDir("arc");
  PutFile(P("big.bin"), "");  // sparse: read fast, long enough to be caught under way
  ASSERT_EQ(0, truncate(P("big.bin").c_str(), off_t{512} << 20));
  pid_t pid = StartWuarc(dir, {"create", "arc/s.ach", "--level", "1", "big.bin"}, {SIGHUP, SIGINT});
  ASSERT_GT(pid, 0);
  // Once its work copy is there (its signals are set by then), the signals
  // arrive while it is held, so that they come under way.
  bool writing = false;
  for (int i = 0; i < 3000 && !writing; ++i) {
    writing = Exists(P("arc/~s.ach"));
    if (!writing) usleep(1000);
  }
  ASSERT_EQ(0, kill(pid, SIGSTOP));
  ASSERT_TRUE(writing && Exists(P("arc/~s.ach"))) << "ended before the signals";
  kill(pid, SIGHUP);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  int status = WaitForChild(pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ("s.ach", Names(P("arc")));
  ToolRun r = Wuarc("test arc/s.ach", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("1 entry OK")) << r.output;
}

// Two commands that change one archive at once: the one that ends second
// finds the archive replaced (another add) or changed in place (a
// comment) and keeps nothing, so that what the other did is not lost.
TEST_F(WuarcToolTest, TwoCommandsAtOnceLoseNothingInSilence) {
  MakeDir("arc");
  PutFile(P("a.txt"), Text(300));
  PutFile(P("c.txt"), Text(400));
  PutFile(P("big.bin"), "");
  ASSERT_EQ(0, truncate(P("big.bin").c_str(), off_t{256} << 20));
  struct Case {
    const char* meanwhile;  // run while a slow add is held
    const char* check;      // a command whose output would show it took effect
    const char* shown;
  } cases[] = {
      {"add arc/co.ach c.txt", "list arc/co.ach", " c.txt\n"},
      {"comment arc/co.ach 'a note'", "comment arc/co.ach", "a note\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    ASSERT_EQ(0, Wuarc("create arc/co.ach a.txt", dir).status);
    pid_t slow = StartWuarc(dir, {"add", "arc/co.ach", "--level", "1", "big.bin"});
    ASSERT_GT(slow, 0);
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
      writing = Exists(P("arc/~co.ach"));
      if (!writing) usleep(1000);
    }
    ASSERT_EQ(0, kill(slow, SIGSTOP));
    ToolRun r = Wuarc(c.meanwhile, dir);
    kill(slow, SIGCONT);
    int status = WaitForChild(slow);
    ASSERT_TRUE(writing) << "ended before the second command";
    // The second command fails at once and changes nothing; the first one
    // completes.
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("another command is changing the archive"))
        << r.output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    r = Wuarc(c.check, dir);
    EXPECT_EQ(std::string::npos, r.output.find(c.shown)) << r.output;
    EXPECT_NE(std::string::npos, Wuarc("list arc/co.ach", dir).output.find("big.bin"));
    EXPECT_EQ("co.ach", Names(P("arc"))) << "no work copy is left";
  }
}

// An unpackage that fails or is interrupted leaves no folder of its own
// making; a folder that was there stays.
TEST_F(WuarcToolTest, AFailedOrInterruptedUnpackageLeavesNoFolderOfItsOwn) {
  PutFile(P("not.run"), Text(3000));
  MakeDir("kept");
  ToolRun r = Wuarc("unpackage not.run new/parts", dir);
  EXPECT_EQ(1, r.status) << r.output;
  r = Wuarc("unpackage not.run kept/parts", dir);
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_FALSE(Exists(P("new")));
  EXPECT_EQ("", Names(P("kept")));
  // A package that is a pipe is refused at once, not waited on: the folder
  // made for it goes too.
  ASSERT_EQ(0, mkfifo(P("pipe.run").c_str(), 0600));
  pid_t pid = StartWuarc(dir, {"unpackage", "pipe.run", "made/parts"});
  ASSERT_GT(pid, 0);
  int status = WaitForChild(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_FALSE(Exists(P("made")));
}

// What adding passes over in a tree is named, never dropped unseen: a link
// to a folder (given by name it is entered), a pipe and a link to one. A
// pipe given by name is not waited on either: it fails the command.
TEST_F(WuarcToolTest, WhatAddingPassesOverIsNamed) {
  MakeDir("tree");
  MakeDir("tree/sub");
  PutFile(P("tree/sub/a.txt"), Text(100));
  ASSERT_EQ(0, symlink("sub", P("tree/sublink").c_str()));
  ASSERT_EQ(0, mkfifo(P("tree/pipe").c_str(), 0600));
  ASSERT_EQ(0, symlink("pipe", P("tree/pipelink").c_str()));
  ToolRun r = Wuarc("create t.ach tree", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(P("tree/sublink") + " is a link to a folder")) << r.output;
  for (const char* name : {"tree/pipe", "tree/pipelink"})
    EXPECT_NE(std::string::npos, r.output.find(P(name) + " is not a regular file")) << r.output;
  r = Wuarc("list t.ach", dir);
  EXPECT_NE(std::string::npos, r.output.find("3 entries")) << r.output;
  r = Wuarc("create l.ach tree/sublink", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, Wuarc("list l.ach", dir).output.find("tree\\sublink\\a.txt"));
  pid_t pid = StartWuarc(dir, {"create", "p.ach", "tree/pipe"});
  ASSERT_GT(pid, 0);
  int status = WaitForChild(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A source named on the command line that is not stored (a pipe, a link to
// one, /dev/stdin fed by a pipe, also below -C DIR and under a full name
// longer than a progress item holds), a pattern in a missing folder, and
// a command whose only sources are patterns that match nothing, fail
// create, add and package as a missing one does: status 1, and every file
// as it was (no archive, the old one byte for byte, no package, no scratch
// folder). So does the name of the
// command's work copy, which named nothing when it began. What a folder or a
// pattern meets stays a notice, and so does the command's own output
// named by a glob run again beside other files; a pattern whose only match
// is passed over (a pipe) so matched something, but the command's own
// output is no match.
TEST_F(WuarcToolTest, ASourceNamedThatIsNotStoredFailsTheCommand) {
  PutFile(P("a.txt"), Text(100));
  PutFile(P("stub.bin"), Noise(4096, 5));
  MakeDir("src");
  PutFile(P("src/s.txt"), "s");
  const std::string deep = "deep/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  MakeDir("deep");
  MakeDir("deep/" + std::string(150, 'd'));
  MakeDir(deep);
  for (const std::string& name : {std::string("pipe"), std::string("src/pipe"), deep + "/pipe"})
    ASSERT_EQ(0, mkfifo(P(name).c_str(), 0600)) << name;
  ASSERT_EQ(0, symlink("pipe", P("pipelink").c_str()));
  ASSERT_EQ(0, Wuarc("create old.ach a.txt", dir).status);
  // A pipe given by name must not be waited on: a run that hangs is ended.
  const std::string wuarc = std::string("timeout -s KILL 60 ") + WUARC_PROGRAM;
  struct Case {
    std::string command;
    bool piped;  // standard input is a pipe
    const char* message = " is not a regular file: not stored";
  } failing[] = {
      {"create old.ach src/s.txt pipe", false},
      {"create new.ach a.txt pipelink", false},
      {"create new.ach -C src s.txt pipe", false},
      {"create new.ach -C " + deep + " pipe", false},
      {"create new.ach a.txt /dev/stdin", true},
      {"create new.ach /dev/stdin", false},  // /dev/null, a device
      {"add old.ach src/s.txt pipe", false},
      {"add old.ach -C src pipe", false},
      {"add old.ach /dev/stdin", true},
      {"package p.run --stub stub.bin a.txt pipe", false},
      {"package p.run --stub stub.bin pipe", false},
      {"package p.run --stub stub.bin -C src pipe", false},
      {"package p.run --stub stub.bin /dev/stdin", true},
      {"create new.ach '*.zzz'", false, "wuarc: no file matches *.zzz\n"},
      {"create new.ach a.txt 'nodir/*.txt'", false, "wuarc: no file matches nodir/*.txt\n"},
      {"add old.ach -C src '*.zzz'", false, "wuarc: no file matches *.zzz\n"},
      {"package p.run --stub stub.bin '*.zzz'", false, "wuarc: no file matches *.zzz\n"},
      // The name the work copy takes named nothing when the command began.
      {"create new.ach a.txt '~new.ach'", false, "not found"},
      {"add old.ach '~old.ach'", false, "not found"},
  };
  const std::string before = Snapshot(dir);
  for (const Case& c : failing) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, dir, wuarc, c.piped);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
    EXPECT_EQ(before, Snapshot(dir));
  }

  // Notices only: a pipe met in a folder or matched by a pattern, and the
  // archive or package that "*" names the second time.
  for (const char* command :
       {"create t.ach src", "create w.ach -C src '*.*'", "create v.ach -C src 'pi*'"}) {
    ToolRun r = Wuarc(command, dir, wuarc);
    EXPECT_EQ(0, r.status) << command << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find(P("src/pipe") + " is not a regular file"))
        << r.output;
  }
  EXPECT_NE(std::string::npos, Wuarc("list w.ach", dir).output.find("1 entry"));
  MakeDir("g");
  PutFile(P("g/one.txt"), "1");
  const struct {
    const char* command;
    const char* output;  // the command's output that "*" names, or none
    int status = 0;
  } globs[] = {{"create all.ach *", nullptr},
               {"create all.ach *", "all.ach"},
               {"add all.ach *", "all.ach"},
               {"add all.ach '*.ach'", "all.ach", 1},  // nothing else to store
               {"package all.run --stub one.txt *", nullptr},
               {"package all.run --stub one.txt *", "all.run"}};
  for (const auto& c : globs) {
    ToolRun r = Wuarc(c.command, P("g"), wuarc);
    EXPECT_EQ(c.status, r.status) << c.command << "\n" << r.output;
    const std::string named = (c.output ? P("g/") + c.output : "") + " is this command's output";
    EXPECT_EQ(c.output != nullptr, r.output.find(named) != std::string::npos)
        << c.command << "\n" << r.output;
  }
  EXPECT_NE(std::string::npos, Wuarc("list all.ach", P("g")).output.find("1 entry"));
  EXPECT_NE(std::string::npos, Wuarc("list all.run", P("g")).output.find("2 entries"));
}

// A pattern that matches nothing in a folder that exists (a day on which
// one of several folders holds no log) is named on standard error and the
// rest is stored, as often as the command runs; only a command whose every
// source is such a pattern has nothing to store and fails: status 1, and
// every file as it was.
TEST_F(WuarcToolTest, APatternThatMatchesNothingIsNamedAndTheRestStored) {
  for (const char* folder : {"app1", "app2", "empty"}) MakeDir(folder);
  PutFile(P("app1/a.log"), "a");
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("create old.ach app1/a.log", dir).status);
  const struct {
    const char* command;
    const char* archive;  // what the command writes
    const char* entries;  // and holds afterwards
  } stored[] = {
      {"create logs.ach 'app1/*.log' 'app2/*.log'", "logs.ach", "1 entry"},
      {"create logs.ach 'app1/*.log' 'app2/*.log'", "logs.ach", "1 entry"},  // run again
      {"create logs.ach empty 'app2/*.log'", "logs.ach", "1 entry"},          // a folder stored
      {"add old.ach 'app2/*.log' -C app1 '*.log'", "old.ach", "2 entries"},
      {"package p.run --stub stub.bin 'app1/*.log' 'app2/*.log'", "p.run", "1 entry"},
  };
  for (const auto& c : stored) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, dir);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("wuarc: no file matches app2/*.log\n")) << r.output;
    EXPECT_NE(std::string::npos, Wuarc(std::string("list ") + c.archive, dir).output.find(c.entries));
  }
  const std::string before = Snapshot(dir);
  for (const char* command : {"create none.ach 'app2/*.log' 'app2/*.txt'", "add old.ach 'app2/*.log'",
                              "package q.run --stub stub.bin -C app2 '*.log'"}) {
    SCOPED_TRACE(command);
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("wuarc: nothing to store\n")) << r.output;
    EXPECT_EQ(before, Snapshot(dir));
  }
  // Beside the notices, the pattern that fails the command says so.
  ToolRun r = Wuarc("create x.ach 'app1/*.log' 'app2/*.log' 'nodir/*.log'", dir);
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("wuarc: cannot add nodir/*.log: its folder is missing\n"))
      << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("cannot add app2")) << r.output;
  EXPECT_EQ(before, Snapshot(dir));
  // A '*' or '?' the archive reads as text, or a bracket expression (rotated
  // logs in a nightly script): a glob meant for files that are there fails
  // the command rather than leave them out with a notice.
  for (const char* pattern : {"app1/*.l*", "app1/*.lo?", "app1/**.log", "app1/a?*",
                              "app1/*.log.[0-9]", "app1/[!~]*", "app1/*[]]", "app1/a.[lL]*"}) {
    SCOPED_TRACE(pattern);
    ToolRun r = Wuarc(std::string("create x.ach app1/a.log '") + pattern + "'", dir);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find(std::string("wuarc: cannot add ") + pattern + ": a pattern's wildcard"))
        << r.output;
    EXPECT_EQ(before, Snapshot(dir));
  }
  // A '[' that opens no bracket expression is text to a shell too: such a
  // pattern that matches nothing is a notice.
  for (const char* pattern : {"app1/*.log[", "app1/*[].log", "app1/[*"}) {
    SCOPED_TRACE(pattern);
    ToolRun r = Wuarc(std::string("create x.ach app1/a.log '") + pattern + "'", dir);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(std::string("wuarc: no file matches ") + pattern))
        << r.output;
  }
}

// The command's own output (the archive, the file it replaces, its work
// copy, a package and its scratch archive) is no match: in a folder whose
// other files are gone (a nightly backup whose sources were removed), a
// glob run again, the archive named, or a pattern that meets only those,
// has nothing to store and fails, status 1, the old archive or package
// byte for byte. Beside another file it is named and the rest is stored.
TEST_F(WuarcToolTest, TheCommandsOwnOutputAloneIsNothingToStore) {
  for (const char* folder : {"nightly", "pkg"}) MakeDir(folder);
  PutFile(P("stub.bin"), Noise(4096, 5));
  PutFile(P("nightly/a.txt"), Text(300));
  PutFile(P("pkg/a.txt"), Text(300));
  ASSERT_EQ(0, Wuarc("create all.ach '*.*'", P("nightly")).status);
  ASSERT_EQ(0, Wuarc("package all.run --stub ../stub.bin '*.*'", P("pkg")).status);
  unlink(P("nightly/a.txt").c_str());
  unlink(P("pkg/a.txt").c_str());
  const struct {
    const char* folder;
    const char* command;
    bool others;  // takes in another file of the folder
  } alone[] = {
      {"nightly", "create all.ach '*.*'", true},   {"nightly", "create all.ach *", true},
      {"nightly", "create all.ach all.ach", false}, {"nightly", "create all.ach '*.ach'", false},
      {"nightly", "add all.ach '*.*'", true},      {"nightly", "add all.ach all.ach", false},
      {"nightly", "add all.ach *", true},
      {"pkg", "package all.run --stub ../stub.bin '*.*'", true},
      // A folder, named or matched, that holds only the output: its own
      // entry is no match either (the backup kept in the tree it backs up).
      {"nightly", "create all.ach .", true},
      {"", "create nightly/all.ach nightly", true},
      {"", "create nightly/all.ach -C nightly .", true},
      {"", "create nightly/all.ach 'nigh*'", true},
      {"", "create nightly/all.ach 'nigh*/'", true},
      {"", "add nightly/all.ach nightly", true},
      {"", "package pkg/all.run --stub stub.bin pkg", true},
  };
  const std::string before = Snapshot(dir);
  for (const auto& c : alone) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, P(c.folder));
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(" is this command's output: not stored\n")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("wuarc: nothing to store\n")) << r.output;
    EXPECT_EQ(before, Snapshot(dir));
  }
  // Beside another file, as before: the output is named, the file stored.
  PutFile(P("nightly/b.txt"), "b");
  PutFile(P("pkg/b.txt"), "b");
  for (const auto& c : alone) {
    SCOPED_TRACE(c.command);
    if (!c.others) continue;
    ToolRun r = Wuarc(c.command, P(c.folder));
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(" is this command's output: not stored\n")) << r.output;
    const std::string command = c.command;
    const size_t output = command.find(' ') + 1;
    r = Wuarc("list " + command.substr(output, command.find(' ', output) - output), P(c.folder));
    EXPECT_NE(std::string::npos, r.output.find("b.txt\n")) << r.output;
  }
  ToolRun r = Wuarc("create all.ach all.ach b.txt", P("nightly"));
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, Wuarc("list all.ach", P("nightly")).output.find("1 entry"));
  // Beside a file stored, a folder that holds only the output keeps its
  // entry; an empty folder, or one of empty folders, is stored as before.
  unlink(P("nightly/b.txt").c_str());
  r = Wuarc("create nightly/all.ach nightly stub.bin", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, Wuarc("list nightly/all.ach", dir).output.find(" nightly\\\n"));
  MakeDir("empty");
  MakeDir("empty/sub");
  EXPECT_EQ(0, Wuarc("create e.ach empty", dir).status);
  EXPECT_NE(std::string::npos, Wuarc("list e.ach", dir).output.find("2 entries"));
  // So is an empty folder a pattern matches beside the output.
  MakeDir("nightly/logs");
  r = Wuarc("create all.ach '*.*'", P("nightly"));
  EXPECT_EQ(0, r.status) << r.output;
  const std::string listed = Wuarc("list all.ach", P("nightly")).output;
  EXPECT_NE(std::string::npos, listed.find(" logs\\\n")) << listed;
  EXPECT_NE(std::string::npos, listed.find(" 1 entry")) << listed;
}

// A link whose target is missing or loops (an editor's lock link, a link to
// itself, one whose target no name can reach), met in a folder or matched
// by a pattern, holds nothing to store: it is passed over and named, as a
// pipe is, by its whole name however deep it lies. Named by itself it fails
// the command as a missing path does. The archive's own name, a link to the
// file it is about to make, stays the command's output.
TEST_F(WuarcToolTest, ALinkToNothingInAFolderIsPassedOver) {
  MakeDir("proj");
  PutFile(P("proj/notes.txt"), "notes");
  PutFile(P("stub.bin"), Noise(4096, 5));
  const std::string far(3000, 'x');
  const char* nowhere[] = {".#notes.txt", "self", "loop1", "loop2", "deep.txt", "far"};
  const char* texts[] = {"user@host.1234:1700000000", "self", "loop2", "loop1", "nodir/x.txt",
                         far.c_str()};
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(0, symlink(texts[i], P(std::string("proj/") + nowhere[i]).c_str()));
  ASSERT_EQ(0, symlink("notes.txt", P("proj/good.txt").c_str()));
  ASSERT_EQ(0, Wuarc("create old.ach stub.bin", dir).status);
  const struct {
    const char* command;
    const char* archive;
    const char* entries;
    int named;  // links named: all, or the first two of the pattern
  } passed[] = {
      {"create x.ach proj", "x.ach", "3 entries", 6},
      {"create x.ach 'proj/*.txt'", "x.ach", "2 entries", 2},
      {"add old.ach proj", "old.ach", "4 entries", 6},
      {"package p.run --stub stub.bin proj", "p.run", "3 entries", 6},
  };
  for (const auto& c : passed) {
    SCOPED_TRACE(c.command);
    ToolRun r = Wuarc(c.command, dir);
    EXPECT_EQ(0, r.status) << r.output;
    const std::vector<const char*> named =
        c.named == 6 ? std::vector<const char*>(nowhere, nowhere + 6)
                     : std::vector<const char*>{".#notes.txt", "deep.txt"};
    for (const char* link : named)
      EXPECT_NE(std::string::npos,
                r.output.find(P(std::string("proj/") + link) +
                              " is a link whose target is missing or loops: not stored\n"))
          << r.output;
    EXPECT_NE(std::string::npos, Wuarc(std::string("list ") + c.archive, dir).output.find(c.entries));
  }
  const std::string old = GetFile(P("old.ach"));
  for (const char* command : {"create y.ach proj/self", "create y.ach 'proj/.#notes.txt'",
                              "add old.ach proj/loop1"}) {
    SCOPED_TRACE(command);
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("cannot open file")) << r.output;
    EXPECT_FALSE(Exists(P("y.ach")));
    EXPECT_EQ(old, GetFile(P("old.ach")));
  }

  // Deeper than a progress item's 259 characters: each is named whole,
  // with its own reason.
  std::string deep = "proj";
  for (int i = 0; i < 12; ++i) {
    deep += "/" + std::string(26, 'd') + std::to_string(i);
    MakeDir(deep);
  }
  ASSERT_EQ(0, symlink("nothing", P(deep + "/dangling").c_str()));
  ASSERT_EQ(0, mkfifo(P(deep + "/fifo").c_str(), 0600));
  ToolRun r = Wuarc("create d.ach -C " + deep + " '*.*'", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos,
            r.output.find(P(deep + "/dangling") + " is a link whose target is missing or loops"))
      << r.output;
  EXPECT_NE(std::string::npos, r.output.find(P(deep + "/fifo") + " is not a regular file"))
      << r.output;

  // The archive's (the package's) name links to the file it makes: a glob
  // that names it, run once and again, passes it over as the output and
  // writes through it.
  for (const char* folder : {"w", "v", "made"}) MakeDir(folder);
  PutFile(P("w/a.txt"), "a");
  PutFile(P("v/a.txt"), "a");
  ASSERT_EQ(0, symlink("../made/real.ach", P("w/out.ach").c_str()));
  ASSERT_EQ(0, symlink("../made/real.run", P("v/out.run").c_str()));
  const struct {
    const char* folder;
    const char* command;
    const char* output;
    const char* made;
  } outputs[] = {{"w", "create out.ach *", "w/out.ach", "made/real.ach"},
                 {"v", "package out.run --stub a.txt '*.*'", "v/out.run", "made/real.run"}};
  for (int run = 0; run < 2; ++run) {
    for (const auto& c : outputs) {
      SCOPED_TRACE(c.command);
      r = Wuarc(c.command, P(c.folder));
      EXPECT_EQ(0, r.status) << r.output;
      EXPECT_NE(std::string::npos, r.output.find(P(c.output) + " is this command's output"))
          << r.output;
      EXPECT_NE(std::string::npos, Wuarc(std::string("list ") + c.made, dir).output.find("1 entr"));
    }
  }
}

// An added entry replaces an old one whose name it has without regard to
// case, as archives made elsewhere expect ("Readme.txt" replaces
// "README.TXT"); an old entry so replaced whose name differs in case (two
// files where the archive was made) is named on standard error.
TEST_F(WuarcToolTest, AddNamesAnEntryItReplacesWhoseNameDiffersInCase) {
  MakeDir("src");
  PutFile(P("src/a.txt"), "lower");
  PutFile(P("src/A.txt"), "upper");
  ASSERT_EQ(0, Wuarc("create x.ach src", dir).status);
  ASSERT_NE(std::string::npos, Wuarc("list x.ach", dir).output.find("3 entries"));
  ToolRun r = Wuarc("add x.ach src/a.txt", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos,
            r.output.find("wuarc: an entry added under a name that differs in case alone "
                          "replaces src\\A.txt\n"))
      << r.output;
  r = Wuarc("list x.ach", dir);
  EXPECT_NE(std::string::npos, r.output.find("2 entries")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("src\\A.txt")) << r.output;
  // The same name again replaces without a word, also beside a name of
  // another case added too.
  r = Wuarc("add x.ach src/a.txt", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("replaces")) << r.output;
  ASSERT_EQ(0, Wuarc("create y.ach src", dir).status);
  r = Wuarc("add y.ach src", dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("replaces")) << r.output;
  EXPECT_NE(std::string::npos, Wuarc("list y.ach", dir).output.find("3 entries"));
  // An add that fails (a full disk) replaces nothing, and says nothing of it.
  PutFile(P("src/big.bin"), Noise(1100000, 7));
  ASSERT_EQ(0, Wuarc("create z.ach src", dir).status);
  const std::string before = GetFile(P("z.ach"));
  r = Wuarc("add --store z.ach src/a.txt", dir, std::string("ulimit -f 600; ") + WUARC_PROGRAM);
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("replaces")) << r.output;
  EXPECT_EQ(before, GetFile(P("z.ach")));
}

// Of two entries whose names differ in case alone, each is reached by its
// own name, whichever the folder listed first.
TEST_F(WuarcToolTest, AnExactNamePicksTheEntryOfItsOwnCase) {
  MakeDir("src");
  PutFile(P("src/a.txt"), "lower");
  PutFile(P("src/A.txt"), "UPPER");
  ASSERT_EQ(0, Wuarc("create x.ach src", dir).status);
  for (const char* name : {"a.txt", "A.txt"}) {
    const std::string out = std::string("out-") + name;
    ToolRun r = Wuarc("extract x.ach -d " + out + " 'src\\" + name + "'", dir);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ("src", Names(P(out)));
    EXPECT_EQ(name, Names(P(out + "/src")));
    EXPECT_EQ(name[0] == 'a' ? "lower" : "UPPER", GetFile(P(out + "/src/" + name)));
  }
  ToolRun r = Wuarc("delete x.ach 'src\\a.txt'", dir);
  EXPECT_EQ(0, r.status) << r.output;
  r = Wuarc("list x.ach", dir);
  EXPECT_NE(std::string::npos, r.output.find("2 entries")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("src\\A.txt")) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("src\\a.txt")) << r.output;
}

// Names and patterns given to extract and delete are read as create reads
// a path: '/' separates folders as '\' does, "./" and empty parts are
// dropped, so is a leading '/' (with create's notice); a trailing '/' or
// "." part names the folder's own entry. A wildcard is still one '*' first
// or last, a ".." part matches no entry, nor does a name left with one
// character ("./*"), and a drive stays text ("c:notes.txt" is a file
// name). Extract and delete take the names in turn: the first that
// matches no entry is named as given, ends the command with status 1, and
// what the names before it matched is extracted or deleted (a name whose
// entry an earlier one took matched). A name given with '/' also finds an
// entry stored with '/' by another program.
TEST_F(WuarcToolTest, ExtractAndDeleteReadNamesAsCreateDoes) {
  MakeDir("payload");
  MakeDir("payload/sub");
  PutFile(P("payload/a.txt"), "a");
  PutFile(P("payload/b.log"), "b");
  PutFile(P("payload/sub/c.txt"), "c");
  PutFile(P("payload/sub/c:notes.txt"), "n");
  PutFile(P("top.txt"), "t");
  ASSERT_EQ(0, Wuarc("create data.ach payload top.txt", dir).status);
  const std::string below = "payload/|payload/a.txt|payload/b.log|payload/sub/|payload/sub/c.txt|"
                            "payload/sub/c:notes.txt";
  struct Case {
    const char* names;
    const char* extracted;  // none: nothing
    const char* kept;       // by a delete of the same names, none: the archive as it was
    const char* missed = nullptr;  // the name that matches no entry (status 1)
  };
  int n = 0;
  auto check = [&](const std::string& archive, const Case& c) {
    SCOPED_TRACE(archive + " " + c.names);
    const std::string all = GetFile(P(archive));
    // The name missed, or (none missed) any such notice.
    const std::string missed =
        std::string("wuarc: no entry matches") + (c.missed ? std::string(" ") + c.missed + "\n" : "");
    const std::string out = "out" + std::to_string(++n);
    ToolRun r = Wuarc("extract " + archive + " --overwrite -d " + out + " " + c.names, dir);
    EXPECT_EQ(c.missed ? 1 : 0, r.status) << r.output;
    EXPECT_EQ(c.missed != nullptr, r.output.find(missed) != std::string::npos) << r.output;
    if (c.extracted) {
      EXPECT_EQ(c.extracted, Exists(P(out)) ? TreeOf(P(out)) : "");
    } else {
      EXPECT_FALSE(Exists(P(out)));
    }
    r = Wuarc("delete " + archive + " " + c.names, dir);
    EXPECT_EQ(c.missed ? 1 : 0, r.status) << r.output;
    EXPECT_EQ(c.missed != nullptr, r.output.find(missed) != std::string::npos) << r.output;
    if (c.kept) {
      EXPECT_NE(std::string::npos, Wuarc("list " + archive, dir).output.find(c.kept));
    } else {
      EXPECT_EQ(all, GetFile(P(archive)));
    }
    PutFile(P(archive), all);
  };
  const Case cases[] = {
      {"payload/a.txt", "payload/|payload/a.txt", "6 entries"},
      {"./payload/a.txt", "payload/|payload/a.txt", "6 entries"},
      {"payload//a.txt ./top.txt", "payload/|payload/a.txt|top.txt", "5 entries"},
      {"'payload\\a.txt'", "payload/|payload/a.txt", "6 entries"},
      {"'payload/*'", below.c_str(), "1 entry"},
      {"'*/c.txt'", "payload/|payload/sub/|payload/sub/c.txt", "6 entries"},
      {"payload/sub/", "payload/|payload/sub/", "6 entries"},
      {"payload/sub/.", "payload/|payload/sub/", "6 entries"},
      {"payload/.", "payload/", "6 entries"},
      {"c:notes.txt", "payload/|payload/sub/|payload/sub/c:notes.txt", "6 entries"},
      {"'payload/*' payload/a.txt", below.c_str(), "1 entry"},
      {"'payload/*.txt'", nullptr, nullptr, "payload/*.txt"},
      {"../payload/a.txt", nullptr, nullptr, "../payload/a.txt"},
      {"./", nullptr, nullptr, "./"},
      {"'./*'", nullptr, nullptr, "./*"},
      {"payload/a.txt /", "payload/|payload/a.txt", "6 entries", "/"},
      {"payload/a.txt payload/typo.txt top.txt", "payload/|payload/a.txt", "6 entries",
       "payload/typo.txt"},
      {"payload/typo.txt payload/a.txt", nullptr, nullptr, "payload/typo.txt"},
  };
  for (const Case& c : cases) check("data.ach", c);

  // An archive made elsewhere may store its names with '/' ("docs/readme.txt",
  // "./d/b.txt", as the listing shows them): a name or pattern given with
  // '/' finds them. Each archive is made by wuarc and given such names
  // (UTF-16LE, in its local and its central records, of the same length).
  auto stored = [&](const std::string& archive, const std::string& sources,
                    const std::vector<std::pair<std::string, std::string>>& names) {
    ASSERT_EQ(0, Wuarc("create " + archive + " --store " + sources, dir).status);
    auto utf16 = [](const std::string& text) {
      std::string units;
      for (char c : text) units += {c, '\0'};
      return units;
    };
    std::string bytes = GetFile(P(archive));
    for (const auto& [from, to] : names) {
      int replaced = 0;
      for (size_t at = bytes.find(utf16(from)); at != std::string::npos; at = bytes.find(utf16(from), at), ++replaced)
        bytes.replace(at, utf16(from).size(), utf16(to));
      ASSERT_EQ(2, replaced) << from;
    }
    PutFile(P(archive), bytes);
  };
  MakeDir("docs");
  MakeDir("docs/sub");
  PutFile(P("docs/readme.txt"), "r");
  PutFile(P("docs/sub/x.txt"), "x");
  ASSERT_NO_FATAL_FAILURE(stored("fwd.ach", "docs/readme.txt docs/sub/x.txt",
                                 {{"docs\\readme.txt", "docs/readme.txt"}, {"docs\\sub\\x.txt", "docs/sub/x.txt"}}));
  ASSERT_NE(std::string::npos, Wuarc("list fwd.ach", dir).output.find(" docs/sub/x.txt\n"));
  const Case slashed[] = {
      {"docs/readme.txt", "docs/|docs/readme.txt", "1 entry"},
      {"./docs/readme.txt", "docs/|docs/readme.txt", "1 entry"},
      {"docs/sub/x.txt docs/readme.txt", "docs/|docs/readme.txt|docs/sub/|docs/sub/x.txt", "0 entries"},
      {"'docs/*'", "docs/|docs/readme.txt|docs/sub/|docs/sub/x.txt", "0 entries"},
      {"'docs/sub/*'", "docs/|docs/sub/|docs/sub/x.txt", "1 entry"},
      {"readme.txt", "docs/|docs/readme.txt", "1 entry"},
      {"docs/typo.txt docs/readme.txt", nullptr, nullptr, "docs/typo.txt"},
  };
  for (const Case& c : slashed) check("fwd.ach", c);
  // Names stored both ways in one archive: an exact name picks the entry
  // whose whole name it is in its case, whichever way it was stored, and a
  // pattern takes the entries of both.
  // The text as given is tried last, so that no entry is taken twice
  // ("./a*" is "a*", whose file-name part "ab.txt" of "./ab.txt" matches).
  PutFile(P("docs/README.TXT"), "R");
  MakeDir("dot");
  PutFile(P("dot/b.txt"), "b");
  PutFile(P("zzab.txt"), "z");
  ASSERT_NO_FATAL_FAILURE(stored("mix.ach", "docs/README.TXT docs/readme.txt dot/b.txt zzab.txt",
                                 {{"docs\\readme.txt", "docs/readme.txt"},
                                  {"dot\\b.txt", "./d/b.txt"},
                                  {"zzab.txt", "./ab.txt"}}));
  const Case mixed[] = {
      {"docs/readme.txt", "docs/|docs/readme.txt", "docs\\README.TXT"},
      {"DOCS/README.TXT", "docs/|docs/README.TXT", "docs/readme.txt"},
      {"'docs/*'", "docs/|docs/README.TXT|docs/readme.txt", "2 entries"},
      {"./d/b.txt", "d/|d/b.txt", "3 entries"},
      {"'./a*'", "ab.txt", "3 entries"},
      {"'./d/*'", "d/|d/b.txt", "3 entries"},
  };
  for (const Case& c : mixed) check("mix.ach", c);
  ToolRun once = Wuarc("extract mix.ach -d once './a*'", dir);  // no file asked about twice
  EXPECT_EQ(0, once.status) << once.output;
  EXPECT_EQ("ab.txt", TreeOf(P("once")));
  // One name stored both ways: each is found by the name the listing shows.
  MakeDir("dup");
  MakeDir("dvp");
  PutFile(P("dup/a.txt"), "back");
  PutFile(P("dvp/a.txt"), "fwd");
  ASSERT_NO_FATAL_FAILURE(stored("dup.ach", "dup/a.txt dvp/a.txt", {{"dvp\\a.txt", "dup/a.txt"}}));
  const std::string dup = GetFile(P("dup.ach"));
  for (const auto& [name, bytes, other] : {std::tuple<std::string, std::string, std::string>{
                                               "dup/a.txt", "fwd", " dup\\a.txt\n"},
                                           {"'dup\\a.txt'", "back", " dup/a.txt\n"}}) {
    SCOPED_TRACE(name);
    const std::string out = "out" + std::to_string(++n);
    ASSERT_EQ(0, Wuarc("extract dup.ach -d " + out + " " + name, dir).status);
    EXPECT_EQ(bytes, GetFile(P(out + "/dup/a.txt")));
    ASSERT_EQ(0, Wuarc("delete dup.ach " + name, dir).status);
    const std::string listed = Wuarc("list dup.ach", dir).output;
    EXPECT_NE(std::string::npos, listed.find(other)) << listed;
    EXPECT_NE(std::string::npos, listed.find("1 entry")) << listed;
    PutFile(P("dup.ach"), dup);
  }
  // A leading '/' is dropped as create drops it, with its notice.
  ToolRun r = Wuarc("create abs.ach " + P("top.txt"), dir);
  ASSERT_EQ(0, r.status) << r.output;
  r = Wuarc("extract abs.ach -d abs " + P("top.txt"), dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("removing the leading '/'")) << r.output;
  EXPECT_EQ("t", GetFile(P("abs") + P("top.txt")));
  r = Wuarc("delete abs.ach " + P("top.txt"), dir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, Wuarc("list abs.ach", dir).output.find("0 entries"));
}

// A folder that cannot be listed (no right to read it, or to enter it) is
// not stored as an empty one, its contents lost without a word: met in a
// tree, given by name or holding a pattern's files, it fails create, add
// and package as a file that cannot be read does, naming the folder, with
// every file as it was. An empty folder that can be read stays an entry.
TEST_F(WuarcToolTest, AFolderThatCannotBeListedFailsTheCommand) {
  for (const char* folder : {"t", "t/empty", "t/locked", "u", "u/unentered"}) MakeDir(folder);
  PutFile(P("t/a.txt"), "a");
  PutFile(P("t/locked/f.txt"), "f");
  PutFile(P("u/unentered/g.txt"), "g");
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("create old.ach t/a.txt", dir).status);
  const std::string old = GetFile(P("old.ach"));
  const std::string wuarc = wutest::ReachableProgram(WUARC_PROGRAM);
  ASSERT_FALSE(wuarc.empty());
  const struct {
    const char* command;
    const char* folder;  // the folder named
  } cases[] = {
      {"create x.ach t", "t/locked"},
      {"create x.ach t/locked", "t/locked"},
      {"create x.ach 't/locked/*.txt'", "t/locked"},
      {"add old.ach t", "t/locked"},
      {"package p.run --stub stub.bin t", "t/locked"},
      {"create x.ach u", "u/unentered"},
      {"create x.ach 'u/unentered/*.txt'", "u/unentered"},
  };
  // Modes bind for a user who is not root (the one who runs the tests,
  // for whom the folders are their own, or "nobody").
  ASSERT_EQ(0, chmod(P("t/locked").c_str(), 0));
  ASSERT_EQ(0, chmod(P("u/unentered").c_str(), 0444));
  // The number of cases that went wrong, each told on standard error.
  int failed = wutest::RunAsNonRoot(
      [&] {
        int wrong = 0;
        for (const auto& c : cases) {
          ToolRun r = Wuarc(c.command, dir, wuarc);
          if (r.status != 1 || r.output.find(P(c.folder) + "\n") == std::string::npos ||
              Names(dir) != "old.ach stub.bin t u" || GetFile(P("old.ach")) != old) {
            fprintf(stderr, "%s: status %d\n%s", c.command, r.status, r.output.c_str());
            ++wrong;
          }
          unlink(P("x.ach").c_str());  // one written wrongly would fail the later cases
        }
        ToolRun r = Wuarc("create e.ach t/empty", dir, wuarc);
        if (r.status != 0 ||
            Wuarc("list e.ach", dir, wuarc).output.find(" t\\empty\\\n") == std::string::npos) {
          fprintf(stderr, "an empty folder\n%s", r.output.c_str());
          ++wrong;
        }
        return wrong;
      },
      dir);
  ASSERT_EQ(0, chmod(P("t/locked").c_str(), 0755));
  ASSERT_EQ(0, chmod(P("u/unentered").c_str(), 0755));
  EXPECT_EQ(0, failed);
}

// A mount whose file system no longer answers (a share whose server has
// gone, another user's private mount, which root may not look at either)
// in a folder that can be searched is left out of it: what else matches a
// pattern or lies in the folder is stored.
TEST_F(WuarcToolTest, AMountThatNoLongerAnswersIsLeftOutOfItsFolder) {
  MakeDir("home");
  MakeDir("home/share");
  MakeDir("home/desk");
  PutFile(P("home/a.txt"), "a");
  PutFile(P("home/b.txt"), "b");
  const int wrong = wutest::RunWithStaleMounts(
      {{P("home/share"), 0}, {P("home/desk"), 65534}}, [&] {
        int wrong = 0;
        const struct {
          const char* command;
          const char* entries;
        } cases[] = {{"create x.ach 'home/*.txt'", "2 entries"},
                     {"create x.ach 'home/*.*'", "2 entries"},
                     {"create x.ach home", "3 entries"}};
        for (const auto& c : cases) {
          ToolRun r = Wuarc(c.command, dir);
          ToolRun listed = Wuarc("list x.ach", dir);
          if (r.status != 0 || listed.output.find(c.entries) == std::string::npos) {
            fprintf(stderr, "%s: status %d\n%s%s", c.command, r.status, r.output.c_str(),
                    listed.output.c_str());
            ++wrong;
          }
        }
        return wrong;
      });
  if (wrong == wutest::kNoStaleMounts) GTEST_SKIP() << "no FUSE mounts here (root and /dev/fuse)";
  EXPECT_EQ(0, wrong);
}

// Such a mount met in a tree, however deep, or matched by a pattern is
// named by its whole path as not stored, and the rest is stored with status
// 0; a pattern whose only match it is matched nothing, so that a command
// with nothing else to store fails and writes nothing.
TEST_F(WuarcToolTest, AMountThatNoLongerAnswersIsNamedByItsWholePath) {
  MakeDir("proj");
  MakeDir("proj/share");
  MakeDir("proj/desk");
  MakeDir("proj/sub");
  MakeDir("proj/sub/old.txt");
  PutFile(P("proj/a.txt"), "a");
  PutFile(P("proj/sub/b.log"), "b");
  PutFile(P("stub.bin"), Noise(4096, 5));
  const std::vector<std::string> all = {P("proj/desk"), P("proj/share"), P("proj/sub/old.txt")};
  const int wrong = wutest::RunWithStaleMounts(
      {{P("proj/share"), 0}, {P("proj/desk"), 65534}, {P("proj/sub/old.txt"), 0}}, [&] {
        int wrong = 0;
        const struct {
          const char* command;
          const char* in;
          const char* output;
          const char* entries;  // none: nothing to store, nothing written
          bool all;  // all three named, else only the one in proj/sub
        } cases[] = {{"create x.ach proj", "", "x.ach", "4 entries", true},
                     {"create x.ach 'proj/*.*'", "", "x.ach", "3 entries", true},
                     {"package x.run --stub stub.bin proj", "", "x.run", "4 entries", true},
                     {"create ../../x.ach '*.txt'", "proj/sub", "x.ach", nullptr, false}};
        for (const auto& c : cases) {
          ToolRun r = Wuarc(c.command, *c.in ? P(c.in) : dir);
          ToolRun listed = Wuarc(std::string("list ") + c.output, dir);
          bool named = true;
          for (const std::string& mount : all) {
            const bool told = r.output.find("wuarc: " + mount + " cannot be read: not stored\n") !=
                              std::string::npos;
            named = named && told == (c.all || mount == all[2]);
          }
          const bool stored =
              c.entries ? r.status == 0 && r.output.find("no file matches") == std::string::npos &&
                              listed.output.find(c.entries) != std::string::npos
                        : r.status == 1 &&
                              r.output.find("wuarc: nothing to store\n") != std::string::npos &&
                              !Exists(P(c.output));
          if (!named || !stored) {
            fprintf(stderr, "%s: status %d\n%s%s", c.command, r.status, r.output.c_str(),
                    listed.output.c_str());
            ++wrong;
          }
          unlink(P(c.output).c_str());
        }
        return wrong;
      });
  if (wrong == wutest::kNoStaleMounts) GTEST_SKIP() << "no FUSE mounts here (root and /dev/fuse)";
  EXPECT_EQ(0, wrong);
}

// A fifo, a socket or (for root) a device at the name of a command's output,
// also through a link, is never replaced by a regular file ("wuarc create
// /dev/null x" run as root): every command that replaces a file is refused
// with a message that names it, and nothing changes. A fifo is not waited
// on for a writer either. Nor is one read as an archive, a volume file or
// a stub: every command that reads one refuses it at once, and so is an
// empty stub or one fed by a pipe (a package without a program in front).
TEST_F(WuarcToolTest, AnOutputThatIsADeviceOrPipeIsNeverReplaced) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  PutFile(P("empty.bin"), "");
  PutFile(P("r.bin"), Noise(20000, 3));
  ASSERT_EQ(0, Wuarc("create a.ach a.txt", dir).status);
  ASSERT_EQ(0, Wuarc("package p.run --stub stub.bin a.txt", dir).status);
  ASSERT_EQ(0, Wuarc("create v.ach --store r.bin a.txt", dir).status);
  ASSERT_EQ(0, Wuarc("split v.ach 8k", dir).status);  // v2.ach and v3.ach
  std::vector<std::string> outputs = {"fifo", "link"};
  ASSERT_EQ(0, mkfifo(P("fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink(P("fifo").c_str(), P("link").c_str()));
  // A socket file, where its full name fits a socket address.
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = P("socket");
  if (socketPath.size() < sizeof address.sun_path) {
    socketPath.copy(address.sun_path, socketPath.size());
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    const int bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(s);
    ASSERT_EQ(0, bound);
    outputs.push_back("socket");
  }
  if (geteuid() == 0) {  // a device can be made by root only
    ASSERT_EQ(0, mknod(P("null").c_str(), S_IFCHR | 0666, makedev(1, 3)));
    outputs.push_back("null");
  }
  MakeDir("parts");
  const std::string wuarc = std::string("timeout -s KILL 60 ") + WUARC_PROGRAM;
  for (const std::string& name : outputs) {
    const std::string commands[] = {
        "create " + name + " a.txt",
        "add " + name + " a.txt",
        "delete " + name + " a.txt",
        "split " + name + " 1k",
        "merge " + name,
        "package " + name + " --stub stub.bin a.txt",
        "package " + name + " --stub stub.bin a.ach",
        // Read as an archive or a stub.
        "list " + name,
        "test " + name,
        "comment " + name,
        "extract " + name + " -d out",
        "unpackage " + name + " out",
        "package q.run --stub " + name + " a.txt",
    };
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      const std::string before = Snapshot(dir);
      ToolRun r = Wuarc(command, dir, wuarc);
      EXPECT_EQ(1, r.status) << r.output;
      EXPECT_NE(std::string::npos, r.output.find(P(name) + "\n")) << r.output;
      EXPECT_EQ(before, Snapshot(dir));
    }
    // The stub and the archive that unpackage writes.
    for (const char* part : {"parts/Seastub.exe", "parts/p.ach"}) {
      SCOPED_TRACE(std::string(part) + " is a " + name);
      ASSERT_EQ(0, rename(P(name).c_str(), P(part).c_str()));
      const std::string before = Snapshot(dir);
      ToolRun r = Wuarc("unpackage p.run parts --overwrite", dir, wuarc);
      EXPECT_EQ(1, r.status) << r.output;
      EXPECT_NE(std::string::npos, r.output.find(std::string(part) + "\n")) << r.output;
      EXPECT_EQ(before, Snapshot(dir));
      ASSERT_EQ(0, rename(P(part).c_str(), P(name).c_str()));
    }
    // A volume file that a command reads.
    ASSERT_EQ(0, rename(P("v2.ach").c_str(), P("v2.kept").c_str()));
    ASSERT_EQ(0, rename(P(name).c_str(), P("v2.ach").c_str()));
    for (const char* command : {"test v.ach", "extract v.ach -d out", "merge v.ach"}) {
      SCOPED_TRACE(std::string(command) + " with a " + name + " as volume 2");
      const std::string before = Snapshot(dir);
      ToolRun r = Wuarc(command, dir, wuarc);
      EXPECT_EQ(1, r.status) << r.output;
      EXPECT_NE(std::string::npos, r.output.find(P("v2.ach") + "\n")) << r.output;
      EXPECT_EQ(before, Snapshot(dir));
    }
    ASSERT_EQ(0, rename(P("v2.ach").c_str(), P(name).c_str()));
    ASSERT_EQ(0, rename(P("v2.kept").c_str(), P("v2.ach").c_str()));
  }
  // An empty stub, and one that a pipe gives.
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped);
    const std::string before = Snapshot(dir);
    const std::string stub = piped ? "/dev/stdin" : P("empty.bin");
    ToolRun r = Wuarc("package q.run --stub " + stub + " a.txt", dir, wuarc, piped);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(stub + "\n")) << r.output;
    EXPECT_EQ(before, Snapshot(dir));
  }
  struct stat st;
  EXPECT_TRUE(lstat(P("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(lstat(P("link").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// A name after -C DIR that does not start with '/' is DIR's, also one
// that starts like a drive: such a name would make an entry that starts
// with a drive and is refused as "c:notes.txt" at the top is, with
// nothing written; drive C (mapped here to a folder of the test's) is not
// read. "9:15 meeting.txt" is DIR's file.
TEST_F(WuarcToolTest, ANameAfterCIsReadFromThatFolderOnly) {
  for (const char* folder : {"pay", "pay/c:etc", "drive", "drive/etc"}) MakeDir(folder);
  PutFile(P("pay/c:etc/hostname"), "pay's host");
  PutFile(P("pay/c:notes.txt"), "pay's notes");
  PutFile(P("pay/9:15 meeting.txt"), "pay's meeting");
  PutFile(P("drive/etc/hostname"), "the drive's host");
  PutFile(P("drive/notes.txt"), "the drive's notes");
  PutFile(P("stub.bin"), Noise(4096, 5));
  const std::string map = wutest::StateRoot() + "/folders";
  ASSERT_TRUE(mkdir(map.c_str(), 0755) == 0 || errno == EEXIST);
  PutFile(map + "/drives", "C=" + P("drive") + "\n");
  ASSERT_EQ(0, Wuarc("create base.ach stub.bin", dir).status);
  const std::string before = Snapshot(dir);
  for (const char* command :
       {"create x.ach -C pay c:notes.txt", "create x.ach -C pay c:etc/hostname",
        "add base.ach -C pay c:notes.txt", "package x.run --stub stub.bin -C pay c:notes.txt"}) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(1, r.status) << command << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find("invalid argument")) << command << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find(P("pay/c:"))) << command << "\n" << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("removing the leading")) << r.output;
    EXPECT_EQ(before, Snapshot(dir)) << command;
  }
  ToolRun r = Wuarc("create m.ach -C pay '9:15 meeting.txt'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, Wuarc("extract m.ach -d out", dir).status);
  EXPECT_EQ("pay's meeting", GetFile(P("out/9:15 meeting.txt")));
  // A name that starts with '\' is DIR's too.
  MakeDir("pay/etc");
  PutFile(P("pay/etc/hostname"), "pay's etc host");
  r = Wuarc("create e.ach -C pay '\\etc\\hostname'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("removing the leading")) << r.output;
  ASSERT_EQ(0, Wuarc("extract e.ach -d eout", dir).status);
  EXPECT_EQ("pay's etc host", GetFile(P("eout/etc/hostname")));
  // Below the root folder a name is read from there ("//" would be a
  // network share's root).
  r = Wuarc("create s.ach -C / '" + P("pay/9:15 meeting.txt").substr(1) + "'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, Wuarc("extract s.ach -d sout", dir).status);
  EXPECT_EQ("pay's meeting", GetFile(P("sout") + P("pay/9:15 meeting.txt")));
}

// A second hard link of the archive or package (a snapshot made with
// "cp -al", a kept earlier release) is a file of the user's: the rewrite
// puts a new file at the archive's name and the other name keeps the old
// bytes, so it is stored. The archive itself, also through a symbolic
// link, is left out and named.
TEST_F(WuarcToolTest, AHardLinkOfTheArchiveIsStoredAndTheArchiveIsNamed) {
  for (const char* folder : {"proj", "proj/docs", "snap", "snap/monday", "snap/tuesday", "rel"})
    MakeDir(folder);
  PutFile(P("proj/docs/a.txt"), Text(2000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("create proj/data.ach proj/docs", dir).status);
  const std::string monday = GetFile(P("proj/data.ach"));
  ASSERT_EQ(0, link(P("proj/data.ach").c_str(), P("snap/monday/data.ach").c_str()));
  ASSERT_EQ(0, symlink("data.ach", P("proj/latest.ach").c_str()));
  ToolRun r = Wuarc("create proj/data.ach proj snap", dir);
  ASSERT_EQ(0, r.status) << r.output;
  for (const char* name : {"proj/data.ach", "proj/latest.ach"})
    EXPECT_NE(std::string::npos, r.output.find(P(name) + " is this command's output")) << r.output;
  ASSERT_EQ(0, link(P("proj/data.ach").c_str(), P("snap/tuesday/data.ach").c_str()));
  const std::string tuesday = GetFile(P("proj/data.ach"));
  r = Wuarc("add proj/data.ach snap", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("output")) << r.output;
  ASSERT_EQ(0, Wuarc("extract proj/data.ach -d out", dir).status);
  EXPECT_EQ(monday, GetFile(P("out/snap/monday/data.ach")));
  EXPECT_EQ(tuesday, GetFile(P("out/snap/tuesday/data.ach")));
  EXPECT_FALSE(Exists(P("out/proj/data.ach")));
  EXPECT_FALSE(Exists(P("out/proj/latest.ach")));

  // A package whose sources hold a hard link of the earlier package.
  ASSERT_EQ(0, Wuarc("package out/p.run --stub stub.bin -C proj docs", dir).status);
  ASSERT_EQ(0, link(P("out/p.run").c_str(), P("rel/previous.run").c_str()));
  const std::string previous = GetFile(P("out/p.run"));
  r = Wuarc("package out/p.run --stub stub.bin -C rel '*.*'", dir);
  ASSERT_EQ(0, r.status) << r.output;
  ASSERT_EQ(0, Wuarc("extract out/p.run -d installed", dir).status);
  EXPECT_EQ(previous, GetFile(P("installed/previous.run")));
}

// The archive's folder reached through another mount of it (a bind mount)
// is the archive's folder: the archive and its work copy there are left
// out, the archive named, as through a link.
TEST_F(WuarcToolTest, TheArchiveReachedThroughAnotherMountIsLeftOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  MakeDir("proj");
  MakeDir("mnt");
  PutFile(P("proj/a.txt"), Text(100));
  ASSERT_EQ(0, Wuarc("create proj/data.ach proj/a.txt", dir).status);
  constexpr int kNoMount = 100;
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A mount of this child's own, gone with it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(P("proj").c_str(), P("mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(kNoMount);
    const std::string named = P("mnt/data.ach") + " is this command's output";
    int failed = 0;
    ToolRun r = Wuarc("create proj/data.ach mnt", dir);
    if (r.status != 0 || r.output.find(named) == std::string::npos) failed |= 1;
    // Given alone, the archive is nothing to store: it stays as it was.
    r = Wuarc("add proj/data.ach mnt/data.ach", dir);
    if (r.status != 1 || r.output.find(named) == std::string::npos ||
        r.output.find("wuarc: nothing to store\n") == std::string::npos)
      failed |= 2;
    r = Wuarc("list proj/data.ach", dir);
    if (r.output.find("mnt\\a.txt") == std::string::npos ||
        r.output.find("data.ach") != std::string::npos)
      failed |= 4;
    if (failed) fprintf(stderr, "%s", r.output.c_str());
    _exit(failed);
  }
  int status = WaitForChild(pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no mount here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ("a.txt data.ach", Names(P("proj")));
}

// The package being made again, reached through a folder link, is its own
// also under another name that leads to it ("latest.run"): its volumes are
// replaced. A damaged volume count in the source stops a package at the
// first missing volume, without walking the count (the child's peak memory
// stays small).
TEST_F(WuarcToolTest, APackagesOwnNamesAndADamagedVolumeCount) {
  PutFile(P("a.bin"), Noise(5000, 1));
  PutFile(P("stub.bin"), Noise(4096, 5));
  for (const char* folder : {"src", "real", "real/out"}) MakeDir(folder);
  ASSERT_EQ(0, symlink(P("real").c_str(), P("proj").c_str()));
  for (const char* command : {"create src/data.ach --store a.bin", "split src/data.ach 1k",
                              "package real/out/p.run --stub stub.bin src/data.ach"})
    ASSERT_EQ(0, Wuarc(command, dir).status) << command;
  ASSERT_EQ(0, symlink(P("real/out/p.run").c_str(), P("real/out/latest.run").c_str()));
  for (const char* command : {"merge src/data.ach", "split src/data.ach 2k",
                              "package proj/out/p.run --stub stub.bin src/data.ach"}) {
    ToolRun r = Wuarc(command, dir);
    EXPECT_EQ(0, r.status) << command << "\n" << r.output;
  }
  EXPECT_EQ(0, Wuarc("test real/out/latest.run", dir).status);

  ASSERT_EQ(0, Wuarc("create c.ach a.bin", dir).status);
  std::string bytes = GetFile(P("c.ach"));
  const size_t end = bytes.rfind(std::string("UM\x05\x0c", 4));
  ASSERT_NE(std::string::npos, end);
  const unsigned count = 3000000;  // volumes
  for (int i = 0; i < 4; ++i) bytes[end + 4 + i] = static_cast<char>(count >> (8 * i));
  PutFile(P("c.ach"), bytes);
  MakeDir("o");
  // The peak memory of a run, as the system counts it for the child (the
  // test program's own pages before the tool starts included), and how it
  // ended.
  auto peak = [&](const std::vector<std::string>& arguments, int* status) {
    pid_t pid = StartWuarc(dir, arguments);
    struct rusage used {};
    *status = -1;
    if (pid <= 0) return 0L;
    for (int i = 0; i < 3000 && wait4(pid, status, WNOHANG, &used) == 0; ++i) usleep(10000);
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      wait4(pid, status, 0, &used);
    }
    return used.ru_maxrss;
  };
  int status = -1;
  const long base = peak({"--help"}, &status);
  const long used = peak({"package", "o/p.run", "--stub", "stub.bin", "c.ach"}, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_LT(used - base, 256L * 1024) << "KiB at the peak, above its help's " << base;
  EXPECT_EQ("", Names(P("o")));
}

// An unpackage refused for one of its files (it exists, and nobody may be
// asked) writes neither: the other file stays as it was too.
TEST_F(WuarcToolTest, AnUnpackageRefusedForOneFileWritesNeither) {
  PutFile(P("a.txt"), Text(3000));
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("package p.run --stub stub.bin a.txt", dir).status);
  MakeDir("parts");
  for (const char* existing : {"Seastub.exe", "p.ach"}) {
    SCOPED_TRACE(existing);
    PutFile(P(std::string("parts/") + existing), "mine");
    ToolRun r = Wuarc("unpackage p.run parts", dir);
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("exists (use --overwrite")) << r.output;
    EXPECT_EQ(existing, Names(P("parts")));
    EXPECT_EQ("mine", GetFile(P(std::string("parts/") + existing)));
    ASSERT_EQ(0, unlink(P(std::string("parts/") + existing).c_str()));
  }
}

// A standard stream closed when the tool starts ("2>&-", "<&-") is never
// taken by a file the tool opens: the notices for standard error do not go
// into the archive or package being written (which would then fail its
// CRC check), and /dev/stdin names no work copy: it fails the command as a
// device given by name does.
TEST_F(WuarcToolTest, AClosedStandardStreamIsNeverAFileOfTheTools) {
  MakeDir("d");
  PutFile(P("d/a.txt"), Text(3000));
  ASSERT_EQ(0, mkfifo(P("d/pipe").c_str(), 0600));  // a notice whenever d is stored
  PutFile(P("stub.bin"), Noise(4096, 5));
  ASSERT_EQ(0, Wuarc("create all.ach d", dir).status);
  const struct {
    const char* closed;   // the redirections that close streams
    const char* command;
    int status;
    const char* written;  // the archive or package it writes, or none
  } cases[] = {
      {"2>&-", "create all.ach d all.ach", 0, "all.ach"},
      {"2>&-", "package p.run --stub stub.bin d", 0, "p.run"},
      {"<&-", "create s.ach d/a.txt /dev/stdin", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.closed);
    const std::string closing = std::string("timeout -s KILL 60 sh -c 'exec \"$0\" \"$@\" ") +
                                c.closed + "' " + WUARC_PROGRAM;
    ToolRun r = Wuarc(c.command, dir, closing);
    EXPECT_EQ(c.status, r.status) << r.output;
    if (!c.written) continue;
    r = Wuarc(std::string("test ") + c.written, dir);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("2 entries OK")) << r.output;
  }
  EXPECT_EQ("all.ach d p.run stub.bin", Names(dir));
}

// Output to a pipe whose reader is gone ("| head -1") does not end the
// tool by SIGPIPE halfway: the command does its work, which stands, leaves
// nothing of its own behind (no work copy, no scratch folder) and ends
// with status 1.
TEST_F(WuarcToolTest, APipeThatClosesFailsTheCommandAfterItsWork) {
  MakeDir("d");
  PutFile(P("d/a.txt"), Text(3000));
  ASSERT_EQ(0, mkfifo(P("d/pipe").c_str(), 0600));  // a notice on standard error
  PutFile(P("stub.bin"), Noise(4096, 5));
  const struct {
    std::vector<std::string> words;
    const char* names;  // what is in the folder afterwards
  } cases[] = {
      {{"create", "b.ach", "d"}, "b.ach d stub.bin"},
      {{"list", "b.ach"}, "b.ach d stub.bin"},
      {{"package", "p.run", "--stub", "stub.bin", "d"}, "b.ach d p.run stub.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    int gone[2];
    ASSERT_EQ(0, pipe(gone));
    close(gone[0]);  // nobody reads
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      freopen("/dev/null", "r", stdin);
      dup2(gone[1], 1);
      dup2(gone[1], 2);
      sfxtest::SetStopSignals();
      signal(SIGPIPE, SIG_DFL);
      std::vector<char*> argv = {const_cast<char*>(WUARC_PROGRAM)};
      for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(WUARC_PROGRAM, argv.data());
      _exit(127);
    }
    close(gone[1]);
    int status = WaitForChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(c.names, Names(dir));
  }
  for (const char* written : {"b.ach", "p.run"}) {
    ToolRun r = Wuarc(std::string("test ") + written, dir);
    EXPECT_NE(std::string::npos, r.output.find("2 entries OK")) << r.output;
  }
}

// What the tool wrote on a pseudo-terminal that is its standard input,
// output and error, run in `folder` with the words of `arguments`;
// `answer` is typed at each question. Its raw exit status in *status
// (-1 when it had to be killed after 30 s).
std::string WuarcOnATerminal(const std::string& folder, const std::vector<std::string>& arguments,
                             const std::string& answer, int* status) {
  *status = -1;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    if (chdir(folder.c_str()) != 0) _exit(127);
    sfxtest::SetStopSignals();
    std::vector<char*> argv = {const_cast<char*>(WUARC_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(WUARC_PROGRAM, argv.data());
    _exit(127);
  }
  close(slave);
  std::string output;
  size_t asked = 0;  // the output up to the last question answered
  // Until the tool's side of the terminal closes (it ended), or 30 s.
  for (int i = 0; i < 600; ++i) {
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
    size_t question = output.find("Replace?", asked);
    if (question != std::string::npos && output.find(": ", question) != std::string::npos) {
      EXPECT_EQ(static_cast<ssize_t>(answer.size()), write(master, answer.data(), answer.size()));
      asked = question + 1;
    }
  }
  *status = WaitForChild(pid);
  close(master);
  return output;
}

// Names and comments that an archive or a folder holds never drive the
// terminal: their control characters (C0 with line breaks and tabs, DEL,
// C1, a byte 0x80..0x9F outside UTF-8) show as "\x{HH}" for each byte, in
// a listing, the comment, the notices and errors, the progress line and
// the question of a file that exists, on a terminal and in a pipe alike.
// A Latin-1 name shows its bytes as before; a backslash shows as itself,
// doubled only where it would read as the start of an escape.
TEST_F(WuarcToolTest, ControlCharactersOfNamesAndCommentsShowAsEscapes) {
  const struct {
    const char* name;   // a file of the folder "proj"
    const char* shown;  // its entry, as shown
  } names[] = {
      {"a\x1b]0;TITLE\x07" "b.txt", "proj\\a\\x{1b}]0;TITLE\\x{07}b.txt"},  // sets the title
      {"c\x1b[2Jd.txt", "proj\\c\\x{1b}[2Jd.txt"},              // clears the screen
      {"e\x9b" "2Jf.txt", "proj\\e\\x{9b}2Jf.txt"},             // the 8-bit CSI, a byte
      {"g\xc2\x9b" "2Jh.txt", "proj\\g\\x{c2}\\x{9b}2Jh.txt"},   // U+009B
      {"i\n\tj\x7f.txt", "proj\\i\\x{0a}\\x{09}j\\x{7f}.txt"},    // C0 and DEL
      {"caf\xe9.txt", "proj\\caf\xe9.txt"},                   // Latin-1, as before
      {"x64/f.txt", "proj\\x64\\f.txt"},                      // as before
      {"x{1b}\x07.txt", "proj\\\\x{1b}\\x{07}.txt"},            // '\' before "x{", doubled
  };
  const char* kRaw[] = {"\x1b]", "\x1b[2J", "\x07", "\x9b", "\x7f", "\t"};
  auto leaks = [&](const std::string& output) {
    for (const char* raw : kRaw)
      if (output.find(raw) != std::string::npos) return true;
    return false;
  };
  MakeDir("proj");
  MakeDir("proj/x64");
  for (const auto& n : names) PutFile(P(std::string("proj/") + n.name), "data");
  ASSERT_EQ(0, symlink("missing", P("proj/l\x1b[2J.lnk").c_str()));
  ToolRun r = Wuarc("create x.ach --comment 'note\x1b[2J\nsecond\tline' proj", dir);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(P("proj/l\\x{1b}[2J.lnk") + " is a link whose target")) << r.output;
  EXPECT_FALSE(leaks(r.output)) << r.output;

  r = Wuarc("list x.ach", dir);
  ASSERT_EQ(0, r.status) << r.output;
  for (const auto& n : names)
    EXPECT_NE(std::string::npos, r.output.find(std::string(" ") + n.shown + "\n")) << n.shown << "\n" << r.output;
  // A comment keeps its line breaks and tabs.
  EXPECT_NE(std::string::npos, r.output.find("Comment: note\\x{1b}[2J\nsecond\tline\n")) << r.output;
  r.output.erase(r.output.find("Comment: "));
  EXPECT_FALSE(leaks(r.output)) << r.output;
  EXPECT_EQ("note\\x{1b}[2J\nsecond\tline\n", Wuarc("comment x.ach", dir).output);

  // Without a terminal: a file that exists, and a name that matches none.
  ASSERT_EQ(0, Wuarc("extract x.ach -d out", dir).status);
  r = Wuarc("extract x.ach -d out", dir);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("a\\x{1b}]0;TITLE\\x{07}b.txt exists (use")) << r.output;
  r = Wuarc("extract x.ach 'z\x1b[2J\x9b'", dir);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("wuarc: no entry matches z\\x{1b}[2J\\x{9b}\n")) << r.output;
  EXPECT_FALSE(leaks(r.output)) << r.output;

  // An error that names an entry, and an entry replaced under another case.
  PutFile(P("c\x1b[2Jd.bin"), Noise(100000));
  ASSERT_EQ(0, Wuarc("create d.ach --store 'c\x1b[2Jd.bin'", dir).status);
  std::string bytes = GetFile(P("d.ach"));
  bytes[bytes.size() / 2] ^= 0x10;
  PutFile(P("d.ach"), bytes);
  r = Wuarc("test d.ach", dir);
  EXPECT_NE(std::string::npos, r.output.find("CRC mismatch: the data is damaged: c\\x{1b}[2Jd.bin\n")) << r.output;
  PutFile(P("C\x1b[2JD.bin"), "upper");
  r = Wuarc("add d.ach 'C\x1b[2JD.bin'", dir);
  EXPECT_NE(std::string::npos, r.output.find("alone replaces c\\x{1b}[2Jd.bin\n")) << r.output;
  EXPECT_FALSE(leaks(r.output)) << r.output;

  // On a terminal: the progress line (which shows the name asked for)
  // and the question.
  int status = 0;
  const std::string screen = WuarcOnATerminal(
      dir, {"extract", "x.ach", "-d", "out", std::string("proj\\") + names[0].name}, "y\n", &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  EXPECT_NE(std::string::npos, screen.find(std::string("%] ") + names[0].shown)) << screen;
  EXPECT_NE(std::string::npos, screen.find("a\\x{1b}]0;TITLE\\x{07}b.txt exists. Replace?")) << screen;
  EXPECT_FALSE(leaks(screen)) << screen;

  // A long name shows its end, cut between two characters: never the
  // second byte of a "Û" alone (0x9B, the 8-bit CSI).
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xc3\x9b";
  const std::string cut = WuarcOnATerminal(dir, {"extract", "x.ach", "-d", "out", wide + "12.txt"}, "", &status);
  const size_t dots = cut.find("%] ...");
  ASSERT_NE(std::string::npos, dots) << cut;
  EXPECT_EQ("\xc3\x9b", cut.substr(dots + 6, 2)) << cut;
}

// A name or a comment that holds no control character is shown as stored,
// backslashes and all: a comment read back and given to the next archive
// stays the same however often it is carried, and a name that holds "\x{"
// is listed as its entry is named.
TEST_F(WuarcToolTest, TextWithoutControlCharactersIsShownAsStored) {
  MakeDir("src");
  PutFile(P("src/x{1}.txt"), "x");
  const std::string wuarc = std::string("'") + WUARC_PROGRAM + "'";
  int n = 0;
  for (const std::string comment : {"Build from \\\\fileserver\\builds", "{\"home\": \"C:\\\\Users\"}"}) {
    SCOPED_TRACE(comment);
    auto name = [&](int copy) { return "c" + std::to_string(n) + "-" + std::to_string(copy) + ".ach"; };
    ++n;
    ASSERT_EQ(0, Wuarc("create " + name(1) + " --comment '" + comment + "' src", dir).status);
    for (int copy = 1; copy <= 3; ++copy) {
      ASSERT_EQ(0, Wuarc("create " + name(copy + 1) + " --comment \"$(" + wuarc + " comment " + name(copy) + ")\" src", dir)
                       .status);
      EXPECT_EQ(comment + "\n", Wuarc("comment " + name(copy + 1), dir).output);
    }
    ToolRun r = Wuarc("list " + name(4), dir);
    EXPECT_NE(std::string::npos, r.output.find(" src\\x{1}.txt\n")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("\nComment: " + comment + "\n")) << r.output;
  }
}

}  // namespace
}  // namespace archtest
