#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/error.h"
#include "platform/registry/profile.h"
#include "platform/shell/shell.h"
#include "tests/common/TestUtil.h"

namespace {

using wutest::U16;
using wutest::U8;

std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// A profile file in a fresh folder, named as the library names files.
struct TempProfile {
  explicit TempProfile(const std::string& bytes) {
    path = wutest::MakeTempDir("profile") + "/test.ini";
    wutest::WriteBytes(path, bytes);
    name = U16(path);
  }
  std::string path;
  std::u16string name;
};

std::u16string GetString(const char16_t* section, const char16_t* key, const TempProfile& f,
                         DWORD size = 256, DWORD* result = nullptr) {
  std::u16string buffer(size, u'#');
  DWORD n =
      GetPrivateProfileStringW(section, key, u"(default) ", buffer.data(), size, f.name.c_str());
  if (result) *result = n;
  return buffer.substr(0, n);
}

const char kSample[] =
    "; leading comment\r\n"
    "[Vorlundage]\r\n"
    "  Name = \"Caf\xC3\xA9 Player\"  \r\n"
    "Title='quoted'\r\n"
    "; Banner=commented out\r\n"
    "Empty=\r\n"
    "\r\n"
    "[other]\r\n"
    "k=v\r\n"
    "[VORLUNDAGE]\r\n"
    "Later=2\r\n";

// Bytes of a text in one of the encodings a profile may have (no mark).
std::string Bytes(const std::string& encoding, const std::u16string& text) {
  if (encoding == "utf16le") return Utf16Le(text).substr(2);
  if (encoding != "ansi") return U8(text);
  std::string out;  // code page 1252 agrees with Latin-1 for these texts
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

TEST(ProfileTest, EveryEncodingIsReadAndWrittenBackInItsOwn) {
  std::string latin1 = Bytes("ansi", U16(kSample));
  struct Case {
    const char* label;
    std::string bytes;      // the file
    const char16_t* title;  // a new value for Title
    std::string written;    // the encoding the file has afterwards
    std::string mark;       // its byte-order mark
  } cases[] = {
      {"utf8", kSample, u"\u03a9 new", "utf8", ""},
      {"utf8-bom", "\xEF\xBB\xBF" + std::string(kSample), u"\u03a9 new", "utf8", "\xEF\xBB\xBF"},
      {"utf16le", Utf16Le(U16(kSample)), u"\u03a9 new", "utf16le", "\xFF\xFE"},
      {"ansi", latin1, u"\u00e9t\u00e9", "ansi", ""},
      // An ANSI file that cannot hold the new text becomes UTF-8, losing nothing.
      {"ansi-to-utf8", latin1, u"\u03a9 new", "utf8", "\xEF\xBB\xBF"},
      // A file name that is not UTF-8 (its byte kept as U+DCE9) takes the
      // mark, so that the file is read back as UTF-8 and not as ANSI.
      {"utf8-name-not-utf8", kSample, u"caf\xDCE9.txt", "utf8", "\xEF\xBB\xBF"},
      {"ansi-name-not-utf8", latin1, u"caf\xDCE9.txt", "utf8", "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempProfile f(c.bytes);
    EXPECT_EQ(u"Caf\u00e9 Player", GetString(u"vorlundage", u"NAME", f));
    EXPECT_EQ(u"quoted", GetString(u"Vorlundage", u"Title", f));
    EXPECT_EQ(u"", GetString(u"Vorlundage", u"Empty", f));
    EXPECT_EQ(u"2", GetString(u"Vorlundage", u"Later", f));  // second part of the section
    EXPECT_EQ(u"(default)", GetString(u"Vorlundage", u"Banner", f));

    ASSERT_TRUE(WritePrivateProfileStringW(u"Vorlundage", u"Title", c.title, f.name.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Vorlundage", u"Added", u"1", f.name.c_str()));
    EXPECT_EQ(c.title, GetString(u"Vorlundage", u"title", f));
    EXPECT_EQ(u"1", GetString(u"Vorlundage", u"Added", f));
    EXPECT_EQ(u"Caf\u00e9 Player", GetString(u"Vorlundage", u"Name", f));
    // Untouched lines stay as they were; the new key joins the first part.
    std::string after = wutest::ReadBytes(f.path);
    EXPECT_EQ(0u, after.find(c.mark + Bytes(c.written, u"; leading comment\r\n")));
    const std::u16string lines[] = {u"  Name = \"Caf\u00e9 Player\"  \r\n",
                                    u"Title=" + std::u16string(c.title) + u"\r\n",
                                    u"Empty=\r\nAdded=1\r\n\r\n[other]"};
    for (const std::u16string& line : lines)
      EXPECT_NE(std::string::npos, after.find(Bytes(c.written, line))) << U8(line);
  }
}

TEST(ProfileTest, ListsOfSectionsAndKeysWithTheirTruncation) {
  TempProfile f(kSample);
  DWORD n;
  EXPECT_EQ(std::u16string(u"Vorlundage\0other\0", 17), GetString(nullptr, nullptr, f, 256, &n));
  EXPECT_EQ(17u, n);
  EXPECT_EQ(std::u16string(u"Name\0Title\0Empty\0Later\0", 23),
            GetString(u"vorlundage", nullptr, f));

  std::u16string buffer(12, u'#');
  n = GetPrivateProfileSectionNamesW(buffer.data(), 12, f.name.c_str());
  EXPECT_EQ(10u, n);  // size - 2: the list was cut
  EXPECT_EQ(std::u16string(u"Vorlundage\0\0", 12), buffer);

  n = GetPrivateProfileStringW(u"Vorlundage", u"Name", nullptr, buffer.data(), 5, f.name.c_str());
  EXPECT_EQ(4u, n);  // size - 1: the value was cut
  EXPECT_EQ(std::u16string(u"Caf\u00e9\0", 5), buffer.substr(0, 5));

  buffer.assign(64, u'#');
  n = GetPrivateProfileSectionW(u"other", buffer.data(), 64, f.name.c_str());
  EXPECT_EQ(std::u16string(u"k=v\0\0", 5), buffer.substr(0, n + 1));

  TempProfile none("");
  EXPECT_EQ(u"", GetString(nullptr, nullptr, none));
}

TEST(ProfileTest, IntegersParseLikeThePlatform) {
  TempProfile f(
      "[n]\nhex=0x1F\nneg=-5\nplus=+7\ntrail=12abc\nempty=\nword=abc\nquoted=\"42\"\nspaced=  9  "
      "\n");
  struct Case {
    const char16_t* key;
    UINT expected;
  } cases[] = {
      {u"hex", 31},     {u"neg", static_cast<UINT>(-5)},
      {u"plus", 7},     {u"trail", 12},
      {u"empty", 77},   {u"word", 0},
      {u"quoted", 42},  {u"spaced", 9},
      {u"missing", 77},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, GetPrivateProfileIntW(u"n", c.key, 77, f.name.c_str())) << U8(c.key);
  EXPECT_EQ(77u, GetPrivateProfileIntW(u"n", u"hex", 77, u"/no/such/file.ini"));
}

TEST(ProfileTest, DeletesKeysAndSectionsAndReplacesSections) {
  TempProfile f(kSample);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Vorlundage", u"later", nullptr, f.name.c_str()));
  EXPECT_EQ(u"(default)", GetString(u"Vorlundage", u"Later", f));
  ASSERT_TRUE(WritePrivateProfileStringW(u"OTHER", nullptr, nullptr, f.name.c_str()));
  EXPECT_EQ(std::u16string(u"Vorlundage\0", 11), GetString(nullptr, nullptr, f));
  EXPECT_EQ(std::string::npos, wutest::ReadBytes(f.path).find("k=v"));

  ASSERT_TRUE(WritePrivateProfileSectionW(u"Vorlundage", u"a=1\0b=2\0", f.name.c_str()));
  EXPECT_EQ(std::u16string(u"a\0b\0", 4), GetString(u"Vorlundage", nullptr, f));
  EXPECT_EQ(0u, wutest::ReadBytes(f.path).find("; leading comment\r\n[Vorlundage]\r\na=1\r\nb=2\r\n"));

  // A missing file is created by a write and not by a delete.
  std::string dir = wutest::MakeTempDir("profile");
  std::u16string fresh = U16(dir + "/fresh.ini");
  EXPECT_TRUE(WritePrivateProfileStringW(u"s", nullptr, nullptr, fresh.c_str()));
  EXPECT_NE(0, access((dir + "/fresh.ini").c_str(), F_OK));
  EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", fresh.c_str()));
  EXPECT_EQ("[s]\r\nk=v\r\n", wutest::ReadBytes(dir + "/fresh.ini"));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", U16(dir + "/no/dir.ini").c_str()));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST(ProfileTest, RefusedWritesLeaveTheFileUnchanged) {
  TempProfile f(kSample);
  ASSERT_EQ(0, chmod(f.path.c_str(), 0444));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"Vorlundage", u"Name", u"x", f.name.c_str()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(WritePrivateProfileStringW(u"other", nullptr, nullptr, f.name.c_str()));
  EXPECT_EQ(kSample, wutest::ReadBytes(f.path));
  chmod(f.path.c_str(), 0644);

  // Texts that would not read back as written (a line break would smuggle
  // in a section of its own).
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"Vorlundage", u"Name", u"x\r\n[Injected]\r\nk=v"},
      {u"Vorlundage", u"a=b", u"x"},
      {u"bad]name", u"k", u"x"},
      {u"Vorlundage", u"", u"x"},
      {nullptr, u"k", u"x"},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, f.name.c_str()));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
  EXPECT_FALSE(WritePrivateProfileSectionW(u"other", u"ok=1\0[Injected]\0", f.name.c_str()));
  EXPECT_EQ(kSample, wutest::ReadBytes(f.path));
}

TEST(ProfileTest, AWriteThatFailsPartWayLeavesTheFileAndKeepsItsMode) {
  TempProfile f(kSample);
  ASSERT_EQ(0, chmod(f.path.c_str(), 0600));
  const std::u16string big(4000, u'v');
  {
    wutest::FileSizeLimit limit(1000);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"Vorlundage", u"Name", big.c_str(), f.name.c_str()));
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  }
  EXPECT_EQ(kSample, wutest::ReadBytes(f.path));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Vorlundage", u"Name", u"x", f.name.c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(f.path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

// Writes to a name that leaves no room for a temporary suffix, and through
// a link that names a file not there yet: the link stays a link.
TEST(ProfileTest, WritesLongNamesAndThroughADanglingLink) {
  const std::string dir = wutest::MakeTempDir("profile");
  const std::string names[] = {dir + "/" + std::string(251, 'n') + ".ini", dir + "/12:30.ini",
                               dir + "/link.ini"};
  ASSERT_EQ(0, symlink("real.ini", names[2].c_str()));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", U16(name).c_str()));
    EXPECT_EQ("[s]\r\nk=v\r\n", wutest::ReadBytes(name));
  }
  struct stat st;
  ASSERT_EQ(0, lstat(names[2].c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("[s]\r\nk=v\r\n", wutest::ReadBytes(dir + "/real.ini"));
}

// Through a link in a shared folder (sticky and writable by all, as /tmp)
// a profile is written only when the link is the writer's own or the
// folder owner's: another user's link is refused with ERROR_ACCESS_DENIED,
// for root too, and nothing is written or created.
TEST(ProfileTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  const std::string dir = wutest::MakeTempDir("profile");
  ASSERT_EQ(0, chmod(dir.c_str(), 0711));
  const std::string home = dir + "/home", shared = dir + "/shared", open = dir + "/open";
  for (const std::string& folder : {home, shared, open}) ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  ASSERT_EQ(0, chmod(open.c_str(), 0777));
  const std::string notes = home + "/notes.ini";
  wutest::WriteBytes(notes, "[s]\r\nk=old\r\n");
  auto write = [](const std::string& name, const char16_t* value) {
    return WritePrivateProfileStringW(u"s", u"k", value, U16(name).c_str()) != FALSE;
  };
  if (geteuid() != 0) {
    ASSERT_EQ(0, symlink(notes.c_str(), (shared + "/mine.ini").c_str()));
    EXPECT_TRUE(write(shared + "/mine.ini", u"mine"));
    EXPECT_EQ("[s]\r\nk=mine\r\n", wutest::ReadBytes(notes));
    GTEST_SKIP() << "another user's link needs root to be made";
  }
  constexpr uid_t kA = 65533, kB = 65534;  // A plants links, B writes
  ASSERT_EQ(0, chown(home.c_str(), kB, kB));
  ASSERT_EQ(0, chown(notes.c_str(), kB, kB));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(notes, shared + "/a.ini", kA));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy("../home/new.ini", shared + "/dangling.ini", kA));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(notes, shared + "/b.ini", kB));
  ASSERT_TRUE(wutest::MakeLinkOwnedBy(notes, open + "/a.ini", kA));
  int failures = wutest::RunAsNonRoot([&] {
    int failed = 0;
    for (const char* refused : {"/a.ini", "/dangling.ini"})
      if (write(shared + refused, u"a") || GetLastError() != ERROR_ACCESS_DENIED) ++failed;
    if (wutest::ReadBytes(notes) != "[s]\r\nk=old\r\n") failed += 10;
    if (!write(shared + "/b.ini", u"b") || wutest::ReadBytes(notes) != "[s]\r\nk=b\r\n") failed += 20;
    if (!write(open + "/a.ini", u"open") || wutest::ReadBytes(notes) != "[s]\r\nk=open\r\n")
      failed += 40;
    return failed;
  });
  EXPECT_EQ(0, failures);
  EXPECT_FALSE(write(shared + "/b.ini", u"root"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ("[s]\r\nk=open\r\n", wutest::ReadBytes(notes));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"notes.ini"}, names) << "nothing made or left beside it";
}

// A fifo and a device (a link to /dev/zero; a node of its own when root)
// read at once as a file that cannot be read, as a missing one does: the
// default, empty lists, no value. A write to one is refused as to a
// read-only file, and it stays what it was.
TEST(ProfileTest, AFifoOrADeviceIsAFileThatCannotBeRead) {
  const std::string dir = wutest::MakeTempDir("profile");
  std::vector<std::string> names = {"fifo.ini", "zero.ini"};
  ASSERT_EQ(0, mkfifo((dir + "/fifo.ini").c_str(), 0600));
  ASSERT_EQ(0, symlink("/dev/zero", (dir + "/zero.ini").c_str()));
  if (geteuid() == 0) {
    ASSERT_EQ(0, mknod((dir + "/node.ini").c_str(), S_IFCHR | 0666, makedev(1, 5)));  // zero
    names.push_back("node.ini");
  }
  const int wrong = wutest::RunBounded([&] {
    int wrong = 0;
    for (const std::string& name : names) {
      const std::u16string file = U16(dir + "/" + name);
      WCHAR buffer[64];
      std::u16string value;
      SetLastError(0);
      DWORD n = GetPrivateProfileStringW(u"s", u"k", u"default", buffer, 64, file.c_str());
      bool read = std::u16string(buffer, n) == u"default" &&
                  GetLastError() == ERROR_FILE_NOT_FOUND &&
                  GetPrivateProfileSectionNamesW(buffer, 64, file.c_str()) == 0 &&
                  GetPrivateProfileSectionW(u"s", buffer, 64, file.c_str()) == 0 &&
                  GetPrivateProfileIntW(u"s", u"k", 7, file.c_str()) == 7 &&
                  !platform::ReadProfileValue(dir + "/" + name, u"s", u"k", &value);
      if (!read)
        fprintf(stderr, "%s: read (last error %u)\n", name.c_str(), unsigned(GetLastError()));
      wrong += !read;
      for (const char16_t* key : {u"k", static_cast<const char16_t*>(nullptr)}) {  // set, delete
        SetLastError(0);
        if (!WritePrivateProfileStringW(u"s", key, key, file.c_str()) &&
            GetLastError() == ERROR_ACCESS_DENIED)
          continue;
        fprintf(stderr, "%s: write (last error %u)\n", name.c_str(), unsigned(GetLastError()));
        ++wrong;
      }
    }
    return wrong;
  });
  EXPECT_EQ(0, wrong);
  struct stat st;
  EXPECT_TRUE(lstat((dir + "/fifo.ini").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(lstat((dir + "/zero.ini").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  if (geteuid() == 0) {
    EXPECT_TRUE(lstat((dir + "/node.ini").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
  }
}

TEST(ProfileTest, TheUserProfileIsPerUserAndBareNamesLiveInTheWindowsFolder) {
  ASSERT_TRUE(WriteProfileStringW(u"Debug", u"LogToScreenLines", u"7"));
  EXPECT_NE(std::string::npos,
            wutest::ReadBytes(platform::UserStateDir() + "/win.ini").find("LogToScreenLines=7"));
  EXPECT_EQ(7u, GetProfileIntW(u"debug", u"logtoscreenlines", 5));
  WCHAR buffer[16];
  EXPECT_EQ(4u, GetProfileStringW(u"Debug", u"LogToFilePath", u"COM1", buffer, 16));
  EXPECT_EQ(u"COM1", std::u16string(buffer));

  std::string windows = platform::SpecialFolderPath(CSIDL_WINDOWS, true);
  EXPECT_EQ(0u, windows.find(wutest::StateRoot()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"9", u"system.ini"));
  EXPECT_NE(std::string::npos, wutest::ReadBytes(windows + "/system.ini").find("k=9"));
  EXPECT_EQ(9u, GetPrivateProfileIntW(u"S", u"K", 5, u"SYSTEM.INI"));
}

}  // namespace

namespace {

// A held profile's reads and writes against the same calls on the file,
// one by one: random runs of writes (values, deletions, whole sections)
// and reads over random files (parts of a section apart, comments, keys
// without '=', names that differ in case alone, both line ends, a mark,
// the ANSI code page), with texts a file's encoding cannot hold among
// them. After each run the held file, committed, holds the bytes the calls
// left, and every read gave what the calls gave.
struct HeldRun {
  std::mt19937 random;
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  std::u16string Name() {
    static const char* const kNames[] = {"a", "A", "b", "Sec", "sec", " a", "a ", "x y", "\xc3\xa9t\xc3\xa9"};
    return wutest::U16(kNames[Pick(9)]);
  }
  std::u16string Value() {
    switch (int i = Pick(12)) {
      case 9: return u"\u03A9";                                      // no ANSI form
      case 10: return std::u16string(1, static_cast<char16_t>(0xD800));  // a lone surrogate
      case 11: return u"";
      default: {
        static const char* const kValues[] = {"1", "0x1f", "-5", "\"q\"", "'s'", " sp ", "x=y", "_._", "[v"};
        return wutest::U16(kValues[i]);
      }
    }
  }
  std::string File() {
    const std::string newline = Pick(3) ? "\r\n" : "\n";
    std::string out = Pick(8) == 0 ? "\xEF\xBB\xBF" : Pick(8) == 0 ? "; caf\xe9\n" : "";
    for (int i = Pick(14); i > 0; --i) {
      const std::string name = wutest::U8(Name());
      switch (Pick(6)) {
        case 0: out += "[" + name + "]"; break;
        case 1: out += "  [" + name + "  "; break;
        case 2: out += "; comment"; break;
        case 3: break;
        case 4: out += name; break;
        default: out += name + " = " + wutest::U8(Value()); break;
      }
      out += newline;
    }
    return out;
  }
};

TEST(ProfileTest, AHeldProfileReadsAndWritesAsTheCallsOneByOne) {
  const std::string folder = wutest::MakeTempDir("held");
  const std::string calls = folder + "/calls.ini", held = folder + "/held.ini";
  const std::u16string calls16 = U16(calls), held16 = U16(held);
  int compared = 0;
  for (unsigned seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    HeldRun run{std::mt19937(seed)};
    const std::string start = run.File();
    std::remove(calls.c_str());
    std::remove(held.c_str());
    if (run.Pick(6)) {
      wutest::WriteBytes(calls, start);
      wutest::WriteBytes(held, start);
    }
    std::unique_ptr<platform::HeldProfile> profile = platform::HeldProfile::Read(held16.c_str());
    if (!profile) {
      EXPECT_NE(start.find("caf\xe9"), std::string::npos) << "only a file in the ANSI code page is not held";
      continue;
    }
    for (int step = run.Pick(30); step > 0; --step) {
      const std::u16string s = run.Name(), k = run.Name(), v = run.Value();
      const WCHAR* key = run.Pick(5) ? k.c_str() : nullptr;
      const WCHAR* value = run.Pick(5) ? v.c_str() : nullptr;
      switch (run.Pick(4)) {
        case 0:
          EXPECT_EQ(profile->WriteString(s.c_str(), key, value),
                    WritePrivateProfileStringW(s.c_str(), key, value, calls16.c_str()));
          break;
        case 1: {
          std::u16string lines = k + u"=" + v + u'\0' + u"; note" + u'\0' + u'\0';
          const WCHAR* body = run.Pick(5) ? lines.c_str() : nullptr;
          EXPECT_EQ(profile->WriteSection(s.c_str(), body), WritePrivateProfileSectionW(s.c_str(), body, calls16.c_str()));
          break;
        }
        case 2: {
          const WCHAR* section = run.Pick(5) ? s.c_str() : nullptr;
          const DWORD size = 1 + static_cast<DWORD>(run.Pick(40));
          std::vector<WCHAR> a(size + 1, u'#'), b(size + 1, u'#');
          EXPECT_EQ(profile->GetString(section, key, u"def ", a.data(), size),
                    GetPrivateProfileStringW(section, key, u"def ", b.data(), size, calls16.c_str()));
          EXPECT_EQ(a, b);
          break;
        }
        default:
          EXPECT_EQ(profile->GetInt(s.c_str(), k.c_str(), 77), GetPrivateProfileIntW(s.c_str(), k.c_str(), 77, calls16.c_str()));
          break;
      }
    }
    EXPECT_EQ(profile->Commit(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::filesystem::exists(held), std::filesystem::exists(calls));
    EXPECT_EQ(wutest::ReadBytes(held), wutest::ReadBytes(calls)) << "from:\n" << start;
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

// A held profile's writes reach the file at Commit only, in one
// replacement, applied to the file as it is then: a value another process
// wrote meanwhile stays, and a read-only file refuses the whole run.
TEST(ProfileTest, AHeldProfileWritesItsRunAtCommitOntoTheFileAsItIsThen) {
  TempProfile file("[a]\r\nx=1\r\n");
  std::unique_ptr<platform::HeldProfile> held = platform::HeldProfile::Read(file.name.c_str());
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->WriteString(u"a", u"y", u"2"));
  EXPECT_TRUE(held->WriteString(u"b", u"z", u"3"));
  EXPECT_FALSE(held->WriteString(u"a]", u"y", u"2"));  // refused at once, as the call refuses it
  WCHAR value[8] = {};
  EXPECT_EQ(held->GetString(u"b", u"z", u"", value, 8), 1u);
  EXPECT_EQ(std::u16string(value), u"3");
  EXPECT_EQ(wutest::ReadBytes(file.path), "[a]\r\nx=1\r\n") << "nothing written before Commit";
  ASSERT_TRUE(WritePrivateProfileStringW(u"c", u"w", u"4", file.name.c_str()));
  EXPECT_EQ(held->Commit(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(wutest::ReadBytes(file.path), "[a]\r\nx=1\r\ny=2\r\n[c]\r\nw=4\r\n[b]\r\nz=3\r\n");

  held = platform::HeldProfile::Read(file.name.c_str());
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->WriteString(u"a", u"x", u"5"));
  ASSERT_EQ(chmod(file.path.c_str(), 0444), 0);
  EXPECT_EQ(held->Commit(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(wutest::ReadBytes(file.path), "[a]\r\nx=1\r\ny=2\r\n[c]\r\nw=4\r\n[b]\r\nz=3\r\n");
}

}  // namespace
