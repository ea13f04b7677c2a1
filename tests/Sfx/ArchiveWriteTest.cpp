// Writing "UM" archives: new archives, appending, deleting, comments, and
// the space checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Sfx/CArchive2.h"
#include "foundation/WuStatus.h"
#include "tests/Sfx/ArchiveTestUtil.h"

namespace archtest {
namespace {

// Every source file in the byte-layout test gets this modification time, and FileTimeOf turns the
// same seconds into the FILETIME the hand-built entries carry, so the time fields of both archives
// agree.
constexpr time_t kTime = 1600000000;

// Each helper opens its own CArchive2 and closes it before returning, so a test can reopen the
// same archive file in another mode right after a call.
class ArchiveWriteTest : public ArchiveTest {
 protected:
  // Writes an archive of the given files (bare names, deflated at level 6).
  void Create(const std::string& archive, const std::vector<std::string>& files,
              DWORD method = 1) {
    CArchive2 a;
    // A failing ASSERT here returns from this helper only, and the calling test goes on. Level 6
    // goes with method 1 and 0 with method 0, as in HandArchive::Add.
    ASSERT_EQ(S_OK, a.Open(W(archive).c_str(), WUARC_MODE_CREATE, nullptr));
    for (const std::string& f : files)
      ASSERT_EQ(0, a.AddEntryToArchive(W(f).c_str(), method, method ? 6 : 0, 0, nullptr));
    ASSERT_EQ(0, a.Close());
  }

  // Entry names of an archive, in directory order.
  std::vector<std::u16string> Names(const std::string& archive) {
    std::vector<std::u16string> names;
    CArchive2 a;
    // An archive that does not open yields an empty list, so the caller's comparison fails with a
    // readable difference.
    if (a.Open(W(archive).c_str(), WUARC_MODE_READ, nullptr) != S_OK) return names;
    for (LONG i = 0; i < a.GetArchiveCount(); ++i) {
      WCHAR name[260];
      a.GetEntryName(i, name, 260);
      names.push_back(name);
    }
    a.Close();
    return names;
  }

  std::string ExtractedFile(const std::string& archive, const std::string& name) {
    // Each call uses a new temporary folder, so files from an earlier extraction cannot be
    // mistaken for this one.
    std::string out = wutest::MakeTempDir("out");
    CArchive2 a;
    if (a.Open(W(archive).c_str(), WUARC_MODE_READ, nullptr) != S_OK) return "<no archive>";
    HRESULT hr = a.ExtractAll(U16(out).c_str(), 0);
    a.Close();
    // The marker strings tell an open failure from an extraction failure in the test output.
    return hr == 0 ? GetFile(out + "/" + name) : "<failed>";
  }
};

// The library's writer and HandArchive must produce identical bytes: the same entry order, raw
// deflate at level 6 with zlib's settings, a deflated empty file with no stored bytes, and the
// comment in the end record. Base is 0 because no stub precedes the archive.
TEST_F(ArchiveWriteTest, WriterEmitsTheBytesOfTheFormat) {
  PutFile(P("one.txt"), Text(3000));
  PutFile(P("two.bin"), Noise(2000));
  PutFile(P("empty.txt"), "");
  // Fixed modification times make the entry time fields predictable for the comparison below.
  for (const char* f : {"one.txt", "two.bin", "empty.txt"}) SetMTime(P(f), kTime);

  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("w.um").c_str(), WUARC_MODE_CREATE, nullptr));
  EXPECT_EQ(0, a.AddEntryToArchive(W("one.txt").c_str(), 1, 6, 0, nullptr));
  EXPECT_EQ(0, a.AddEntryToArchive(W("two.bin").c_str(), 0, 0, 0, nullptr));
  EXPECT_EQ(0, a.AddEntryToArchive(W("empty.txt").c_str(), 1, 6, 0, nullptr));
  a.AddVolumeComment(u"note");
  ASSERT_EQ(0, a.Close());

  HandArchive h;
  h.Add(u"one.txt", Text(3000), 1, FileTimeOf(kTime));
  h.Add(u"two.bin", Noise(2000), 0, FileTimeOf(kTime));
  h.Add(u"empty.txt", "", 1, FileTimeOf(kTime));
  EXPECT_EQ(h.Build(0, u"note"), GetFile(P("w.um")));
}

TEST_F(ArchiveWriteTest, FoldersAreStoredBelowTheirParent) {
  MakeDir("data");
  MakeDir("data/sub");
  PutFile(P("data/a.txt"), "a");
  PutFile(P("data/sub/b.txt"), "b");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("f.um").c_str(), WUARC_MODE_CREATE, nullptr));
  LONG count = 0;
  a.GetCountAddEntry(W("data/").c_str(), count, 0);
  EXPECT_EQ(4, count);
  EXPECT_EQ(0, a.AddEntryToArchive(W("data/").c_str(), 1, 6, 0, nullptr));
  // The last argument is a folder prefix for the stored name, which turns a.txt into
  // extra\dir\a.txt instead of data\a.txt.
  EXPECT_EQ(0, a.AddEntryToArchive(W("data/a.txt").c_str(), 0, 0, 0, u"extra\\dir"));
  EXPECT_EQ(1, a.AddEntryToArchive(W("data/nothing.txt").c_str(), 0, 0, 0, nullptr))
      << "a missing file without a wildcard adds nothing";
  // Method 2 is neither stored nor deflate, and it is refused with E_NOTIMPL.
  EXPECT_EQ(E_NOTIMPL, a.AddEntryToArchive(W("data/a.txt").c_str(), 2, 0, 0, nullptr));
  ASSERT_EQ(0, a.Close());
  EXPECT_EQ((std::vector<std::u16string>{u"data\\", u"data\\a.txt", u"data\\sub\\",
                                         u"data\\sub\\b.txt", u"extra\\dir\\a.txt"}),
            Names("f.um"));
  CArchive2 r;
  ASSERT_EQ(S_OK, r.Open(W("f.um").c_str(), WUARC_MODE_READ, nullptr));
  DWORD attributes = 0;
  // This starts at 9 so that a result of 0 proves the getter wrote it. Index 2 is data\sub\, a
  // folder entry, with attribute bit 0x10 and no stored bytes.
  ULONGLONG size = 9;
  r.GetEntryFileAttributes(LONG{2}, attributes);
  r.GetEntryCompressedSize(LONG{2}, size);
  EXPECT_EQ(0x10u, attributes & 0x10);
  EXPECT_EQ(0u, size);
}

TEST_F(ArchiveWriteTest, WildcardsAddMatchingItems) {
  MakeDir("w");
  MakeDir("w/logs.d");
  PutFile(P("w/a.log"), "1");
  PutFile(P("w/b.txt"), "2");
  PutFile(P("w/logs.d/c.txt"), "3");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("x.um").c_str(), WUARC_MODE_CREATE, nullptr));
  EXPECT_EQ(0, a.AddEntryToArchive(W("w/*.log").c_str(), 1, 6, 0, nullptr));
  EXPECT_EQ(0, a.AddEntryToArchive(W("w/logs*").c_str(), 1, 6, WUARC_ADD_RECURSE, nullptr));
  ASSERT_EQ(0, a.Close());
  EXPECT_EQ((std::vector<std::u16string>{u"a.log", u"logs.d\\", u"logs.d\\c.txt"}), Names("x.um"));
}

TEST_F(ArchiveWriteTest, EntriesRoundTrip) {
  struct Case {
    const char* what;
    std::string data;
    bool shrinks;  // deflate must make it much smaller
  } cases[] = {{"empty", "", false},
               {"small text", Text(100), false},
               {"600 KB text", Text(600 * 1024), true},
               {"600 KB noise", Noise(600 * 1024), false}};
  // Each pass overwrites in.bin and rt.um, so every method and case starts from a fresh one-entry
  // archive.
  for (DWORD method : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (method ? " deflated" : " stored"));
      PutFile(P("in.bin"), c.data);
      Create("rt.um", {"in.bin"}, method);
      EXPECT_EQ(c.data, ExtractedFile("rt.um", "in.bin"));
      CArchive2 a;
      ASSERT_EQ(S_OK, a.Open(W("rt.um").c_str(), WUARC_MODE_READ, nullptr));
      ULONGLONG stored = 0;
      a.GetEntryCompressedSize(LONG{0}, stored);
      if (method == 0) {
        // A stored entry keeps exactly as many bytes as its data.
        EXPECT_EQ(c.data.size(), stored);
      } else if (c.shrinks) {
        // The 600 KiB text repeats one short sentence, so deflate must bring it below 61,440
        // bytes, a tenth of 614,400. Noise and small text only have to round-trip.
        EXPECT_LT(stored, c.data.size() / 10);
      }
    }
  }
}

TEST_F(ArchiveWriteTest, OverlongNamesAreRefusedNotCut) {
  std::string a200(200, 'a'), b100(100, 'b');
  MakeDir("top");
  MakeDir("top/" + a200);
  PutFile(P("top/" + a200 + "/" + b100), "x");
  PutFile(P("top/short.txt"), "y");
  ScriptedProgress progress;
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("long.um").c_str(), WUARC_MODE_CREATE, &progress));
  // The refusal shows both in the return code and as an invalid-argument error on the progress
  // object. The name is not shortened to fit.
  EXPECT_EQ(WU_E_BAD_FILE_NAME, a.AddEntryToArchive(W("top").c_str(), 1, 6, 0, nullptr));
  EXPECT_EQ(WUARC_ERR_INVALID_ARG, progress.errors.back());
  // A single file is stored under its bare name, short.txt, and the archive still accepts entries
  // after the refusal.
  EXPECT_EQ(0, a.AddEntryToArchive(W("top/short.txt").c_str(), 1, 6, 0, nullptr));
  EXPECT_EQ(0, a.Close());
  // The entries added before the failure and after it are kept.
  EXPECT_EQ((std::vector<std::u16string>{u"top\\", U16("top\\" + a200 + "\\"), u"short.txt"}),
            Names("long.um"));
}

TEST_F(ArchiveWriteTest, AppendAsksAboutSameNamesAndReplacesOnClose) {
  PutFile(P("a.txt"), "old a");
  PutFile(P("b.txt"), "old b");
  Create("ap.um", {"a.txt", "b.txt"});
  std::string before = GetFile(P("ap.um"));

  // Appending nothing leaves the archive as it was.
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("ap.um").c_str(), WUARC_MODE_APPEND, nullptr));
  // Close returns 1 when nothing was added. The file then stays byte for byte as it was, with no
  // ~ap.um work copy beside it.
  EXPECT_EQ(1, a.Close());
  EXPECT_EQ(before, GetFile(P("ap.um")));
  EXPECT_FALSE(Exists(P("~ap.um")));

  MakeDir("new");
  PutFile(P("new/a.txt"), "new a");
  PutFile(P("new/c.txt"), "new c");
  for (HRESULT answer : {WUARC_ANSWER_NO, WUARC_ANSWER_YES}) {
    SCOPED_TRACE(answer);
    // Each pass restores the original archive bytes and reuses the same CArchive2 object after its
    // earlier Close.
    PutFile(P("ap.um"), before);
    ScriptedProgress progress;
    // The one scripted answer goes to the one question. The question arises because new/a.txt is
    // stored as a.txt, a name the archive already holds, while c.txt is new and raises none.
    progress.answers = {answer};
    ASSERT_EQ(S_OK, a.Open(W("ap.um").c_str(), WUARC_MODE_APPEND, &progress));
    EXPECT_EQ(0, a.AddEntryToArchive(W("new/a.txt").c_str(), 1, 6, 0, nullptr));
    EXPECT_EQ(0, a.AddEntryToArchive(W("new/c.txt").c_str(), 0, 0, 0, nullptr));
    EXPECT_EQ(before, GetFile(P("ap.um"))) << "nothing reaches the archive before Close";
    EXPECT_EQ(0, a.Close());
    EXPECT_FALSE(Exists(P("~ap.um")));
    EXPECT_EQ(1u, progress.asked.size());
    std::vector<std::u16string> names = Names("ap.um");
    EXPECT_EQ(3u, names.size());
    // Either answer leaves three entries; only YES replaces the old a.txt with the new one.
    EXPECT_EQ(answer == WUARC_ANSWER_YES ? "new a" : "old a", ExtractedFile("ap.um", "a.txt"));
    EXPECT_EQ("new c", ExtractedFile("ap.um", "c.txt"));
    EXPECT_EQ("old b", ExtractedFile("ap.um", "b.txt"));
  }
}

TEST_F(ArchiveWriteTest, AFailedReplaceLeavesTheArchive) {
  PutFile(P("a.txt"), "a");
  Create("ro.um", {"a.txt"});
  std::string before = GetFile(P("ro.um"));
  // The read-only mode is what makes Close fail with WU_E_WRITE below.
  chmod(P("ro.um").c_str(), 0444);
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("ro.um").c_str(), WUARC_MODE_APPEND, nullptr));
  // WUARC_ADD_NO_ASK adds the same-named a.txt with no overwrite question.
  EXPECT_EQ(0, a.AddEntryToArchive(W("a.txt").c_str(), 0, 0, WUARC_ADD_NO_ASK, nullptr));
  EXPECT_EQ(WU_E_WRITE, a.Close());
  EXPECT_EQ(before, GetFile(P("ro.um")));
  EXPECT_FALSE(Exists(P("~ro.um"))) << "no work copy is left";
}

TEST_F(ArchiveWriteTest, DeleteByPatternAndByExactName) {
  // Two entries named "dup.txt": an exact name drops only the first, and the
  // entries after it are kept.
  HandArchive h;
  // Indices 0 and 2 are dup.txt, 1 and 4 are the logs, and 3 is keep.txt; the marks checked below
  // follow from this order.
  h.Add(u"dup.txt", "first");
  h.Add(u"x.log", "log");
  h.Add(u"dup.txt", "second");
  h.Add(u"keep.txt", "keep");
  h.Add(u"y.log", "log");
  PutFile(P("d.um"), h.Build());
  ScriptedProgress progress;
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("d.um").c_str(), WUARC_MODE_DELETE, &progress));
  EXPECT_EQ(0, a.DeleteEntryFromArchive(u"dup.txt", 0));
  EXPECT_EQ(0, a.DeleteEntryFromArchive(u"*.log", 0));
  // Only entries 0, 1 and 4 are marked, one for dup.txt and two for *.log, hence the three DROPPED
  // statuses after Close.
  EXPECT_EQ((std::vector<LONG>{1, 1, 0, 0, 1}),
            (std::vector<LONG>{a.GetEntryDeleteStatus(0), a.GetEntryDeleteStatus(1),
                               a.GetEntryDeleteStatus(2), a.GetEntryDeleteStatus(3),
                               a.GetEntryDeleteStatus(4)}));
  EXPECT_EQ(0, a.Close());
  EXPECT_EQ(3, progress.Count(WUARC_STATUS_DROPPED));
  EXPECT_EQ((std::vector<std::u16string>{u"dup.txt", u"keep.txt"}), Names("d.um"));
  EXPECT_EQ("second", ExtractedFile("d.um", "dup.txt"));
  EXPECT_EQ("keep", ExtractedFile("d.um", "keep.txt"));

  // No match and an aborted request leave the archive alone.
  std::string before = GetFile(P("d.um"));
  ASSERT_EQ(S_OK, a.Open(W("d.um").c_str(), WUARC_MODE_DELETE, nullptr));
  EXPECT_EQ(0, a.DeleteEntryFromArchive(u"*.none", 0));
  // A pattern that matches nothing marks nothing, so no deletion is pending.
  EXPECT_FALSE(a.IsDeleteRequested());
  EXPECT_EQ(0, a.DeleteEntryFromArchive(u"*.*", 0));
  EXPECT_TRUE(a.IsDeleteRequested());
  a.AbortDeletionProcess();
  // After AbortDeletionProcess, Close returns 1, as it does when appending nothing, and the file
  // keeps its bytes.
  EXPECT_EQ(1, a.Close());
  EXPECT_EQ(before, GetFile(P("d.um")));

  // Deleting everything leaves a valid empty archive.
  ASSERT_EQ(S_OK, a.Open(W("d.um").c_str(), WUARC_MODE_DELETE, nullptr));
  EXPECT_EQ(0, a.DeleteEntryFromArchive(u"*.*", 0));
  EXPECT_EQ(0, a.Close());
  // An archive with no entries is only its end record: 56 bytes, with the entry counts and the
  // directory size and offset all 0.
  EXPECT_EQ(HandArchive().Build(), GetFile(P("d.um")));
}

// An exact name picks the entry whose whole name it is case and all, else
// the first it matches without regard to case (whole name or file-name
// part); the same one for size, extract, validate, delete and the getters.
TEST_F(ArchiveWriteTest, AnExactNamePicksTheEntryOfItsOwnCase) {
  // Case 5 picks src\A.txt through its file-name part, but no whole name is a.txt, so the getters
  // find nothing. Case 7 picks the third entry because its case matches exactly, although A.TXT
  // comes first.
  struct Case {
    std::vector<std::u16string> names;  // entry i holds i + 1 bytes
    std::u16string pattern;
    int pick;    // the entry it picks, -1 none
    int getter;  // the entry the getters find by that whole name, -1 none
  } cases[] = {
      {{u"src\\a.txt", u"src\\A.txt"}, u"src\\a.txt", 0, 0},
      {{u"src\\a.txt", u"src\\A.txt"}, u"src\\A.txt", 1, 1},
      {{u"src\\A.txt", u"src\\a.txt"}, u"src\\a.txt", 1, 1},
      {{u"src\\A.txt", u"src\\a.txt"}, u"src\\A.txt", 0, 0},
      {{u"src\\A.txt", u"doc\\a.txt"}, u"a.txt", 0, -1},
      {{u"A.TXT", u"src\\a.txt"}, u"a.txt", 0, 0},
      {{u"src\\a.txt", u"A.TXT", u"a.txt"}, u"a.txt", 2, 2},
      {{u"README.TXT"}, u"readme.txt", 0, 0},
      {{u"src\\A.TXT", u"src\\a.Txt"}, u"src\\a.txt", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.pattern) + " in " + U8(c.names.front()) + ", " + U8(c.names.back()));
    HandArchive h;
    for (size_t i = 0; i < c.names.size(); ++i) {
      // Only the picked entry is whole: validating another one fails.
      HandEntry& e = h.Add(c.names[i], std::string(i + 1, 'x'));
      // A flipped CRC bit in every other entry means ValidateEntry and ExtractEntry return 0 only
      // when they act on the picked entry.
      if (static_cast<int>(i) != c.pick) e.storedCrc ^= 1;
    }
    PutFile(P("c.um"), h.Build());
    const std::string out = wutest::MakeTempDir("out");
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("c.um").c_str(), WUARC_MODE_READ, nullptr));
    // This starts at 99 so the result must come from the call. Entry i holds i + 1 bytes, so the
    // size reveals which entry was picked.
    ULONGLONG size = 99;
    EXPECT_EQ(0, a.GetSizeExtractEntry(c.pattern.c_str(), size, 0));
    EXPECT_EQ(static_cast<ULONGLONG>(c.pick + 1), size);
    EXPECT_EQ(c.pick < 0 ? 1 : 0, a.ValidateEntry(c.pattern.c_str()));
    EXPECT_EQ(c.pick < 0 ? 1 : 0, a.ExtractEntry(c.pattern.c_str(), U16(out).c_str(), 0));
    // A failed getter counts as 0, which equals getter + 1 when getter is -1, so case 5 expects 0.
    EXPECT_EQ(static_cast<ULONGLONG>(c.getter + 1),
              a.GetEntryUncompressedSize(c.pattern.c_str(), size) == 0 ? size : 0);
    DWORD crc = 0;
    a.GetEntryCRC32(c.pattern.c_str(), crc);
    // crc stays 0 when no entry has that whole name.
    EXPECT_EQ(c.getter < 0 ? 0 : Crc(std::string(c.getter + 1, 'x')), crc);
    a.Close();
    std::string expected;
    if (c.pick >= 0) {
      std::string path = U8(c.names[c.pick]);
      std::replace(path.begin(), path.end(), '\\', '/');
      // A Snapshot line is the path below the out folder, starting with a slash, then the size and
      // the CRC. For src\a.txt picked as entry 0, that is "/src/a.txt 1 " followed by the CRC of
      // one x.
      expected = "/" + path + " " + std::to_string(c.pick + 1) + " " +
                 std::to_string(Crc(std::string(c.pick + 1, 'x'))) + "\n";
    }
    std::string files, line;  // the files extracted (folders have no size)
    for (std::istringstream lines(Snapshot(out)); std::getline(lines, line);)
      if (line.find(' ') != std::string::npos) files += line + "\n";
    EXPECT_EQ(expected, files);

    ASSERT_EQ(S_OK, a.Open(W("c.um").c_str(), WUARC_MODE_DELETE, nullptr));
    // Delete makes the same choice: only the picked entry is marked, and after Close the archive
    // holds every other name, in order.
    EXPECT_EQ(0, a.DeleteEntryFromArchive(c.pattern.c_str(), 0));
    std::vector<LONG> marks, want;
    for (size_t i = 0; i < c.names.size(); ++i) {
      marks.push_back(a.GetEntryDeleteStatus(static_cast<LONG>(i)));
      want.push_back(static_cast<int>(i) == c.pick ? 1 : 0);
    }
    EXPECT_EQ(want, marks);
    a.Close();
    std::vector<std::u16string> kept = c.names;
    if (c.pick >= 0) kept.erase(kept.begin() + c.pick);
    EXPECT_EQ(kept, Names("c.um"));
  }
}

TEST_F(ArchiveWriteTest, AnnotateRewritesTheEndRecordAndKeepsTrailingBytes) {
  HandArchive h;
  h.Add(u"a.txt", "a");
  // The 500-byte stub puts 500 in the base field of the end record. The signature bytes after the
  // archive must survive each rewrite unchanged.
  std::string stub = Noise(500);
  std::string signature = "signature block";
  PutFile(P("p.exe"), stub + h.Build(stub.size(), u"a rather long first comment") + signature);
  // The first pass shrinks the comment from 27 to 5 characters, and the second grows it to 44. The
  // file therefore loses 44 bytes and then gains 78, and the signature shifts each time.
  for (const char16_t* comment : {u"short", u"a much longer comment than the first one was"}) {
    SCOPED_TRACE(U8(comment));
    CArchive2 a;
    EXPECT_EQ(0, a.Annotate(W("p.exe").c_str(), comment));
    EXPECT_EQ(stub + h.Build(stub.size(), comment) + signature, GetFile(P("p.exe")));
    ASSERT_EQ(S_OK, a.Open(W("p.exe").c_str(), WUARC_MODE_READ, nullptr));
    WCHAR text[128];
    EXPECT_EQ(0, a.GetVolumeComment(text, 128));
    EXPECT_EQ(comment, std::u16string(text));
  }
}

TEST_F(ArchiveWriteTest, AFailedCommentLeavesTheArchiveAsItWas) {
  // A disk that fails part-way: the new end record with a long comment
  // does not fit. With and without bytes behind the end record.
  HandArchive h;
  h.Add(u"a.txt", "a");
  // 1000 characters take 2000 bytes in the end record, far more than the 100 bytes the size limit
  // allows beyond the current file.
  std::u16string longComment(1000, u'c');
  for (const std::string& trailing : {std::string(), std::string("signature block")}) {
    SCOPED_TRACE(trailing);
    std::string before = h.Build(0, u"old") + trailing;
    PutFile(P("c.um"), before);
    ScriptedProgress progress;
    CArchive2 a;
    // Annotate reports through the progress object set by this Open, even though the archive is
    // closed again first.
    ASSERT_EQ(S_OK, a.Open(W("c.um").c_str(), WUARC_MODE_READ, &progress));  // sets the progress
    a.Close();
    {
      // The limit lasts only for this block, so the checks below read and reopen the file without
      // it.
      wutest::FileSizeLimit limit(before.size() + 100);
      EXPECT_EQ(WU_E_WRITE, a.Annotate(W("c.um").c_str(), longComment.c_str()));
    }
    EXPECT_EQ(WUARC_ERR_WRITE, progress.errors.back());
    // The file keeps its old bytes whether or not anything followed the end record.
    EXPECT_EQ(before, GetFile(P("c.um")));
    ASSERT_EQ(S_OK, a.Open(W("c.um").c_str(), WUARC_MODE_READ, nullptr));
    WCHAR text[1024];
    EXPECT_EQ(0, a.GetVolumeComment(text, 1024));
    EXPECT_EQ(u"old", std::u16string(text));
    EXPECT_EQ(0, a.ValidateEntry(u"*.*"));
    a.Close();
  }
}

TEST_F(ArchiveWriteTest, CreatingOverAFileReplacesItOnlyWhenTheNewArchiveIsWhole) {
  PutFile(P("big.bin"), Noise(200000));
  std::string old = HandArchive().Build(0, u"old one");
  PutFile(P("n.um"), old);
  // The unusual bits 0751 let the test see that the replacement archive takes them over.
  ASSERT_EQ(0, chmod(P("n.um").c_str(), 0751));
  {
    // Abandoned (destroyed unclosed) after a failed add: the old file and
    // nothing else.
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("n.um").c_str(), WUARC_MODE_CREATE, nullptr));
    // 50,000 bytes cannot hold the 200,000 stored noise bytes, so the add fails part-way. Leaving
    // the block then destroys the unclosed archive.
    wutest::FileSizeLimit limit(50000);
    EXPECT_EQ(WU_E_WRITE, a.AddEntryToArchive(W("big.bin").c_str(), 0, 0, 0, nullptr));
  }
  EXPECT_EQ(old, GetFile(P("n.um")));
  EXPECT_FALSE(Exists(P("~n.um")));

  // A whole new archive takes the old file's place and its permission bits.
  Create("n.um", {"big.bin"}, 0);
  // Written without the limit, the new archive replaces the old file and keeps its mode of 0751.
  EXPECT_EQ(std::vector<std::u16string>{u"big.bin"}, Names("n.um"));
  EXPECT_EQ(0751u, ModeOf(P("n.um")));
  EXPECT_FALSE(Exists(P("~n.um")));

  // A read-only file or a folder of that name is refused at once.
  ASSERT_EQ(0, chmod(P("n.um").c_str(), 0444));
  // A folder named d.um and a read-only n.um are both refused at Open, before anything is written.
  MakeDir("d.um");
  for (const char* name : {"n.um", "d.um"}) {
    CArchive2 a;
    EXPECT_EQ(WU_E_CREATE_FILE, a.Open(W(name).c_str(), WUARC_MODE_CREATE, nullptr)) << name;
  }
}

// Free space comes through a seam, so any disk can be presented.
struct FakeDisk {
  // These are static so that the plain function Info can read them. They keep their values from
  // test to test, so each test sets the ones it relies on.
  static ULONGLONG freeBytes;
  static const char16_t* fileSystem;
  // The path is ignored: every folder reports the same free bytes and file-system name, which is
  // copied with its terminating zero.
  static BOOL Info(LPCWSTR, tARCDISKINFO* info) {
    info->freeBytes = freeBytes;
    int i = 0;
    for (; fileSystem[i]; ++i) info->fileSystem[i] = fileSystem[i];
    info->fileSystem[i] = 0;
    return TRUE;
  }
};
ULONGLONG FakeDisk::freeBytes = 0;
const char16_t* FakeDisk::fileSystem = u"ext4";

class SpaceTest : public ArchiveWriteTest {
 protected:
  void SetUp() override {
    ArchiveWriteTest::SetUp();
    // The seam is installed for each test and cleared again in TearDown.
    ArcSetDiskInfoSource(&FakeDisk::Info);
  }
  void TearDown() override { ArcSetDiskInfoSource(nullptr); }
};

TEST_F(SpaceTest, ExtractionNeedsTheUncompressedSize) {
  HandArchive h;
  h.Add(u"a.bin", Text(300 * 1024), 1);
  PutFile(P("s.um"), h.Build());
  MakeDir("out");
  ScriptedProgress progress;
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("s.um").c_str(), WUARC_MODE_READ, &progress));
  FakeDisk::fileSystem = u"ext4";
  // 299 KiB is one KiB short of the 300 KiB the entry expands to. Its deflated size is far
  // smaller, so the check must count the uncompressed size.
  FakeDisk::freeBytes = 299 * 1024;
  EXPECT_EQ(1, a.IsSpaceForExtractAll(W("out").c_str(), 0));
  EXPECT_EQ(WU_E_NO_SPACE, a.ExtractAll(W("out").c_str(), 0));
  EXPECT_EQ(WUARC_ERR_DISK_SPACE, progress.errors.back());
  EXPECT_FALSE(Exists(P("out/a.bin")));
  // Free space equal to the need is enough.
  FakeDisk::freeBytes = 300 * 1024;
  EXPECT_EQ(0, a.IsSpaceForExtractAll(W("out").c_str(), 0));
  EXPECT_EQ(0, a.ExtractAll(W("out").c_str(), 0));
  // A folder that does not exist counts as a bad name, not as a shortage of space.
  EXPECT_EQ(WU_E_BAD_FILE_NAME, a.IsSpaceForExtractAll(W("missing").c_str(), 0));
}

TEST_F(SpaceTest, FatVolumesOfferAtMostFourGiB) {
  // A sparse 5 GiB file: adding it needs 5 GiB.
  int fd = open(P("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, 5LL << 30));
  close(fd);
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("big.um").c_str(), WUARC_MODE_CREATE, nullptr));
  // 100 GiB free is plenty, yet FAT and FAT32 count as offering at most 4 GiB, so the 5 GiB file
  // does not fit there; on ext4 it does.
  FakeDisk::freeBytes = 100ULL << 30;
  for (const char16_t* fs : {u"FAT32", u"FAT"}) {
    FakeDisk::fileSystem = fs;
    EXPECT_EQ(1, a.IsSpaceForAddEntry(W("big.bin").c_str(), 0)) << U8(fs);
  }
  FakeDisk::fileSystem = u"ext4";
  EXPECT_EQ(0, a.IsSpaceForAddEntry(W("big.bin").c_str(), 0));
  // A small FAT volume offers what it has, not 4 GiB.
  FakeDisk::fileSystem = u"FAT32";
  // With only 1 MiB free, the FAT32 cap plays no part, and the 2 MiB stored file does not fit; the
  // add is refused with WU_E_NO_SPACE.
  FakeDisk::freeBytes = 1 << 20;
  PutFile(P("two.bin"), Noise(2 << 20));
  EXPECT_EQ(1, a.IsSpaceForAddEntry(W("two.bin").c_str(), 0));
  EXPECT_EQ(WU_E_NO_SPACE, a.AddEntryToArchive(W("two.bin").c_str(), 0, 0, 0, nullptr));
  a.Close();
}

}  // namespace
}  // namespace archtest
