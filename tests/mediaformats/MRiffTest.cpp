// RIFF over memory buffers.
#include "mediaformats/MRiff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/memory.h"
#include "tests/mediaformats/RiffTestUtil.h"

using rifftest::Bytes;
using rifftest::FormWithSmallList;
using rifftest::ListAfterSmall;

namespace {

constexpr FOURCC kInfo = RiffId("INFO");

// A reader's cursor over a copy of `bytes`.
struct Reader {
  std::string bytes;
  _tMRIFF m;
  explicit Reader(std::string b) : bytes(std::move(b)) {
    // Data size equals buffer size, so the whole copy is readable and there is no room to append.
    EXPECT_EQ(mriff_Init(&m, bytes.data(), static_cast<DWORD>(bytes.size()),
                         static_cast<DWORD>(bytes.size())),
              S_OK);
  }
  // Cursor position as a byte offset from the buffer start.
  size_t Offset() const { return static_cast<size_t>(m.pCursor - m.pStart); }
};

// The "INFO" type (4 bytes) plus two items of 8 + 5 bytes and a pad byte each makes 32 bytes.
std::string InfoList() {
  // INAM holds no terminator and is followed by ICMT.
  return Bytes().Id("INFO").Chunk("INAM", "Title").Chunk("ICMT", std::string("Note\0", 5)).s;
}
// The form is 102 bytes: a 12-byte header, fmt to 36, the odd chunk to 50 with its pad byte, the
// 40-byte LIST to 90, and data to 102.
std::string Form() {
  Bytes body;
  body.Id("WAVE").Chunk("fmt ", std::string(16, 'f')).Chunk("odd ", "abcde");
  body.Chunk("LIST", InfoList()).Chunk("data", "1234");
  return Bytes().Id("RIFF").U32(static_cast<uint32_t>(body.size())).Raw(body.s).s;
}
// 12 + 8 + 16 = 36 is where the odd chunk starts, and 36 + 8 + 5 plus one pad byte = 50 is where
// the LIST starts.
constexpr size_t kOddAt = 36, kListAt = 50;

TEST(MRiffTest, CursorSetUpAndMoves) {
  BYTE buffer[16] = {};
  _tMRIFF m;
  // Init refuses a data size larger than the buffer, and it refuses a null cursor or a null buffer
  // even when the size is 0.
  EXPECT_EQ(mriff_Init(&m, buffer, 10, 8), E_INVALIDARG);
  EXPECT_EQ(mriff_Init(nullptr, buffer, 8, 8), E_POINTER);
  EXPECT_EQ(mriff_Init(&m, nullptr, 0, 8), E_POINTER);
  ASSERT_EQ(mriff_Init(&m, buffer, 10, 16), S_OK);

  // Each move starts where the one before left the cursor: 4 from the start, +3 to 7, -20 clamped
  // to 0, then 3 back from the data end at 10 to 7.
  struct {
    LONG distance;
    DWORD method;
    DWORD offset;
  } const kMoves[] = {
      {5, 2, 10},  // from the data end: clamped to it
      {4, 0, 4},   {3, 1, 7},  {-20, 1, 0}, {-3, 2, 7},
      {2, 9, 7},   // unknown method: the cursor stays
  };
  for (const auto& c : kMoves) {
    EXPECT_EQ(mriff_SetFilePointer(&m, c.distance, nullptr, c.method), c.offset)
        << c.distance << " " << c.method;
    EXPECT_EQ(mriff_GetFilePointer(&m), buffer + c.offset);
  }
  EXPECT_EQ(mriff_WuSetFilePointer(&m, 1, 0), 1);
  DWORD at = 0;
  mriff_SaveLocation(&m, &at);
  EXPECT_EQ(at, 1u);
  // A saved location past the data end is clamped to it, 10.
  mriff_RestoreLocation(&m, 0xFFFFFFFF);
  EXPECT_EQ(m.pCursor, buffer + 10);
  mriff_RestoreLocation(&m, 3);
  // The odd size 5 is rounded up to 6 so the pad byte is skipped too, taking the cursor from 3 to
  // 9.
  EXPECT_EQ(mriff_SkipChunk(&m, 5), 6u);
  EXPECT_EQ(m.pCursor, buffer + 9);
  // A size that would overflow leaves the cursor at the data end and reports 0 skipped.
  EXPECT_EQ(mriff_SkipChunk(&m, 0xFFFFFFFF), 0u);
  EXPECT_EQ(m.pCursor, buffer + 10);
  mriff_SeekDataStart(&m);
  EXPECT_EQ(m.pCursor, buffer + 10);
  // Growth is limited by the buffer: 10 + 4 = 14, then only 2 bytes of room remain up to 16.
  EXPECT_EQ(mriff_UpdateDataSize(&m, 4), 4u);
  EXPECT_EQ(mriff_UpdateDataSize(&m, 4), 2u);
  EXPECT_EQ(m.pDataEnd, buffer + 16);
}

TEST(MRiffTest, RawTransfersStopAtTheEnds) {
  BYTE buffer[8] = {};
  _tMRIFF m;
  ASSERT_EQ(mriff_Init(&m, buffer, 0, 8), S_OK);
  // Writing appends here, moving the data end from 0 to 2.
  mriff_WriteFile(&m, "12", 2, nullptr, nullptr);
  mriff_WuSetFilePointer(&m, 4, 0);  // clamped to the data end, 2
  DWORD written = 0;
  // A write at the data end fills the buffer up to 8 and moves the end along with it.
  EXPECT_TRUE(mriff_WriteFile(&m, "abcdef", 6, &written, nullptr));
  EXPECT_EQ(written, 6u);
  // A write with no room still returns true, and only the count shows that nothing went in.
  EXPECT_TRUE(mriff_WriteFile(&m, "ghijkl", 6, &written, nullptr));  // 6 bytes into 0 of room
  EXPECT_EQ(written, 0u);
  mriff_WuSetFilePointer(&m, 4, 0);
  EXPECT_TRUE(mriff_WriteFile(&m, "ABCDEF", 6, &written, nullptr));  // 6 into 4 of room
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "12abABCD");
  EXPECT_EQ(m.pDataEnd, buffer + 8);

  char out[8];
  DWORD read = 0;
  mriff_WuSetFilePointer(&m, 5, 0);
  // A short read returns false yet still copies the 3 bytes from 5 to the end at 8.
  EXPECT_FALSE(mriff_ReadFile(&m, out, 6, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(std::string(out, 3), "BCD");

  // A chunk header with 6 bytes of room: the id and 2 bytes of the size.
  BYTE small[6] = {};
  ASSERT_EQ(mriff_Init(&m, small, 0, 6), S_OK);
  // Only what fits is written, the id and the low two bytes of the little-endian size, and then
  // the call fails.
  EXPECT_EQ(mriff_WriteChunkHeader(&m, RiffId("data"), 0x04030201), RIFF_E_WRITE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 6), "data\x01\x02");
  EXPECT_EQ(m.pDataEnd, small + 6);

  BYTE header[12];
  ASSERT_EQ(mriff_Init(&m, header, 0, 12), S_OK);
  // A file id is "RIFF", the size, then the form type, 12 bytes in all; a list header has the same
  // layout with "LIST".
  ASSERT_EQ(mriff_WriteFileID(&m, RiffId("WAVE"), 36), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 12), Bytes().Id("RIFF").U32(36).Id("WAVE").s);
  ASSERT_EQ(mriff_Init(&m, header, 0, 12), S_OK);
  ASSERT_EQ(mriff_WriteListHeader(&m, kInfo, 4), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 12), Bytes().Id("LIST").U32(4).Id("INFO").s);
}

TEST(MRiffTest, HeadersAndData) {
  Reader r(Form());
  DWORD size = 0;
  FOURCC type = 0;
  ASSERT_EQ(mriff_ReadFileID(&r.m, &size, &type), S_OK);
  // 90 is the size field, 94, less the 4-byte form type.
  EXPECT_EQ(size, r.bytes.size() - 12);
  EXPECT_EQ(type, RiffId("WAVE"));
  mriff_RestoreLocation(&r.m, kListAt);
  ASSERT_EQ(mriff_ReadListHeader(&r.m, &type, &size), S_OK);
  EXPECT_EQ(type, kInfo);
  mriff_RestoreLocation(&r.m, kOddAt);
  // A chunk not named "LIST" is refused as a list.
  EXPECT_EQ(mriff_ReadListHeader(&r.m, &type, &size), RIFF_E_NOT_LIST);

  char buffer[8];
  mriff_RestoreLocation(&r.m, kOddAt + 8);
  // This reads 2 of the 5 body bytes, yet it leaves the cursor past the rest and the pad byte, at
  // 50.
  ASSERT_EQ(mriff_ReadDataBounded(&r.m, buffer, 2, 5), S_OK);
  EXPECT_EQ(r.Offset(), kListAt);
  mriff_RestoreLocation(&r.m, kOddAt + 8);
  ASSERT_EQ(mriff_ReadData(&r.m, buffer, 5), S_OK);
  EXPECT_EQ(r.Offset(), kListAt);

  tRIFFALLOCDATA data = {5, nullptr};
  mriff_RestoreLocation(&r.m, kOddAt + 8);
  // The block is sized by the preset 5 and comes back locked, so it is unlocked and freed through
  // its handle.
  ASSERT_EQ(mriff_ReadDataAlloc(&r.m, &data), S_OK);
  EXPECT_EQ(std::string(static_cast<char*>(data.pData), 5), "abcde");
  HGLOBAL block = GlobalHandle(data.pData);
  GlobalUnlock(block);
  GlobalFree(block);

  // Cut anywhere: a short header or body copies what is there and fails.
  Reader cut(Form().substr(0, kOddAt + 6));
  mriff_RestoreLocation(&cut.m, kOddAt);
  FOURCC id = 0;
  // The cut falls 6 bytes into the header: the id and 2 size bytes are read, the cursor stops at
  // 42, and the read fails.
  EXPECT_EQ(mriff_ReadChunkHeader(&cut.m, &id, &size), RIFF_E_READ);
  EXPECT_EQ(id, RiffId("odd "));
  EXPECT_EQ(cut.Offset(), kOddAt + 6);
  Reader body(Form().substr(0, kOddAt + 10));
  mriff_RestoreLocation(&body.m, kOddAt + 8);
  // The body holds only 2 of its 5 bytes, so the cursor ends at the cut, 46.
  EXPECT_EQ(mriff_ReadData(&body.m, buffer, 5), RIFF_E_READ);
  EXPECT_EQ(body.Offset(), kOddAt + 10);
  Reader not_riff(std::string("RIFX\x04\0\0\0WAVE", 12));
  EXPECT_EQ(mriff_ReadFileID(&not_riff.m, &size, &type), RIFF_E_NOT_RIFF);
}

TEST(MRiffTest, SearchesAndTheirCounters) {
  Reader r(Form());
  DWORD size = 0, left = 7;
  mriff_SeekDataStart(&r.m);
  // 7 bytes left cannot hold an 8-byte header, so the search fails and the cursor stays at 12.
  EXPECT_EQ(mriff_FindChunkHeader(&r.m, RiffId("fmt "), &size, &left), RIFF_E_NOT_FOUND);
  EXPECT_EQ(r.Offset(), 12u);
  // With no counter the search runs to the data end and fails with a read error.
  EXPECT_EQ(mriff_FindChunkHeader(&r.m, RiffId("none"), &size, nullptr), RIFF_E_READ);
  mriff_SeekDataStart(&r.m);
  left = 20;
  // The fmt chunk's 24 bytes exceed the 20 left, so the counter runs out at 0.
  EXPECT_EQ(mriff_FindChunkHeader(&r.m, RiffId("data"), &size, &left), RIFF_E_NOT_FOUND);
  EXPECT_EQ(left, 0u);

  // In the form from the cursor: the counter counts from the cursor.
  mriff_RestoreLocation(&r.m, 0);
  left = 11;
  // 11 bytes cannot reach "data" at 90, and the cursor goes back to 0.
  EXPECT_EQ(mriff_FindChunkHeaderInRIFF(&r.m, RiffId("data"), &size, &left), RIFF_E_NOT_FOUND);
  EXPECT_EQ(r.Offset(), 0u);
  left = static_cast<DWORD>(r.bytes.size());
  ASSERT_EQ(mriff_FindChunkHeaderInRIFF(&r.m, RiffId("data"), &size, &left), S_OK);
  EXPECT_EQ(size, 4u);
  // The counter drops by the bytes passed up to the end of the data header: 102 - 98 = 4.
  EXPECT_EQ(left, 4u);

  // The size, 28, is the 32-byte list less its type, and the cursor sits at 62, past the header
  // and "INFO".
  ASSERT_EQ(mriff_FindListChunkFromStart(&r.m, kInfo, &size), S_OK);
  EXPECT_EQ(size, InfoList().size() - 4);
  EXPECT_EQ(r.Offset(), kListAt + 12);
  DWORD count = 0;
  left = size;
  // Counting puts the cursor back at the list's first entry.
  ASSERT_EQ(mriff_GetNumListEntries(&r.m, &count, &left), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(r.Offset(), kListAt + 12);
  EXPECT_EQ(mriff_FindListChunkFromStart(&r.m, RiffId("adtl"), &size), RIFF_E_NOT_FOUND);

  // An entry that claims more than its list holds ends the count there.
  std::string list = Bytes().Chunk("INAM", "ab").Id("IBIG").U32(0xFFFFFFF0).s;
  Reader wrapped(list + Bytes().Chunk("data", "xy").Chunk("data", "xy").s);
  left = static_cast<DWORD>(list.size());
  // INAM (10 bytes) and the IBIG header fill all 18 bytes; both are counted and the data chunks
  // after them are not, and the cursor is restored.
  ASSERT_EQ(mriff_GetNumListEntries(&wrapped.m, &count, &left), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(wrapped.Offset(), 0u);
  // With no counter, the oversized entry leads to a read error, and the cursor is still restored.
  EXPECT_EQ(mriff_GetNumListEntries(&wrapped.m, &count, nullptr), RIFF_E_READ);
  EXPECT_EQ(wrapped.Offset(), 0u);
}

// A "LIST" whose size leaves no room for a list type is skipped whole as
// a plain chunk, its pad byte included: the list after it is found.
TEST(MRiffTest, ListsWithNoRoomForATypeAreSkippedWhole) {
  // Sizes 0, 1 and 3 all fall short of the 4 bytes a type needs, and 1 and 3 also bring a pad
  // byte.
  for (const std::string small : {"", "x", "xyz"}) {
    SCOPED_TRACE(small.size());
    Reader r(FormWithSmallList(small, InfoList()));
    DWORD size = 0;
    ASSERT_EQ(mriff_FindListChunkFromStart(&r.m, kInfo, &size), S_OK);
    EXPECT_EQ(size, InfoList().size() - 4);
    // 12 is the LIST header and its type.
    EXPECT_EQ(r.Offset(), ListAfterSmall(small.size()) + 12);
  }
}

TEST(MRiffTest, InfoStringsHoldOnlyTheirItem) {
  Reader r(Form());
  struct {
    FOURCC item;
    DWORD buffer_size;
    HRESULT expected;
    std::string text;
  } const kCases[] = {
      {RiffId("INAM"), 32, S_OK, "Title"},  // no NUL of its own; ICMT follows
      {RiffId("ICMT"), 32, S_OK, "Note"},
      {RiffId("INAM"), 4, S_OK, "Tit"},
      {RiffId("INAM"), 1, S_OK, ""},
      {RiffId("IART"), 32, RIFF_E_NOT_FOUND, ""},
  };
  for (const auto& c : kCases) {
    char buffer[32];
    // The 'x' fill shows a missing terminator as extra text.
    std::memset(buffer, 'x', sizeof buffer);
    // Each lookup starts at 12, inside the form, and the cursor is restored afterwards.
    mriff_RestoreLocation(&r.m, 12);
    EXPECT_EQ(mriff_GetInfoString(&r.m, c.item, buffer, c.buffer_size, nullptr), c.expected)
        << c.text;
    EXPECT_EQ(std::string(buffer), c.text);
    EXPECT_EQ(r.Offset(), 12u);
  }
  char untouched = 'x';
  // A zero-size buffer succeeds and leaves its target untouched.
  EXPECT_EQ(mriff_GetInfoString(&r.m, RiffId("INAM"), &untouched, 0, nullptr), S_OK);
  EXPECT_EQ(untouched, 'x');
  // An item that claims more than its list holds is cut at the list's end.
  std::string list = Bytes().Id("INFO").Id("INAM").U32(40).Raw("Short").s;
  // The LIST holds only 17 bytes, so INAM's claimed 40 is cut at the list's end and yields
  // "Short".
  Reader big(Bytes().Chunk("LIST", list).Chunk("ICMT", "outside of it").s);
  char buffer[64];
  ASSERT_EQ(mriff_GetInfoString(&big.m, RiffId("INAM"), buffer, sizeof buffer, nullptr), S_OK);
  EXPECT_EQ(std::string(buffer), "Short");
}

}  // namespace
