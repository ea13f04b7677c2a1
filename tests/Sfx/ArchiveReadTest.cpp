// Reading "UM" archives: archives written byte by byte from the format,
// packages behind a stub, damaged and hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Sfx/CArchive2.h"
#include "foundation/WuStatus.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "tests/Sfx/ArchiveTestUtil.h"

namespace archtest {
namespace {

// Exercises CArchive2 reading archives built in memory by HandArchive: each test writes the bytes
// with PutFile, opens them with Open in read mode, queries or extracts, and then checks the files
// on disk, the returned codes and the events ScriptedProgress records. The fixture supplies a
// four-entry sample archive and a checker for its extraction, which several tests share. Open must
// succeed before any query or extraction, and Close lets the same CArchive2 object open another
// archive. kTime is the modification time the sample entries carry, read back through stat after
// extraction.
constexpr time_t kTime = 1577934245;  // 2020-01-02 03:04:05 UTC

// Adds the sample archive and the check of its extracted form to the ArchiveTest fixture.
class ArchiveReadTest : public ArchiveTest {
 protected:
  // A small archive of every kind of entry.
  HandArchive Sample() {
    HandArchive a;
    // Entries are indexed in the order they are added: this folder entry (trailing backslash, no
    // data, attribute 0x10) is 0, readme.txt is 1, empty.bin is 2 and raw.bin is 3, as later
    // index-based calls assume.
    a.Add(u"docs\\", "", 0, FileTimeOf(kTime), 0x10);
    // Method 1 is the one GetEntryCompressionType reports back, and the damaged-stream tests pair
    // it with RawDeflate output; its 5000 bytes plus raw.bin's 3000 give the 8000 that
    // GetSizeExtractAll totals.
    a.Add(u"docs\\readme.txt", Text(5000), 1, FileTimeOf(kTime));
    // A zero-length entry under method 1 must still produce an empty file, not be skipped.
    a.Add(u"docs\\empty.bin", "", 1, FileTimeOf(kTime));
    a.Add(u"raw.bin", Noise(3000), 0, FileTimeOf(kTime), 0x01);  // read-only
    return a;
  }

  // Checks contents, restored modification times and the mapping of attributes onto POSIX mode
  // bits for the sample extracted into the given folder.
  void ExpectSampleExtracted(const std::string& to) {
    EXPECT_EQ(Text(5000), GetFile(to + "/docs/readme.txt"));
    EXPECT_TRUE(Exists(to + "/docs/empty.bin"));
    EXPECT_EQ("", GetFile(to + "/docs/empty.bin"));
    EXPECT_EQ(Noise(3000), GetFile(to + "/raw.bin"));
    struct stat st;
    // ASSERT rather than EXPECT, so st is never read after a failed stat.
    ASSERT_EQ(0, stat((to + "/raw.bin").c_str(), &st));
    EXPECT_EQ(kTime, st.st_mtime);
    EXPECT_EQ(0, st.st_mode & 0222) << "read-only attribute clears the write bits";
    ASSERT_EQ(0, stat((to + "/docs/readme.txt").c_str(), &st));
    EXPECT_EQ(kTime, st.st_mtime);
    // An entry without the read-only attribute keeps the owner's write bit.
    EXPECT_NE(0, st.st_mode & 0200);
  }
};

// Covers the plain read path: Open, the metadata queries by index and by name, the comment, then
// extraction and validation.
TEST_F(ArchiveReadTest, HandWrittenArchiveOpensListsAndExtracts) {
  // Offset 0 means no stub precedes the archive; the second argument becomes the volume comment.
  PutFile(P("a.um"), Sample().Build(0, u"a comment"));
  MakeDir("out");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("a.um").c_str(), WUARC_MODE_READ, nullptr));
  // The count includes the folder entry, so it is 4, not 3.
  EXPECT_EQ(4, a.GetArchiveCount());
  EXPECT_FALSE(a.GetArchiveSEAStatus());
  // 1 is the value a single-file, stub-free archive reports.
  EXPECT_EQ(1, a.GetMultiVolumeStatus());

  WCHAR name[260];
  a.GetEntryName(1, name, 260);
  EXPECT_EQ(u"docs\\readme.txt", std::u16string(name));
  // Index 4 is one past the last entry (indexes 0 to 3).
  a.GetEntryName(4, name, 260);
  EXPECT_EQ(u"", std::u16string(name)) << "out of range gives an empty name";

  ULONGLONG size = 0;
  // The name overloads return 0 when an entry is found and 1 when none is.
  EXPECT_EQ(0, a.GetEntryUncompressedSize(u"DOCS\\README.TXT", size)) << "names ignore case";
  EXPECT_EQ(5000u, size);
  // A miss also resets the output size to 0 instead of leaving the previous 5000.
  EXPECT_EQ(1, a.GetEntryUncompressedSize(u"missing", size));
  EXPECT_EQ(0u, size);
  DWORD crc = 0, method = 9, attributes = 0;
  // LONG{3} selects the index overload rather than a name overload; index 3 is raw.bin.
  a.GetEntryCRC32(LONG{3}, crc);
  EXPECT_EQ(Crc(Noise(3000)), crc);
  a.GetEntryCompressionType(LONG{1}, method);
  EXPECT_EQ(1u, method);
  a.GetEntryFileAttributes(u"raw.bin", attributes);
  EXPECT_EQ(1u, attributes);
  FILETIME t{};
  a.GetEntryFileTime(LONG{3}, t);
  EXPECT_EQ(FileTimeOf(kTime), platform::FileTimeToU64(t));
  ULONGLONG total = 0;
  a.GetSizeExtractAll(total);
  EXPECT_EQ(8000u, total);
  WCHAR comment[64];
  EXPECT_EQ(0, a.GetVolumeComment(comment, 64));
  EXPECT_EQ(u"a comment", std::u16string(comment));
  // "a comment" has 9 characters, so with its terminator it needs 10; a buffer of 9 is refused.
  EXPECT_EQ(WU_E_BUFFER_TOO_SMALL, a.GetVolumeComment(comment, 9));

  EXPECT_EQ(0, a.ExtractAll(W("out").c_str(), 0));
  // Every entry matches the pattern "*.*" and passes its check, so the result is 0.
  EXPECT_EQ(0, a.ValidateEntry(u"*.*"));
  EXPECT_EQ(0, a.Close());
  // The files are checked after Close, once the archive has finished with them.
  ExpectSampleExtracted(P("out"));
}

// Shows that an archive placed after a 70000-byte stub is found by scanning back from the end of
// the file.
TEST_F(ArchiveReadTest, PackageBehindStubReadsLikeThePlainArchive) {
  // The trailing bytes end with a false end signature: a candidate that
  // describes no directory is passed over.
  std::string stub = Noise(70000, 7);
  // Signature plus 52 filler bytes: it looks like an end record but points at no valid directory.
  std::string fake = "UM\x05\x0C" + std::string(52, '\x01');
  // Pads the trailing bytes to 5376 so the fake record sits at the very end, the first candidate
  // met when scanning back, well inside the window.
  std::string trailing = Noise(5376 - fake.size(), 9) + fake;
  // Build(stub.size()) records offsets as seen from the start of the whole file, so they stay
  // valid after the stub is prepended.
  PutFile(P("setup.exe"), stub + Sample().Build(stub.size()) + trailing);
  MakeDir("out");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("setup.exe").c_str(), WUARC_MODE_READ, nullptr));
  // A non-empty stub makes the archive report itself as self-extracting.
  EXPECT_TRUE(a.GetArchiveSEAStatus());
  EXPECT_EQ(4, a.GetArchiveCount());
  EXPECT_EQ(0, a.ExtractAll(W("out").c_str(), 0));
  a.Close();
  ExpectSampleExtracted(P("out"));
}

// Pins the size of the window scanned back from the end for the end record.
TEST_F(ArchiveReadTest, EndRecordOutsideTheScanWindowIsNotFound) {
  std::string archive = Sample().Build();
  // endAndTexts is everything from the last end signature to the end of the archive; padding by
  // 32768 minus its length puts that signature exactly 32768 bytes from the end of the file.
  std::string endAndTexts = archive.substr(archive.rfind("UM\x05\x0C"));
  // The end record starts 32,768 bytes before the end: still in the window.
  PutFile(P("edge.um"), archive + std::string(32768 - endAndTexts.size(), 'x'));
  // One byte further out it is not.
  PutFile(P("far.um"), archive + std::string(32769 - endAndTexts.size(), 'x'));
  // A file holding only the signature is too short to carry an end record.
  PutFile(P("tiny.um"), "UM\x05\x0C");
  CArchive2 a;
  EXPECT_EQ(S_OK, a.Open(W("edge.um").c_str(), WUARC_MODE_READ, nullptr));
  a.Close();
  ScriptedProgress progress;
  // From here on a progress object is passed, so each failure is also reported to it; the edge.um
  // open had none and reports nothing.
  EXPECT_EQ(WU_E_BAD_SIGNATURE, a.Open(W("far.um").c_str(), WUARC_MODE_READ, &progress));
  EXPECT_EQ(WU_E_BAD_SIGNATURE, a.Open(W("tiny.um").c_str(), WUARC_MODE_READ, &progress));
  // A missing file returns WU_E_FILE_EXISTS, and the progress object gets WUARC_ERR_NO_FILE.
  EXPECT_EQ(WU_E_FILE_EXISTS, a.Open(W("none.um").c_str(), WUARC_MODE_READ, &progress));
  EXPECT_EQ((std::vector<HRESULT>{WUARC_ERR_SIGNATURE, WUARC_ERR_SIGNATURE, WUARC_ERR_NO_FILE}),
            progress.errors);
  // After a failed Open the object reports -1 entries rather than the count from an earlier
  // archive.
  EXPECT_EQ(-1, a.GetArchiveCount());
}

// A stored (method 0) entry with one flipped data bit: the CRC check catches it, but the written
// bytes are kept.
TEST_F(ArchiveReadTest, CorruptStoredEntryFailsItsCrcAndStaysOnDisk) {
  HandArchive h;
  h.Add(u"a.bin", Noise(1000), 0);
  std::string bytes = h.Build();
  bytes[64 + 10 + 500] ^= 0x40;  // a byte of the stored data
  PutFile(P("bad.um"), bytes);
  MakeDir("out");
  ScriptedProgress progress;
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("bad.um").c_str(), WUARC_MODE_READ, &progress));
  // ValidateEntry by index runs the same CRC check without writing anything.
  EXPECT_EQ(WU_E_BAD_DATA, a.ValidateEntry(LONG{0}));
  EXPECT_EQ(WU_E_BAD_DATA, a.ExtractAll(W("out").c_str(), 0));
  EXPECT_EQ(WUARC_ERR_CRC, progress.errors.back());
  // The damaged file stays at its full 1000 bytes rather than being deleted.
  EXPECT_EQ(1000u, GetFile(P("out/a.bin")).size());
}

// Damaged deflate data must end with an error, whatever zlib makes of it.
TEST_F(ArchiveReadTest, DamagedDeflateStreamsEndWithADataError) {
  // 700000 bytes of text followed by noise gives a stream long enough to span several deflate
  // blocks.
  std::string data = Text(400000) + Noise(300000);
  std::string full = RawDeflate(data);
  struct Case {
    const char* what;
    std::string stored;  // stored bytes
    ULONGLONG size;      // recorded uncompressed size
  } cases[] = {
      {"truncated to a third", full.substr(0, full.size() / 3), data.size()},
      {"cut one byte short", full.substr(0, full.size() - 1), data.size()},
      {"output longer than recorded", full, data.size() - 100},
      {"stray bytes after the stream", full + "junk", data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandArchive h;
    HandEntry& e = h.Add(u"big.bin", data, 1);
    // Replacing the stored bytes and the recorded size after Add, and recomputing storedCrc over
    // the new bytes, means only decompression itself can detect the damage.
    e.stored = c.stored;
    e.size = c.size;
    e.storedCrc = Crc(c.stored);
    PutFile(P("damaged.um"), h.Build());
    // A fresh folder per case, so output left by one case cannot affect the next.
    std::string out = wutest::MakeTempDir("out");
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("damaged.um").c_str(), WUARC_MODE_READ, nullptr));
    EXPECT_EQ(WU_E_BAD_DATA, a.ExtractAll(U16(out).c_str(), 0));
    a.Close();
    struct stat st;
    ASSERT_EQ(0, stat((out + "/big.bin").c_str(), &st));
    // Even when the stream yields more than the recorded size, the written file never grows past
    // the original data.
    EXPECT_LE(static_cast<ULONGLONG>(st.st_size), data.size()) << "output is bounded";
  }
}

// Data the decompressor refuses is damaged data, reported as a CRC
// mismatch is (0xAAAAAAAF with 0x8004E00B), though the CRC fields agree with
// the stored bytes: nothing failed to be written. The file stays as far as
// it got, as one that fails its CRC check does. A write that really fails
// (a full disk) on the same path is still a write failure.
TEST_F(ArchiveReadTest, StreamsTheDecompressorRefusesAreDamagedData) {
  // The first loop uses zlib directly to find a deflate prefix that zlib rejects rather than
  // merely waits on.
  std::string data = Text(5000);
  std::string full = RawDeflate(data);
  // A stream cut short where the zero byte offered at the end of the input
  // makes it invalid (rather than merely unfinished).
  std::string refusedCut;
  // Tries the shortest prefixes first, so refusedCut is the shortest one that fails.
  for (size_t n = 1; n < full.size() && refusedCut.empty(); ++n) {
    std::string cut = full.substr(0, n) + std::string(1, '\0');
    z_stream z{};
    // Window bits of -15 select raw deflate with no zlib header, matching RawDeflate.
    inflateInit2(&z, -15);
    // Twice the data size, so running out of output space never stops inflate before it sees the
    // error.
    std::string out(data.size() * 2, '\0');
    z.next_in = reinterpret_cast<Bytef*>(cut.data());
    z.avail_in = static_cast<uInt>(cut.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Only the prefix is kept; the zero byte was just the probe used to find the failure point.
    if (inflate(&z, Z_NO_FLUSH) == Z_DATA_ERROR) refusedCut = full.substr(0, n);
    inflateEnd(&z);
  }
  // Without such a prefix the third case would be meaningless, so the test stops here.
  ASSERT_FALSE(refusedCut.empty());
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"invalid block type", std::string("\xff\xff\xff\xff") + full},
      {"stored block lengths that disagree", std::string("\x01\x05\x00\x00\x00hello", 10)},
      {"cut short, its end refused", refusedCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandArchive h;
    HandEntry& e = h.Add(u"big.bin", data, 1);
    e.stored = c.stored;
    e.storedCrc = Crc(c.stored);
    PutFile(P("refused.um"), h.Build());
    std::string out = wutest::MakeTempDir("out");
    ScriptedProgress progress;
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("refused.um").c_str(), WUARC_MODE_READ, &progress));
    EXPECT_EQ(WU_E_BAD_DATA, a.ExtractAll(U16(out).c_str(), 0));
    // Exactly one event, a CRC error, whose text names the entry.
    EXPECT_EQ(std::vector<HRESULT>{WUARC_ERR_CRC}, progress.errors);
    EXPECT_EQ(std::vector<std::u16string>{u"big.bin"}, progress.errorTexts);
    EXPECT_TRUE(Exists(out + "/big.bin"));
    a.Close();
  }

  // The second part checks that a genuine write failure on the same path is still reported as a
  // write error.
  HandArchive sound;
  sound.Add(u"big.bin", Noise(300000), 1);
  PutFile(P("sound.um"), sound.Build());
  std::string out = wutest::MakeTempDir("out");
  ScriptedProgress progress;
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("sound.um").c_str(), WUARC_MODE_READ, &progress));
  {
    // The limit lives in this scope, so it is lifted again before Close and the file checks;
    // 100000 is below the 300000 bytes of output.
    wutest::FileSizeLimit limit(100000);
    EXPECT_EQ(WU_E_WRITE, a.ExtractAll(U16(out).c_str(), 0));
  }
  a.Close();
  EXPECT_EQ(std::vector<HRESULT>{WUARC_ERR_WRITE}, progress.errors);
  // The partial file holds exactly the 100000 bytes allowed before the write failed.
  EXPECT_EQ(100000u, GetFile(out + "/big.bin").size()) << "kept as far as it got";
}

// Names that would leave the target folder are refused; nothing is written
// outside it.
TEST_F(ArchiveReadTest, UnsafeNamesAreRefused) {
  // Each name tries a different escape: parent steps, rooted paths with either separator, a drive
  // prefix, an empty path part, or a drive-relative name.
  const char16_t* names[] = {u"..\\evil.txt",  u"a\\..\\..\\evil.txt", u"\\evil.txt",
                             u"/evil.txt",     u"C:\\evil.txt",       u"a\\\\evil.txt",
                             u"a/../../evil.txt", u"..",              u"sub\\..\\..\\evil.txt",
                             u"c:evil.txt"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(U8(name));
    HandArchive h;
    // fine.txt is entry 0, ahead of the unsafe entry 1, so the final check shows earlier entries
    // are still written when a later one is refused.
    h.Add(u"fine.txt", "ok");
    h.Add(name, "evil");
    PutFile(P("x.um"), h.Build());
    std::string box = wutest::MakeTempDir("box");
    // Extracting into box/target leaves box itself as a place where an escaped file would show up.
    mkdir((box + "/target").c_str(), 0755);
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("x.um").c_str(), WUARC_MODE_READ, nullptr));
    EXPECT_EQ(WU_E_BAD_FILE_NAME, a.ExtractAll(U16(box + "/target").c_str(), 0));
    // Index 1 is the unsafe entry, so extracting it alone is refused too.
    EXPECT_EQ(WU_E_BAD_FILE_NAME, a.ExtractEntry(LONG{1}, nullptr, U16(box + "/target").c_str(), 0));
    a.Close();
    EXPECT_FALSE(Exists(box + "/evil.txt"));
    EXPECT_FALSE(Exists("/evil.txt"));
    EXPECT_EQ("ok", GetFile(box + "/target/fine.txt"));
  }
}

// A drive is only a letter and ':' at the start of a name: entries whose
// second character is a ':' (a clock time before ten) are names, at the
// top and in folders, extracted whole and flat, by pattern and by index.
TEST_F(ArchiveReadTest, NamesWithAColonAfterTheFirstCharacterExtract) {
  // Covers names with a colon at positions other than the second, top-level and inside folders.
  HandArchive h;
  h.Add(u"9:15 meeting.txt", "meeting");
  h.Add(u"1:30 take.wav", Noise(2000), 1);
  // A folder entry with time 0 and attribute 0x10, so later entries can sit under 1:2.
  h.Add(u"1:2\\", "", 0, 0, 0x10);
  h.Add(u"1:2\\3:4.txt", "three four");
  h.Add(u"docs\\12:30.txt", "half past");
  PutFile(P("x.um"), h.Build());
  MakeDir("all");
  MakeDir("flat");
  MakeDir("some");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("x.um").c_str(), WUARC_MODE_READ, nullptr));
  EXPECT_EQ(0, a.ExtractAll(W("all").c_str(), 0));
  EXPECT_EQ("meeting", GetFile(P("all/9:15 meeting.txt")));
  EXPECT_TRUE(Noise(2000) == GetFile(P("all/1:30 take.wav")));
  EXPECT_EQ("three four", GetFile(P("all/1:2/3:4.txt")));
  EXPECT_EQ("half past", GetFile(P("all/docs/12:30.txt")));
  // The top level holds only these four names; the folder entry 1:2 became a real folder.
  EXPECT_EQ("1:2 1:30 take.wav 9:15 meeting.txt docs", Names(P("all")));
  EXPECT_EQ(0, a.ExtractAll(W("flat").c_str(), WUARC_EXTRACT_FLAT));
  // Flat extraction drops every folder part and writes only files, so the 1:2 folder entry creates
  // nothing.
  EXPECT_EQ("12:30.txt 1:30 take.wav 3:4.txt 9:15 meeting.txt", Names(P("flat")));
  EXPECT_EQ(0, a.ExtractEntry(u"9:15 meeting.txt", W("some").c_str(), 0));
  EXPECT_EQ(0, a.ExtractEntry(u"*.wav", W("some").c_str(), WUARC_EXTRACT_FLAT));
  // Index 3 is 1:2\3:4.txt; with flags 0 it keeps its folder, which accounts for 1:2 in the
  // listing below.
  EXPECT_EQ(0, a.ExtractEntry(LONG{3}, nullptr, W("some").c_str(), 0));
  EXPECT_EQ("1:2 1:30 take.wav 9:15 meeting.txt", Names(P("some")));
  EXPECT_EQ("three four", GetFile(P("some/1:2/3:4.txt")));
  a.Close();
}

// Links already in the target point outside it; each entry tries to write through one of them.
TEST_F(ArchiveReadTest, SymbolicLinksInTheTargetAreNeverFollowed) {
  MakeDir("outside");
  MakeDir("target");
  PutFile(P("outside/victim.txt"), "precious");
  ASSERT_EQ(0, symlink(P("outside").c_str(), P("target/dir").c_str()));
  ASSERT_EQ(0, symlink(P("outside/victim.txt").c_str(), P("target/file.txt").c_str()));
  // Through a folder link onto an existing file, onto a file link, and through a folder link to a
  // new file.
  for (const char16_t* name : {u"dir\\victim.txt", u"file.txt", u"dir\\new.txt"}) {
    SCOPED_TRACE(U8(name));
    HandArchive h;
    h.Add(name, "overwritten");
    PutFile(P("x.um"), h.Build());
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("x.um").c_str(), WUARC_MODE_READ, nullptr));
    // WUARC_EXTRACT_NO_ASK rules out the overwrite question, so the failure comes only from
    // refusing the link.
    EXPECT_EQ(WU_E_CREATE_FILE, a.ExtractAll(W("target").c_str(), WUARC_EXTRACT_NO_ASK));
    a.Close();
    EXPECT_EQ("precious", GetFile(P("outside/victim.txt")));
    EXPECT_FALSE(Exists(P("outside/new.txt")));
  }
}

// Checks the platform call the extractor relies on when creating output files.
TEST_F(ArchiveReadTest, CreateFileNoFollowRefusesALinkButCreatesFiles) {
  PutFile(P("real.txt"), "keep");
  ASSERT_EQ(0, symlink(P("real.txt").c_str(), P("link.txt").c_str()));
  HANDLE h = platform::CreateFileNoFollow(W("link.txt").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL);
  // A link is refused with ERROR_ACCESS_DENIED and its target is left as it was.
  EXPECT_EQ(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ("keep", GetFile(P("real.txt")));
  h = platform::CreateFileNoFollow(W("new.txt").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ("abc", GetFile(P("new.txt")));
  // CREATE_ALWAYS on an ordinary file truncates it to empty.
  h = platform::CreateFileNoFollow(W("real.txt").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << "a plain existing file is truncated as usual";
  CloseHandle(h);
  EXPECT_EQ("", GetFile(P("real.txt")));
}

// Covers flat extraction and the results of ExtractEntry by index range, exact name and pattern.
TEST_F(ArchiveReadTest, FlatExtractionAndEntryResults) {
  PutFile(P("a.um"), Sample().Build());
  MakeDir("flat");
  MakeDir("one");
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("a.um").c_str(), WUARC_MODE_READ, nullptr));
  EXPECT_EQ(0, a.ExtractAll(W("flat").c_str(), WUARC_EXTRACT_FLAT));
  EXPECT_EQ(Text(5000), GetFile(P("flat/readme.txt")));
  EXPECT_FALSE(Exists(P("flat/docs")));

  LONG two = 2;
  // Starting at index 1 with the pointed-to value 2 extracts entries 1 and 2 and stops before 3.
  EXPECT_EQ(0, a.ExtractEntry(LONG{1}, &two, W("one").c_str(), 0));
  EXPECT_TRUE(Exists(P("one/docs/readme.txt")));
  EXPECT_TRUE(Exists(P("one/docs/empty.bin")));
  EXPECT_FALSE(Exists(P("one/raw.bin")));
  // Index 4 matches no entry, which returns 1 rather than an error.
  EXPECT_EQ(1, a.ExtractEntry(LONG{4}, nullptr, W("one").c_str(), 0)) << "nothing at that index";
  // The pattern is matched against the file-name part, so "raw.bin" finds the top-level entry.
  EXPECT_EQ(0, a.ExtractEntry(u"raw.bin", W("one").c_str(), 0)) << "file-name part matches";
  EXPECT_EQ(1, a.ExtractEntry(u"nothing*", W("one").c_str(), 0));
  // The catch-all pattern "*" returns WU_E_BUFFER_TOO_SMALL instead of extracting.
  EXPECT_EQ(WU_E_BUFFER_TOO_SMALL, a.ExtractEntry(u"*", W("one").c_str(), 0));
  // With a target folder that does not exist, extraction gives WU_E_NO_SPACE while the space check
  // gives E_INVALIDARG.
  EXPECT_EQ(WU_E_NO_SPACE, a.ExtractEntry(u"*.txt", W("missing").c_str(), 0));
  EXPECT_EQ(E_INVALIDARG, a.IsSpaceForExtractEntry(u"*.txt", W("missing").c_str(), 0));
  a.Close();

  HandArchive bad;
  // Add returns the entry, so flipping a bit of its storedCrc damages only this archive's one
  // entry.
  bad.Add(u"a.bin", "data").storedCrc ^= 1;
  PutFile(P("bad.um"), bad.Build());
  ASSERT_EQ(S_OK, a.Open(W("bad.um").c_str(), WUARC_MODE_READ, nullptr));
  // An entry that fails its check returns its error code, not the 1 used for "nothing matched".
  EXPECT_EQ(WU_E_BAD_DATA, a.ExtractEntry(LONG{0}, nullptr, W("one").c_str(), 0))
      << "a failed entry is reported, not 1";
}

// The overwrite question: answers, remembered all-decisions per kind,
// read-only targets, the no-ask flag, and cancel.
TEST_F(ArchiveReadTest, OverwriteDecisions) {
  // a, b and c are overwritten as ordinary files; r and s are made read-only below and form the
  // second kind of file.
  HandArchive h;
  for (const char16_t* n : {u"a.txt", u"b.txt", u"c.txt", u"r.txt", u"s.txt"}) h.Add(n, "new");
  PutFile(P("a.um"), h.Build());
  // Going by the case names, answer 1 is yes, 2 no, 3 yes to all and 4 no to all; e.g. {4,1,1}
  // keeps a, b and c after a single question, then asks about r and s separately, giving "ooonn"
  // after 3 questions.
  struct Case {
    const char* what;
    std::deque<HRESULT> answers;
    DWORD flags;
    bool withProgress;
    const char* expected;  // "n" new or "o" old, for a b c r s
    size_t questions;
    HRESULT result;
  } cases[] = {
      {"yes, no, yes, then read-only yes-to-all", {1, 2, 1, 3}, 0, true, "nonnn", 4, 0},
      {"yes to all asks once per kind", {3, 3}, 0, true, "nnnnn", 2, 0},
      {"no to all keeps every ordinary file", {4, 1, 1}, 0, true, "ooonn", 3, 0},
      {"read-only no-to-all is its own decision", {1, 1, 1, 4}, 0, true, "nnnoo", 4, 0},
      {"no answer means overwrite", {}, 0, true, "nnnnn", 5, 0},
      {"flag 4 never asks", {2, 2, 2, 2, 2}, WUARC_EXTRACT_NO_ASK, true, "nnnnn", 0, 0},
      {"without progress object nobody is asked", {}, 0, false, "nnnnn", 0, 0},
      {"cancel stops at once", {1, WU_E_CANCELLED}, 0, true, "noooo", 2, WU_E_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = wutest::MakeTempDir("out");
    for (const char* n : {"a.txt", "b.txt", "c.txt", "r.txt", "s.txt"}) PutFile(out + "/" + n, "old");
    // The read-only targets, for which a remembered all-decision from the ordinary files does not
    // apply.
    chmod((out + "/r.txt").c_str(), 0444);
    chmod((out + "/s.txt").c_str(), 0444);
    ScriptedProgress progress;
    progress.answers = c.answers;
    CArchive2 a;
    // Without a progress object nobody is asked, and progress.asked stays empty.
    ASSERT_EQ(S_OK, a.Open(W("a.um").c_str(), WUARC_MODE_READ, c.withProgress ? &progress : nullptr));
    EXPECT_EQ(c.result, a.ExtractAll(U16(out).c_str(), c.flags));
    a.Close();
    std::string got;
    for (const char* n : {"a.txt", "b.txt", "c.txt", "r.txt", "s.txt"})
      got += GetFile(out + "/" + n) == "new" ? 'n' : 'o';
    EXPECT_EQ(c.expected, got);
    EXPECT_EQ(c.questions, progress.asked.size());
    // Only for cases that answered and finished normally does every one of the five files count as
    // either overwritten or skipped.
    if (!c.answers.empty() && !(c.flags & WUARC_EXTRACT_NO_ASK) && c.result == 0) {
      EXPECT_EQ(5, progress.Count(WUARC_STATUS_OVERWRITTEN) + progress.Count(WUARC_STATUS_SKIPPED));
    }
  }
}

// An existing file is replaced only by a whole, correct new one: a write
// that a failing disk cuts short, a damaged entry and a cancel leave it as
// it was. The file that replaces it keeps its permission bits.
TEST_F(ArchiveReadTest, ExtractionReplacesAFileOnlyWithAWholeOne) {
  // An existing file may be replaced only by a complete and correct new one, and the replacement
  // keeps the old permission bits.
  HandArchive h;
  h.Add(u"big.bin", Noise(300000), 0);
  h.Add(u"small.txt", "new small", 1);
  PutFile(P("r.um"), h.Build());
  HandArchive bad;
  bad.Add(u"big.bin", Noise(1000), 0).storedCrc ^= 1;
  PutFile(P("bad.um"), bad.Build());
  std::string out = wutest::MakeTempDir("out");
  auto listing = [&] {
    std::vector<std::string> names;
    for (const char* n : {"big.bin", "small.txt"}) names.push_back(GetFile(out + "/" + n));
    return names;
  };
  PutFile(out + "/big.bin", "old big");
  PutFile(out + "/small.txt", "old small");
  // An unusual mode, so the final check can tell it was carried over to the replacement.
  ASSERT_EQ(0, chmod((out + "/big.bin").c_str(), 0751));
  const std::vector<std::string> old = listing();
  CArchive2 a;
  ASSERT_EQ(S_OK, a.Open(W("r.um").c_str(), WUARC_MODE_READ, nullptr));
  {
    // The 300000-byte entry cannot be written under a 100000-byte limit, so its write fails
    // partway.
    wutest::FileSizeLimit limit(100000);
    EXPECT_EQ(WU_E_WRITE, a.ExtractEntry(u"big.bin", U16(out).c_str(), WUARC_EXTRACT_NO_ASK));
  }
  a.Close();
  ASSERT_EQ(S_OK, a.Open(W("bad.um").c_str(), WUARC_MODE_READ, nullptr));
  // bad.um holds only big.bin with a wrong CRC; small.txt is not in it, so small.txt keeps its old
  // contents.
  EXPECT_EQ(WU_E_BAD_DATA, a.ExtractAll(U16(out).c_str(), WUARC_EXTRACT_NO_ASK));
  a.Close();
  EXPECT_EQ(old, listing());
  // The flag is already set when extraction starts, so it cancels at the first poll.
  std::atomic<bool> stop{true};  // a cancel at the first poll
  a.SetStopFlag(&stop);
  ASSERT_EQ(S_OK, a.Open(W("r.um").c_str(), WUARC_MODE_READ, nullptr));
  EXPECT_EQ(WU_E_CANCELLED, a.ExtractAll(U16(out).c_str(), WUARC_EXTRACT_NO_ASK));
  a.Close();
  a.SetStopFlag(nullptr);
  EXPECT_EQ(old, listing());
  size_t files = 0;
  // Counts files only: anything beyond the two targets would be a leftover partial file.
  for (const auto& item : std::filesystem::directory_iterator(out)) files += !item.is_directory();
  EXPECT_EQ(2u, files) << "no work file is left";

  ASSERT_EQ(S_OK, a.Open(W("r.um").c_str(), WUARC_MODE_READ, nullptr));
  EXPECT_EQ(0, a.ExtractAll(U16(out).c_str(), WUARC_EXTRACT_NO_ASK));
  a.Close();
  EXPECT_EQ((std::vector<std::string>{Noise(300000), "new small"}), listing());
  // 0751 carried over from the replaced file, not a default mode.
  EXPECT_EQ(0751u, ModeOf(out + "/big.bin"));
}

// Cancel from another thread: the worker blocks at its next poll until the
// question is answered, then stops (or goes on after "no").
TEST_F(ArchiveReadTest, CancelFromASecondThread) {
  // A 1048576-byte entry gives the worker enough byte reports to hit a poll mid-file; after.bin
  // shows whether extraction went on.
  HandArchive h;
  h.Add(u"big.bin", Noise(4 * 262144), 0);
  h.Add(u"after.bin", "x");
  PutFile(P("a.um"), h.Build());
  for (HRESULT answer : {WU_E_CANCELLED, HRESULT{0}}) {
    SCOPED_TRACE(answer);
    std::string out = wutest::MakeTempDir("out");
    ScriptedProgress progress;
    std::thread ui;
    int blocksAtQuestion = 0;
    // On the first byte report, marks a question pending and starts a thread that answers after 30
    // ms, so the worker must block at its next poll.
    progress.onBytes = [&] {
      progress.SetState(WUARC_ANSWER_PENDING);  // the user pressed Cancel
      // Remembers how many blocks had been processed when cancel was pressed, to check that none
      // follow it.
      blocksAtQuestion = progress.blocks;
      ui = std::thread([&progress, answer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        progress.SetAnswer(answer);
      });
    };
    CArchive2 a;
    ASSERT_EQ(S_OK, a.Open(W("a.um").c_str(), WUARC_MODE_READ, &progress));
    HRESULT result = a.ExtractAll(U16(out).c_str(), 0);
    // The answering thread captures progress by reference, so it must be joined before progress
    // goes out of scope.
    ui.join();
    a.Close();
    EXPECT_EQ(answer, result);
    // after.bin exists only when the answer was 0, i.e. "no" to the cancel.
    EXPECT_EQ(answer == 0, Exists(out + "/after.bin"));
    if (answer != 0) {
      EXPECT_EQ(blocksAtQuestion, progress.blocks) << "no block after the cancel";
    }
    // Once answered, the state goes back to 0, with no question still pending.
    EXPECT_EQ(0, progress.State());
  }
}

// The semaphore protocol itself: an answer given before the worker polls is
// kept for that poll, and a pending question blocks until answered.
TEST_F(ArchiveReadTest, ProgressAnswerWordAcrossThreads) {
  CWuArchiveProgress* p = new CWuArchiveProgress();
  ASSERT_NE(nullptr, p);
  // An answer given before any wait is kept for the next wait and then used up.
  p->SetAnswer(WU_E_CANCELLED);
  EXPECT_EQ(WU_E_CANCELLED, p->WaitForAnswer());
  // The answer was used up, so a second wait returns 0 at once.
  EXPECT_EQ(0, p->WaitForAnswer());
  p->SetState(WUARC_ANSWER_PENDING);
  std::thread ui([p] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p->SetAnswer(0);
  });
  // Blocks until the thread's SetAnswer arrives, about 20 ms later.
  EXPECT_EQ(0, p->WaitForAnswer());
  ui.join();
  EXPECT_EQ(0, p->State());
  p->SetTotal(10);
  // 25 bytes against a total of 10; after the total is raised to 20 the count reports 20, so it is
  // capped at whatever the current total is.
  p->AddBytes(25);
  p->SetTotal(20);
  EXPECT_EQ(20u, p->Done()) << "done is clamped to the total";
  delete p;
}

}  // namespace
}  // namespace archtest
