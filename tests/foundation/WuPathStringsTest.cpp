/*
 * Checks the path-string and file-probe functions of WuPathStrings through GoogleTest tables. Each
 * test builds rows of input, buffer size and expected text or result, then checks the UTF-16 form
 * and, where one is offered, the byte-string form. Edit tests use guarded buffers one character
 * longer than the size passed, so any write past the stated size changes the guard and is caught.
 * The file tests share a fixture that makes a fresh temporary folder per test and writes raw bytes
 * into it. They then probe existence, writability, executable headers and DOS time stamps.
 * Locale-dependent text is checked only after pinning the user locale, and the locale is reset at
 * the end.
 */
#include "foundation/WuPathStrings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/WuLang.h"
#include "foundation/WuStatus.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/locale.h"
#include "platform/kernel/time.h"
#include "tests/common/TestUtil.h"

namespace {

using wutest::U16;
using wutest::U8;

// Turns a possibly null UTF-16 path into UTF-8 for failure messages, so a null row prints "(null)"
// instead of breaking the message stream.
std::string Str(const WCHAR* text) { return text ? U8(text) : std::string("(null)"); }

// ---- Pointers --------------------------------------------------------------------------

TEST(WuPathStringsTest, FileNameAndExtensionPointers) {
  // Each row gives the text expected at the returned pointers, so both pointers must point into
  // the input itself; an empty expectation means the pointer lands on the terminator.
  struct Case {
    const char16_t* path;
    const char16_t* name;  // expected text at the file-name pointer
    const char16_t* ext;   // expected text at the extension pointer
  };
  const Case cases[] = {
      {u"C:name.txt", u"name.txt", u".txt"},
      {u"a/b", u"b", u""},  // '/' separates like '\'
      {u"C:\\dir\\sub\\f.txt", u"f.txt", u".txt"},
      {u"/usr/lib/libx.so", u"libx.so", u".so"},
      {u"a.b.c", u"a.b.c", u".c"},
      {u"a. b", u"a. b", u""},         // white space after the dot: no extension
      {u"my.dir/file", u"file", u""},  // a dot in a folder is not the file's
      {u"C:\\dir\\", u"", u""},
      {u"", u"", u""},
      {u"/home/u/.bashrc", u".bashrc", u".bashrc"},
      // Only "X:" at the start is a drive; a ':' elsewhere is in a name.
      {u"shots/2024-05-01T12:30:00.png", u"2024-05-01T12:30:00.png", u".png"},
      {u"12:30.bin", u"12:30.bin", u".bin"},
      {u"\\\\?\\C:x.txt", u"x.txt", u".txt"},
  };
  // Runs every row through both the UTF-16 and the byte versions; the byte version gets the UTF-8
  // encoding of the same path, so the two must agree on where the name and extension start.
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(c.name), WuGetFileNamePtrW(c.path)) << Str(c.path);
    EXPECT_EQ(std::u16string(c.ext), WuGetFileNameExtensionPtrW(c.path)) << Str(c.path);
    std::string bytes = U8(c.path);
    EXPECT_EQ(U8(c.name), WuGetFileNamePtrA(bytes.c_str())) << bytes;
    EXPECT_EQ(U8(c.ext), WuGetFileNameExtensionPtrA(bytes.c_str())) << bytes;
  }
  // A null path yields a null pointer, not a pointer to empty text.
  EXPECT_EQ(nullptr, WuGetFileNamePtrW(static_cast<const WCHAR*>(nullptr)));

  WCHAR buffer[8];
  // The name is copied without folder or extension, and the returned pointer marks the written
  // terminator: "name" is 4 characters, so it equals buffer + 4.
  WCHAR* cut = WuGetFileNameWithoutPathOrExtension(u"C:\\d\\name.txt", buffer, 8);
  EXPECT_EQ(u"name", std::u16string(buffer));
  EXPECT_EQ(buffer + 4, cut);
  // A size of 3 leaves room for two characters and the terminator, so "longname" is cut to "lo".
  WuGetFileNameWithoutPathOrExtension(u"/d/longname.txt", buffer, 3);
  EXPECT_EQ(u"lo", std::u16string(buffer));
}

// ---- Editing -----------------------------------------------------------------------------

// A buffer of `size` characters holding `text`.
std::vector<WCHAR> Buffer(const char16_t* text, int size) {
  // The extra slot at index size is filled with '#' and must still hold it after any edit; text
  // longer than size is copied without a terminator inside the size.
  std::vector<WCHAR> b(static_cast<size_t>(size) + 1, u'#');  // one guard character
  std::u16string t(text);
  // Copies the text and its terminator only while inside size: "abcd" with size 5 fills all five
  // slots with "abcd" and 0, and leaves the guard at index 5 untouched.
  for (size_t i = 0; i <= t.size() && i < static_cast<size_t>(size); ++i)
    b[i] = i < t.size() ? t[i] : 0;
  return b;
}

// Both functions return the resulting length, or 0 when the buffer could not take the slash; a
// path that already ends in either separator is left as it is.
TEST(WuPathStringsTest, SlashEditsStayInsideTheBuffer) {
  struct Case {
    const char16_t* path;
    int size;
    bool add;  // add or remove
    const char16_t* result;
    int length;
  };
  const Case cases[] = {
      {u"abcd", 4 + 1, true, u"abcd", 0},  // length 4, size 5: no room for '/' and terminator
      {u"abcd", 6, true, u"abcd/", 5},
      {u"ab\\", 10, true, u"ab\\", 3},
      {u"ab/", 10, true, u"ab/", 3},
      {u"", 10, true, u"", 0},
      {u"C:\\dir\\", 10, false, u"C:\\dir", 6},
      {u"/usr/", 10, false, u"/usr", 4},
      {u"/", 10, false, u"/", 1},  // the root stays a root
      {u"abc", 10, false, u"abc", 3},
      {u"", 10, false, u"", 0},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> b = Buffer(c.path, c.size);
    // The count is checked as well as the text, since a refused add returns 0 even though the path
    // itself keeps its length of 4.
    int n = c.add ? WuAddSlashToPathName(b.data(), c.size)
                  : WuRemoveSlashFromPathNameEnd(b.data(), c.size);
    EXPECT_EQ(c.length, n) << Str(c.path);
    EXPECT_EQ(std::u16string(c.result), b.data()) << Str(c.path);
    // The guard past size must be untouched, proving neither edit wrote beyond the stated buffer.
    EXPECT_EQ(u'#', b[static_cast<size_t>(c.size)]) << Str(c.path);
  }
  // No terminator within the size: nothing is changed.
  WCHAR full[6] = {u'a', u'b', u'c', u'd', u'e', 0};
  // Size 3 covers only "abc", where no terminator lies, so both edits return 0; the check below
  // shows the buffer was left unchanged beyond that size too.
  EXPECT_EQ(0, WuAddSlashToPathName(full, 3));
  EXPECT_EQ(0, WuRemoveSlashFromPathNameEnd(full, 3));
  EXPECT_EQ(u"abcde", std::u16string(full));
}

// The extension may be given with or without its dot, and an empty one removes it. A result too
// long for the size is cut to fit, and the returned count must equal the result's length.
TEST(WuPathStringsTest, ExtensionEditsAreBounded) {
  enum Op { kReplace, kAdd };
  struct Case {
    Op op;
    const char16_t* path;
    int size;
    const char16_t* ext;
    const char16_t* result;
  };
  // Worked bounds: "a.txt" with size 6 and "html" gives "a.htm", five characters plus the
  // terminator; size 7 fits the whole "a.html".
  const Case cases[] = {
      {kReplace, u"C:\\d\\a.txt", 260, u"wav", u"C:\\d\\a.wav"},
      {kReplace, u"C:\\d\\a.txt", 260, u".wav", u"C:\\d\\a.wav"},
      {kReplace, u"C:\\my.dir\\file", 260, u"txt", u"C:\\my.dir\\file.txt"},
      {kReplace, u"a.txt", 260, u"", u"a"},
      {kReplace, u"C:\\d\\", 260, u"txt", u"C:\\d\\"},  // no file name: unchanged
      {kReplace, u"a.txt", 6, u"html", u"a.htm"},
      {kAdd, u"a.TXT", 260, u"txt", u"a.TXT"},  // same extension, other case: kept
      {kAdd, u"abc", 260, u".wav", u"abc.wav"},
      {kAdd, u"a.txt", 7, u"html", u"a.html"},  // bounded by the room from the dot on
      {kAdd, u"a.txt", 6, u"html", u"a.htm"},
      {kAdd, u"/x.y/name", 260, u"wav", u"/x.y/name.wav"},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> b = Buffer(c.path, c.size);
    int n = c.op == kReplace ? WuReplaceExtensionOnPathName(b.data(), c.size, c.ext)
                             : WuAddExtensionToPathName(b.data(), c.size, c.ext);
    EXPECT_EQ(std::u16string(c.result), b.data()) << Str(c.path) << " + " << Str(c.ext);
    // The returned value is the length of the resulting text, in truncated rows too.
    EXPECT_EQ(static_cast<int>(std::u16string(c.result).size()), n) << Str(c.path);
    // The guard confirms that even a truncated extension never spills past size.
    EXPECT_EQ(u'#', b[static_cast<size_t>(c.size)]) << Str(c.path);
  }
}

TEST(WuPathStringsTest, AppendToPathName) {
  WCHAR path[MAX_PATH] = u"C:\\d";
  // The appended part's leading backslash is not doubled: "C:\\d" joined with "\\sub\\f.txt" gives
  // "C:\\d/sub\\f.txt", 14 characters, with a '/' as the joiner.
  EXPECT_EQ(14, WuAppendToPathName(path, MAX_PATH, u"\\sub\\f.txt", nullptr));
  EXPECT_EQ(u"C:\\d/sub\\f.txt", std::u16string(path));
  WCHAR other[MAX_PATH] = u"/base/";
  // A given extension replaces the appended name's own, so "f.txt" becomes "f.wav"; the base's
  // trailing '/' is reused, not doubled.
  WuAppendToPathName(other, MAX_PATH, u"f.txt", u"wav");
  EXPECT_EQ(u"/base/f.wav", std::u16string(other));
  // The extension applies to the appended part only.
  WCHAR dotted[MAX_PATH] = u"/a.b";
  WuAppendToPathName(dotted, MAX_PATH, u"name", u"x");
  EXPECT_EQ(u"/a.b/name.x", std::u16string(dotted));
  WCHAR small[8] = u"/ab";
  // An 8-slot buffer holds 7 characters and the terminator, so "/ab/" plus "longname" stops at
  // "/ab/lon" and returns 7.
  EXPECT_EQ(7, WuAppendToPathName(small, 8, u"longname", nullptr));
  EXPECT_EQ(u"/ab/lon", std::u16string(small));
}

TEST(WuPathStringsTest, ValidateFileName) {
  WCHAR fixed[] = u"a:b?c";
  // Returns FALSE when any forbidden character is present; with TRUE as the second argument each
  // one is replaced by '_', here ':' and '?'.
  EXPECT_FALSE(WuValidateFileName(fixed, TRUE));
  EXPECT_EQ(u"a_b_c", std::u16string(fixed));
  WCHAR all[] = u"\"*/:<>?\\|";
  EXPECT_FALSE(WuValidateFileName(all, TRUE));
  EXPECT_EQ(u"_________", std::u16string(all));
  WCHAR kept[] = u"a|b";
  // With FALSE the bad character is still reported but left in place.
  EXPECT_FALSE(WuValidateFileName(kept, FALSE));
  EXPECT_EQ(u"a|b", std::u16string(kept));
  WCHAR clean[] = u"file name.txt";
  // Spaces and a dot are allowed, so this name passes unchanged.
  EXPECT_TRUE(WuValidateFileName(clean, TRUE));
}

// ---- Parts of a path ---------------------------------------------------------------------

TEST(WuPathStringsTest, FolderAndRootParts) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* root;
  };
  const Case cases[] = {
      {u"C:\\d\\f.txt", u"C:\\d\\", u"C:\\"},
      {u"C:f", u"C:", u""},
      {u"/usr/bin/x", u"/usr/bin/", u"/"},
      {u"\\\\srv\\share\\dir\\f", u"\\\\srv\\share\\dir\\", u"\\\\srv\\share\\"},
      {u"//srv/share/f", u"//srv/share/", u"//srv/share/"},
      {u"\\\\srv\\share", u"\\\\srv\\", u""},  // no separator after the share
      {u"dir/f", u"dir/", u""},                // relative: no root
      {u"sub/12:30.bin", u"sub/", u""},        // ':' in a name
      {u"12:30.bin", u"", u""},
      {u"name", u"", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    // The output starts as "junk" so a function that writes nothing is noticed. The folder text is
    // compared only when a length comes back, but the root text is compared always, so the root
    // function must clear the output when there is no root.
    WCHAR out[MAX_PATH] = u"junk";
    int n = WuGetPathNameFromFilePath(c.path, out, MAX_PATH);
    EXPECT_EQ(static_cast<int>(std::u16string(c.folder).size()), n) << Str(c.path);
    if (n) {
      EXPECT_EQ(std::u16string(c.folder), out) << Str(c.path);
    }
    n = WuGetRootPathFromFilePath(c.path, out, MAX_PATH);
    EXPECT_EQ(static_cast<int>(std::u16string(c.root).size()), n) << Str(c.path);
    EXPECT_EQ(std::u16string(c.root), out) << Str(c.path);
  }
  // Copied only when they fit; the root's destination is cleared anyway.
  WCHAR out[4] = u"xyz";
  // "C:\\d\\" needs 5 characters plus a terminator, more than 4 slots, so 0 comes back and the
  // destination keeps "xyz".
  EXPECT_EQ(0, WuGetPathNameFromFilePath(u"C:\\d\\f", out, 4));
  EXPECT_EQ(u"xyz", std::u16string(out));
  // The root "\\\\s\\sh\\" is 7 characters and does not fit either, but this function empties the
  // destination before refusing.
  EXPECT_EQ(0, WuGetRootPathFromFilePath(u"\\\\s\\sh\\f", out, 4));
  EXPECT_EQ(u"", std::u16string(out));
  // In place.
  WCHAR in_place[MAX_PATH] = u"/a/b/c.txt";
  // Source and destination may be the same buffer; the folder "/a/b/" is 5 characters long.
  EXPECT_EQ(5, WuGetPathNameFromFilePath(in_place, in_place, MAX_PATH));
  EXPECT_EQ(u"/a/b/", std::u16string(in_place));
}

TEST(WuPathStringsTest, DirectoryUpOneLevel) {
  struct Case {
    const char16_t* path;
    bool ok;
    const char16_t* result;
  };
  // A trailing separator is dropped before going up, so "C:\\a\\b\\" gives "C:\\a\\", and a
  // single-level path goes to its root. A refusal returns FALSE and leaves the path as it was.
  const Case cases[] = {
      {u"C:\\a\\b\\", true, u"C:\\a\\"}, {u"C:\\a", true, u"C:\\"}, {u"/usr", true, u"/"},
      {u"/usr/lib", true, u"/usr/"},     {u"abc", false, u"abc"},  // too short
      {u"abcd", false, u"abcd"},                                   // no separator
  };
  for (const Case& c : cases) {
    WCHAR path[MAX_PATH];
    // lstrcpynW copies at most MAX_PATH characters, terminator included, into the writable buffer.
    lstrcpynW(path, c.path, MAX_PATH);
    EXPECT_EQ(c.ok, WuDirectoryUpOneLevel(path, MAX_PATH) != FALSE) << Str(c.path);
    EXPECT_EQ(std::u16string(c.result), path) << Str(c.path);
  }
  // A 301-character path with a leading '/', in a buffer sized exactly to it, is refused, even
  // though a short path like "/usr" goes up to "/".
  std::u16string long_path = u"/" + std::u16string(300, u'a');
  std::vector<WCHAR> b(long_path.begin(), long_path.end());
  b.push_back(0);
  EXPECT_FALSE(WuDirectoryUpOneLevel(b.data(), static_cast<int>(b.size())));
}

TEST(WuPathStringsTest, RelativeBasePaths) {
  struct Case {
    const char16_t* base;
    const char16_t* path;
    const char16_t* tail;
  };
  // The tail returned is the run of trailing names that path shares with base, matched whole name
  // by name, ignoring case and treating '/' and '\\' alike, in path's own spelling. Identical
  // paths give the whole path; no shared last name gives empty text.
  const Case cases[] = {
      {u"D:\\new\\common\\f.txt", u"C:\\old\\common\\f.txt", u"common\\f.txt"},
      {u"C:\\xb\\f", u"C:\\b\\f", u"f"},  // "b" and "xb" are different names
      {u"sub/F.TXT", u"C:\\data\\sub\\f.txt", u"sub\\f.txt"},
      {u"C:\\same", u"C:\\same", u"C:\\same"},
      {u"other", u"C:\\x\\name", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(c.tail), WuGetFileNamePtrRelative(c.base, c.path)) << Str(c.path);

  WCHAR out[MAX_PATH];
  // The base is path with that shared tail removed: "C:\\data\\sub\\f.txt" minus "sub\\f.txt"
  // leaves "C:\\data\\".
  EXPECT_EQ(S_OK, WuGetBasePathRelative(u"sub\\f.txt", u"C:\\data\\sub\\f.txt", out, MAX_PATH));
  EXPECT_EQ(u"C:\\data\\", std::u16string(out));
  // Only "f.txt" is shared here, so the base is "/p/", in path's own separators.
  EXPECT_EQ(S_OK, WuGetBasePathRelative(u"X:\\q\\f.txt", u"/p/f.txt", out, MAX_PATH));
  EXPECT_EQ(u"/p/", std::u16string(out));
  // "C:\\data\\" is 8 characters and needs 9 slots with its terminator, so a size of 5 gives
  // E_FAIL.
  EXPECT_EQ(E_FAIL, WuGetBasePathRelative(u"sub\\f.txt", u"C:\\data\\sub\\f.txt", out, 5));
}

TEST(WuPathStringsTest, ReplaceBasePath) {
  struct Case {
    const char16_t* path;
    const char16_t* old_base;
    const char16_t* new_base;
    HRESULT hr;
    const char16_t* result;
  };
  // The old base must match a whole leading run of names, ignoring case and separator kind, with
  // or without a trailing separator. On success the rest is joined to the new base with one
  // separator; on failure the output is emptied.
  const Case cases[] = {
      {u"C:\\old\\a\\f.txt", u"C:\\OLD", u"D:\\new", S_OK, u"D:\\new\\a\\f.txt"},
      {u"C:\\old\\f", u"C:\\old\\", u"D:/", S_OK, u"D:/f"},
      {u"C:\\old\\f", u"C:\\old\\", u"/n", S_OK, u"/n/f"},
      {u"C:/old/f", u"C:\\old", u"E:", S_OK, u"E:/f"},
      {u"C:\\oldx\\f", u"C:\\old", u"D:\\n", E_FAIL, u""},  // not the whole name
      {u"C:\\x\\f", u"C:\\y", u"D:\\n", E_FAIL, u""},
  };
  for (const Case& c : cases) {
    // "junk" makes it visible that a failure clears the output.
    WCHAR out[MAX_PATH] = u"junk";
    EXPECT_EQ(c.hr, WuReplaceBasePathRelative(c.path, c.old_base, c.new_base, out, MAX_PATH))
        << Str(c.path);
    EXPECT_EQ(std::u16string(c.result), out) << Str(c.path);
  }
  WCHAR small[6];
  // "D:\\" plus "file" needs 8 slots, more than 6, so E_FAIL comes back and the output is emptied.
  EXPECT_EQ(E_FAIL, WuReplaceBasePathRelative(u"C:\\old\\file", u"C:\\old", u"D:\\", small, 6));
  EXPECT_EQ(u"", std::u16string(small));
  // Results longer than 259 characters are refused even with a large buffer.
  std::u16string base = u"/" + std::u16string(250, u'b');
  std::vector<WCHAR> big(600);
  EXPECT_EQ(E_FAIL,
            WuReplaceBasePathRelative(u"/a/0123456789", u"/a", base.c_str(), big.data(), 600));
}

TEST(WuPathStringsTest, WildcardMatchFollowsDosRules) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  // A '*' matches within the name or within the extension only, and '?' needs exactly one
  // character. A trailing '.' on either side matches a name without an extension, and characters
  // compare exactly.
  const Case cases[] = {
      {u"*", u"anything.at.all", true},
      {u"*.txt", u"a.txt", true},
      {u"*.txt", u"a.TXT", false},  // case counts
      {u"a*", u"abc", true},
      {u"a*", u"abc.txt", false},  // a star never crosses the '.'
      {u"a.b", u"abc", false},
      {u"?b", u"ab", true},
      {u"a?", u"a", false},
      {u"abc", u"abc.", true},
      {u"abc.", u"abc", true},
      {u"*.*", u"abc", true},  // a name without extension
      {u"*.*", u"abc.d", true},
      {u"abc*.txt", u"abc", false},  // the pattern still wants ".txt"
      {u"abc*", u"abc", true},
      {u"a", u"\u0161", false},  // U+0161 is not 'a', though its low byte is 0x61
      {u"*.wav", u"x.wav", true},
      {u"*.wav", u"x.way", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, WuIsMatchWildCard(c.pattern, c.name) != FALSE)
        << Str(c.pattern) << " vs " << Str(c.name);
  // A null pattern never matches.
  EXPECT_FALSE(WuIsMatchWildCard(nullptr, u"a"));
}

TEST(WuPathStringsTest, LogicalCompare) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  };
  // Digit runs compare by value and letters ignore case: "file2" sorts before "file10", and
  // "File10" equals "file10". The results are exactly -1, 0 or 1.
  const Case cases[] = {
      {u"file2", u"file10", -1}, {u"file10", u"file2", 1}, {u"File10", u"file10", 0},
      {u"a", u"b", -1},          {u"b", u"a10", 1},        {u"x9y", u"x09z", -1},
      {u"ab", u"abc", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, WuFilenameLogicalCompare(c.a, c.b)) << Str(c.a) << " vs " << Str(c.b);
}

// ---- Single files --------------------------------------------------------------------------

class WuPathFilesTest : public ::testing::Test {
 protected:
  // Each test gets its own new temporary folder, so files from one test are never seen by another.
  void SetUp() override { dir_ = wutest::MakeTempDir("paths"); }

  // Linux gives the byte path for the standard library and system calls; Path gives the UTF-16
  // form for the functions under test.
  std::string Linux(const std::string& name) const { return dir_ + "/" + name; }
  std::u16string Path(const std::string& name) const { return U16(Linux(name)); }

  // Writes the bytes exactly, replacing any earlier file of that name, and returns its UTF-16
  // path; the stream is closed when the function returns.
  std::u16string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream out(Linux(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  std::string dir_;
};

TEST_F(WuPathFilesTest, ExistenceAndWritability) {
  std::u16string file = Write("plain.txt", {'x'});
  std::u16string hidden = Write(".hidden", {'x'});
  std::u16string locked = Write("locked.txt", {'x'});
  // Setting read-only must succeed, or the writability checks below would prove nothing.
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(WuDoesFileExist(file.c_str()));
  EXPECT_TRUE(WuDoesFileExist(locked.c_str()));
  // A dot file, a folder, a missing path and a device file are all reported as not existing; plain
  // visible files count, read-only ones included.
  EXPECT_FALSE(WuDoesFileExist(hidden.c_str()));
  EXPECT_FALSE(WuDoesFileExist(U16(dir_).c_str()));
  EXPECT_FALSE(WuDoesFileExist(Path("missing").c_str()));
  EXPECT_FALSE(WuDoesFileExist(u"/dev/null"));
  EXPECT_TRUE(WuIsFileWritable(file.c_str()));
  // Read-only and missing files are both reported as not writable.
  EXPECT_FALSE(WuIsFileWritable(locked.c_str()));
  EXPECT_FALSE(WuIsFileWritable(Path("missing").c_str()));
}

// Bytes of a platform image whose "PE" header starts at `header` in a file
// of `size` bytes (the header cut off when it does not fit).
std::vector<unsigned char> PeImage(uint32_t header, size_t size) {
  // The image starts with "MZ" and stores the header offset as a little-endian 32-bit value at
  // byte 60.
  std::vector<unsigned char> b(size, 0);
  b[0] = 'M';
  b[1] = 'Z';
  for (int i = 0; i < 4; ++i) b[60 + i] = static_cast<unsigned char>(header >> (8 * i));
  // After the 4-byte "PE" signature, bytes 4 and 5 give the machine 0x014C and bytes 22 and 23 the
  // characteristics 0x0102 that the rows expect, both low byte first.
  const unsigned char pe[24] = {'P', 'E', 0, 0, 0x4C, 0x01, 0, 0, 0, 0, 0,    0,
                                0,   0,   0, 0, 0,    0,    0, 0, 0, 0, 0x02, 0x01};
  // Only header bytes inside size are written, so PeImage(0x80, 0x80 + 10) keeps just the first 10
  // of the 24.
  for (size_t i = 0; i < 24 && header + i < size; ++i) b[header + i] = pe[i];
  return b;
}

// An ELF header of the given class, data order, type and machine.
std::vector<unsigned char> ElfImage(unsigned char elf_class, uint16_t type, uint16_t machine) {
  // 64 zero bytes cover every field set here; bytes 16-17 and 18-19 take type and machine low byte
  // first, matching the data order in byte 5.
  std::vector<unsigned char> b(64, 0);
  b[0] = 0x7F;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  b[4] = elf_class;
  b[5] = 1;  // little-endian
  b[6] = 1;
  b[16] = static_cast<unsigned char>(type);
  b[17] = static_cast<unsigned char>(type >> 8);
  b[18] = static_cast<unsigned char>(machine);
  b[19] = static_cast<unsigned char>(machine >> 8);
  return b;
}

TEST_F(WuPathFilesTest, ExecutableImages) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    HRESULT hr;
    WORD machine;
    WORD characteristics;
  };
  // Headers sit near the start, past 4,096 bytes and across the 4,096 mark. Images cut inside the
  // header, files too short to hold the offset, an ELF of type 1 and plain text are all refused
  // with WU_E_BAD_DATA.
  const Case cases[] = {
      {"near.exe", PeImage(0x80, 1024), S_OK, 0x014C, 0x0102},
      {"far.exe", PeImage(5000, 6000), S_OK, 0x014C, 0x0102},
      {"straddling.exe", PeImage(4090, 4200), S_OK, 0x014C, 0x0102},
      {"truncated.exe", PeImage(0x80, 0x80 + 10), WU_E_BAD_DATA, 0, 0},
      {"truncated-far.exe", PeImage(5000, 5010), WU_E_BAD_DATA, 0, 0},
      {"short.exe", {'M', 'Z', 0, 0, 0, 0, 0, 0}, WU_E_BAD_DATA, 0, 0},
      {"elf64", ElfImage(2, 3, 62), S_OK, 0x8664, 0x0022},
      {"elf32", ElfImage(1, 2, 3), S_OK, 0x014C, 0x0102},
      {"object.o", ElfImage(2, 1, 62), WU_E_BAD_DATA, 0, 0},
      {"text.txt", {'h', 'e', 'l', 'l', 'o'}, WU_E_BAD_DATA, 0, 0},
  };
  for (const Case& c : cases) {
    std::u16string path = Write(c.name, c.bytes);
    // Presetting 0xFFFF shows whether the function wrote both outputs.
    WORD machine = 0xFFFF;
    WORD characteristics = 0xFFFF;
    EXPECT_EQ(c.hr, WuGetFileExecutableInfo(path.c_str(), &machine, &characteristics)) << c.name;
    if (c.hr == S_OK) {
      EXPECT_EQ(c.machine, machine) << c.name;
      EXPECT_EQ(c.characteristics, characteristics) << c.name;
    }
  }
  // A missing file gives WU_E_NOT_FOUND, here with null output pointers.
  EXPECT_EQ(WU_E_NOT_FOUND, WuGetFileExecutableInfo(Path("missing").c_str(), nullptr, nullptr));
}

TEST_F(WuPathFilesTest, ExecutableCheckRewindsTheFile) {
  std::u16string path = Write("far.exe", PeImage(5000, 6000));
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // The pointer is moved to 100 first; after the check it is at 0, not 100, so the function leaves
  // the file at its start, not where it found it.
  SetFilePointer(file, 100, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WuIsFileExecutable(file, nullptr, nullptr));
  EXPECT_EQ(0u, SetFilePointer(file, 0, nullptr, FILE_CURRENT));
  CloseHandle(file);
}

#if defined(__x86_64__)
// The running test binary must report WU_MACHINE_AMD64; this test is built only for x86-64.
TEST_F(WuPathFilesTest, RecognisesThisProgram) {
  char self[PATH_MAX];
  // readlink adds no terminator, so one slot is kept for the 0 written below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  WORD machine = 0;
  EXPECT_EQ(S_OK, WuGetFileExecutableInfo(U16(self).c_str(), &machine, nullptr));
  EXPECT_EQ(WU_MACHINE_AMD64, machine);
}
#endif

TEST_F(WuPathFilesTest, DosTimeStamps) {
  std::u16string path = Write("stamp.txt", {'x'});
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // Fields in SYSTEMTIME order: 2021, March, day-of-week 0, day 4, 05:06:09 and 0 ms. Only the
  // last-write time is set.
  SYSTEMTIME st = {2021, 3, 0, 4, 5, 6, 9, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &ft));
  CloseHandle(file);
  // 2021-03-04 05:06:08 (DOS seconds count in twos).
  DWORD expected = static_cast<DWORD>((41 << 9 | 3 << 5 | 4) << 16 | (5 << 11 | 6 << 5 | 4));
  EXPECT_EQ(expected, WuDosGetDateTimeUTC(path.c_str()));
  // The local form depends on the machine's time zone, so only a nonzero answer is checked.
  EXPECT_NE(0u, WuDosGetDateTime(path.c_str()));
  // A missing file gives 0.
  EXPECT_EQ(0u, WuDosGetDateTimeUTC(Path("missing").c_str()));
}

// A file whose time the DOS form cannot hold (a package store's time of 1
// s after the epoch, the epoch of a reproducible build, the far future) is
// no missing file: its time reads as the first or the last DOS time.
TEST_F(WuPathFilesTest, DosTimeStampsOutsideTheDosYears) {
  // Date word 0x0021 is year offset 0, month 1, day 1: 1 << 5 | 1 = 33; the time word is 0.
  constexpr DWORD kFirst = 0x00210000;  // 1980-01-01 00:00:00
  // The largest values the fields hold: year offset 127 (2107), December 31, 23:59 and 29 x 2 = 58
  // seconds.
  constexpr DWORD kLast = static_cast<DWORD>((127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29));
  const struct {
    time_t seconds;  // since the epoch
    DWORD want;
  } cases[] = {{0, kFirst}, {1, kFirst}, {-86400, kFirst}, {315532799, kFirst},  // up to 1979-12-31 23:59:59
               {315532800, kFirst},                                                // 1980-01-01 00:00:00 itself
               {4354819200, kLast}};                                              // 2108-01-01
  std::u16string path = Write("old.txt", {'x'});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    // Access and modification times are both set to the same whole second.
    const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Linux("old.txt").c_str(), times, 0), 0);
    // Times before 1980, negative ones included, clamp to kFirst and times past the DOS range
    // clamp to kLast, never to the 0 of a missing file.
    EXPECT_EQ(WuDosGetDateTimeUTC(path.c_str()), c.want);
    EXPECT_NE(WuDosGetDateTime(path.c_str()), 0u);
  }
}

TEST(WuPathStringsTest, DateTimeWords) {
  DWORD words[2] = {0, 0};
  // Returns the hundredths of a second, which are also stored in the low byte of words[1].
  DWORD hundredths = WuGetDateTime(words);
  EXPECT_LT(hundredths, 100u);
  EXPECT_EQ(hundredths, words[1] & 0xFF);
  EXPECT_GE(words[0] & 0xFFFF, 2020u);  // year
  // words[0] packs the year in its low 16 bits, the day in bits 16-23 and the month in bits 24-31;
  // words[1] holds the hour in its top byte.
  DWORD month = (words[0] >> 24) & 0xFF;
  DWORD day = (words[0] >> 16) & 0xFF;
  EXPECT_TRUE(month >= 1 && month <= 12) << month;
  EXPECT_TRUE(day >= 1 && day <= 31) << day;
  EXPECT_LT(words[1] >> 24, 24u);  // hour
}

TEST(WuPathStringsTest, ByteSizeTexts) {
  // The locale is pinned and the separators reread, so the grouping "," and decimal "." in the
  // expected texts hold on any machine.
  ASSERT_TRUE(platform::SetUserLocale(0x409, 0x409));
  WuLang_GetInternationals(nullptr, 0);  // the separators formatting uses
  struct Case {
    LONGLONG count;
    const char16_t* compact;
    const char16_t* spaced;
  };
  // The expected texts divide by 1,024 for KB, then by 1,000 for each further step: 1536 / 1024 =
  // 1.50 KB, and 3,000,000,000 / 1,024,000,000 = 2.93 GB. Counts below 1,024, negative ones
  // included, print as whole bytes.
  const Case cases[] = {
      {0, u"0", u"0 bytes"},
      {1023, u"1023", u"1023 bytes"},
      {1536, u"1.50KB", u"1.50 KB"},
      {1024000, u"1.00MB", u"1.00 MB"},
      {3000000000LL, u"2.93GB", u"2.93 GB"},  // above 2^31: an ordinary size
      {5000000000LL, u"4.88GB", u"4.88 GB"},
      {1099511627776LL, u"1,073.74GB", u"1,073.74 GB"},
      {-5, u"-5", u"-5 bytes"},
  };
  for (const Case& c : cases) {
    WCHAR text[WU_BYTESIZE_TEXT_MAX];
    // The compact form returns its length; WuGetByteSizeText2 puts a space before the unit and
    // spells out "bytes".
    EXPECT_EQ(static_cast<int>(std::u16string(c.compact).size()), WuGetByteSizeText(c.count, text));
    EXPECT_EQ(std::u16string(c.compact), text) << c.count;
    WuGetByteSizeText2(c.count, text);
    EXPECT_EQ(std::u16string(c.spaced), text) << c.count;
  }
  // Resets the locale and rereads the separators, so later tests see the defaults again.
  platform::SetUserLocale(0, 0);
  WuLang_GetInternationals(nullptr, 0);
}

TEST(WuPathStringsTest, HiddenFoldersByDefault) {
  // The first list must be reported as not hidden by default and the second as hidden; in these
  // rows, bits above the low byte, as in 0x8005 and 0x4010, do not change the answer.
  for (int csidl : {5, 12, 16, 25, 40, 46, 53, 54, 55, 0x8005, 0x4010})
    EXPECT_FALSE(WuIsHiddenFolderByDefault(csidl)) << csidl;
  for (int csidl : {0, 0x1A, 0x1C, 0x23, 0x26, 0x800D})
    EXPECT_TRUE(WuIsHiddenFolderByDefault(csidl)) << csidl;
}

TEST(WuPathStringsTest, QualifyPath) {
  WCHAR out[MAX_PATH];
  // Sizes 0 and 3 cannot hold the full path, so FALSE comes back.
  EXPECT_FALSE(WuQualifyPath(u"x.txt", out, 0));
  EXPECT_FALSE(WuQualifyPath(u"x.txt", out, 3));
  // "." segments drop out and ".." removes the name before it: "/a/./b/../x.txt" becomes
  // "/a/x.txt".
  ASSERT_TRUE(WuQualifyPath(u"/a/./b/../x.txt", out, MAX_PATH));
  EXPECT_EQ(u"/a/x.txt", std::u16string(out));
}

}  // namespace
