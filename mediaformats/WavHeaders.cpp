// WAV, Wave64 and AIFF file headers.
#include "mediaformats/WavHeaders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "audio/WuWfx.h"
#include "foundation/WuString.h"
#include "mediaformats/Iff.h"
#include "mediaformats/Riff.h"
#include "mediaformats/Riff64.h"
#include "mediaformats/RiffFile.h"
#include "mediaformats/WaveFmtBody.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"

const GUID kW64GuidData = {0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kW64GuidJunk = {0x6B6E756A, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

namespace {

const GUID kW64GuidFact = {0x74636166, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

using riffbytes::Put16;
using riffbytes::Put32;

// The format chunk written by every writer.
constexpr DWORD kFmtBytes = wavefmt::kPlainBytes;
// Where a canonical header keeps its format and its stated size, and
// where the search for the data chunk starts after an 18-byte format.
constexpr DWORD kWavFmtOffset = 20;
constexpr DWORD kWavFmtSizeOffset = 16;
constexpr DWORD kWavAfterFmt = 38;
constexpr ULONGLONG kW64FmtOffset = 64;
constexpr ULONGLONG kW64FmtSizeOffset = 56;
constexpr ULONGLONG kW64AfterFmt = 88;
// The headers of a 16-byte format (the one most programs write), and where
// its data chunk starts: the repair writes them when the audio starts
// there.
constexpr DWORD kWavShortHeaderBytes = kWavHeaderBytes - 2;
constexpr DWORD kWavShortAfterFmt = kWavAfterFmt - 2;
constexpr ULONGLONG kW64ShortHeaderBytes = kW64HeaderBytes - 8;
constexpr ULONGLONG kW64ShortAfterFmt = kW64AfterFmt - 8;
// Bytes scanned per step of the repair scan.
constexpr DWORD kScanBlock = 4096;
// The size of the block WuGetFileWfx returns at least.
constexpr DWORD kFormatBlockBytes = wavefmt::kExtensibleBytes;

// Closes a handle on every exit.
struct FileCloser {
  HANDLE h;
  ~FileCloser() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Puts a handle's position back on every exit.
struct PositionKeeper {
  HANDLE h;
  LONGLONG at;
  explicit PositionKeeper(HANDLE file) : h(file), at(rifffile::Tell(file)) {}
  ~PositionKeeper() {
    if (at >= 0) rifffile::SeekTo(h, static_cast<ULONGLONG>(at));
  }
};

HANDLE OpenForReading(LPCWSTR path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenForWriting(LPCWSTR path, DWORD disposition) {
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, 0,
                     nullptr);
}

// New files always start empty.
DWORD FreshDisposition(DWORD disposition) {
  if (disposition == OPEN_EXISTING) return TRUNCATE_EXISTING;
  if (disposition == OPEN_ALWAYS) return CREATE_ALWAYS;
  return disposition;
}

bool IsPcmTag(WORD tag) { return tag == WAVE_FORMAT_PCM; }

// The writers' check: no extra bytes; PCM of other than 20 bits with the
// block align its bits give.
HRESULT CheckWritable(const WAVEFORMATEX* wfx) {
  if (!wfx) return E_POINTER;
  if (wfx->cbSize != 0) return WAV_E_FORMAT;
  if (IsPcmTag(wfx->wFormatTag) &&
      (wfx->wBitsPerSample == 20 ||
       wfx->nBlockAlign != wfx->nChannels * (wfx->wBitsPerSample / 8)))
    return WAV_E_FORMAT;
  return S_OK;
}

// The 18 bytes of a plain format as they go to the file.
void EncodeFormat(const WAVEFORMATEX& wfx, BYTE out[kFmtBytes]) {
  Put16(out, wfx.wFormatTag);
  Put16(out + 2, wfx.nChannels);
  Put32(out + 4, wfx.nSamplesPerSec);
  Put32(out + 8, wfx.nAvgBytesPerSec);
  Put16(out + 12, wfx.nBlockAlign);
  Put16(out + 14, wfx.wBitsPerSample);
  Put16(out + 16, 0);
}

// A WAV header of header_size bytes at the position (46, or 54 and more),
// with a "fmt " chunk of fmt_bytes (18; the repair also writes the
// 16-byte form, whose headers are 2 bytes shorter).
HRESULT WriteWavHeader(HANDLE file, const WAVEFORMATEX& wfx, DWORD data_size, DWORD header_size,
                       DWORD fmt_bytes = kFmtBytes) {
  ULONGLONG riff_size = static_cast<ULONGLONG>(data_size) + header_size - 8;
  if (riff_size > kRiffMaxFormSize) return RIFF_E_TOO_LARGE;
  const DWORD shorter = kFmtBytes - fmt_bytes;
  BYTE format[kFmtBytes];
  EncodeFormat(wfx, format);
  HRESULT hr = riff_WriteFileID(file, RiffId("WAVE"), static_cast<DWORD>(riff_size));
  if (SUCCEEDED(hr)) hr = riff_WriteChunk(file, RiffId("fmt "), format, fmt_bytes, nullptr);
  if (SUCCEEDED(hr) && header_size > kWavHeaderBytes - shorter) {
    std::vector<BYTE> zeros(header_size - (kWavJunkHeaderBytes - shorter));
    hr = riff_WriteChunk(file, RiffId("JUNK"), zeros.data(), static_cast<DWORD>(zeros.size()),
                         nullptr);
  }
  if (SUCCEEDED(hr)) hr = riff_WriteChunkHeader(file, RiffId("data"), data_size);
  return hr;
}

// A Wave64 header of header_size bytes at the position (112, or 136 and
// more), with a fmt chunk of fmt_bytes (18; the repair also writes the
// 16-byte form, whose chunk needs no padding and whose headers are 8 bytes
// shorter).
HRESULT WriteW64Header(HANDLE file, const WAVEFORMATEX& wfx, ULONGLONG data_size,
                       ULONGLONG header_size, DWORD fmt_bytes = kFmtBytes) {
  const ULONGLONG shorter = riffbytes::Pad8(kFmtBytes) - riffbytes::Pad8(fmt_bytes);
  BYTE format[kFmtBytes];
  EncodeFormat(wfx, format);
  // The form size counts the form type and the chunks: the stored size,
  // the whole file, is this plus the 24-byte header.
  HRESULT hr = riff64_WriteFileID(file, kRiff64GuidWave, data_size + header_size - 24);
  if (SUCCEEDED(hr)) hr = riff64_WriteChunk(file, kRiff64GuidFmt, format, fmt_bytes, nullptr);
  if (SUCCEEDED(hr) && header_size > kW64HeaderBytes - shorter) {
    std::vector<BYTE> zeros(header_size - (kW64JunkHeaderBytes - shorter));
    hr = riff64_WriteChunkHeader(file, kW64GuidJunk, zeros.size());
    if (SUCCEEDED(hr) && !zeros.empty()) hr = riff64_WriteToFile(file, zeros.data(), zeros.size());
  }
  if (SUCCEEDED(hr)) hr = riff64_WriteChunkHeader(file, kW64GuidData, data_size);
  return hr;
}

// Creates the file and writes a header through `write`.
template <typename Write>
HRESULT CreateWithHeader(LPCWSTR path, DWORD disposition, Write write) {
  FileCloser file{OpenForWriting(path, FreshDisposition(disposition))};
  if (file.h == INVALID_HANDLE_VALUE) return RIFF_E_OPEN;
  return write(file.h);
}

// An 18-byte platform record of a record, as the record stands.
struct RecordFormat {
  _wuwaveformat_wfxplus plus;
  explicit RecordFormat(const _wuwaveformat* record) {
    if (record) WuAudio_GeneralCopyWfx(&plus, sizeof plus, *record, WUCOPYDEST_ASSOURCE);
  }
  const WAVEFORMATEX* get(const _wuwaveformat* record) const { return record ? &plus : nullptr; }
};

// Reads a "fmt " body of `size` bytes into a zero-filled block of at
// least 40 bytes from the runtime heap; null when the chunk is larger than
// the cap or cannot be read.
WAVEFORMATEX* ReadFormatBlock(HANDLE file, ULONGLONG size, bool wave64) {
  if (size > kWavMaxFmtBytes) return nullptr;
  DWORD count = static_cast<DWORD>(size);
  std::vector<BYTE> body(std::max<DWORD>(count, 1));
  HRESULT hr = wave64 ? riff64_ReadData(file, body.data(), count)
                      : riff_ReadData(file, body.data(), count);
  if (FAILED(hr)) return nullptr;
  DWORD block = std::max(count, kFormatBlockBytes);
  auto* out = static_cast<BYTE*>(std::calloc(1, block));
  if (!out) return nullptr;
  WAVEFORMATEXTENSIBLE decoded;
  wavefmt::DecodeBody(body.data(), count, &decoded);
  std::memcpy(out, &decoded, sizeof decoded);
  if (count > kFormatBlockBytes)
    std::memcpy(out + kFormatBlockBytes, body.data() + kFormatBlockBytes, count - kFormatBlockBytes);
  return reinterpret_cast<WAVEFORMATEX*>(out);
}

// The PCM repair, before the compression test: 20 bits are read as 24,
// and whole-byte samples get the block align their bits give. Other bit
// depths keep their block align, so the test refuses what cannot be read.
void RepairPcm(WAVEFORMATEX* wfx) {
  WORD tag = wfx->wFormatTag;
  if (tag != WAVE_FORMAT_PCM && tag != 0xFE01 && tag != 0xFE02) return;
  if (wfx->wBitsPerSample == 20) wfx->wBitsPerSample = 24;
  if (wfx->wBitsPerSample % 8 == 0) {
    WORD align = static_cast<WORD>(wfx->nChannels * (wfx->wBitsPerSample / 8));
    if (wfx->nBlockAlign != align) wfx->nBlockAlign = align;
  }
}

// Repairs and tests a format read from a file; frees it and gives null
// when it is compressed or has no block align.
WAVEFORMATEX* AcceptPlain(WAVEFORMATEX* wfx) {
  if (!wfx) return nullptr;
  RepairPcm(wfx);
  if (WuAudio_IsCompressed(wfx) || wfx->nBlockAlign == 0) {
    std::free(wfx);
    return nullptr;
  }
  return wfx;
}

// The fmt chunk of a WAV form from the start of the file: the file then
// stands after it and *left holds the rest of the form.
WAVEFORMATEX* ReadWavFormat(HANDLE file, DWORD* left) {
  DWORD form_bytes = 0;
  FOURCC form_type = 0;
  if (!rifffile::SeekTo(file, 0) || FAILED(riff_ReadFileID(file, &form_bytes, &form_type)) ||
      form_type != RiffId("WAVE"))
    return nullptr;
  *left = form_bytes;
  DWORD size = 0;
  if (FAILED(riff_FindChunkHeader(file, RiffId("fmt "), &size, left))) return nullptr;
  WAVEFORMATEX* wfx = ReadFormatBlock(file, size, false);
  ULONGLONG padded = riffbytes::PadEven(size);
  *left = padded >= *left ? 0 : *left - static_cast<DWORD>(padded);
  return wfx;
}

WAVEFORMATEX* ReadW64Format(HANDLE file, LONGLONG* left) {
  ULONGLONG form_bytes = 0;
  GUID form_type = {};
  if (!rifffile::SeekTo(file, 0) || FAILED(riff64_ReadFileID(file, &form_bytes, &form_type)) ||
      !IsEqualGUID(form_type, kRiff64GuidWave))
    return nullptr;
  *left = static_cast<LONGLONG>(std::min<ULONGLONG>(form_bytes, 0x7FFFFFFFFFFFFFFFull));
  ULONGLONG size = 0;
  if (FAILED(riff64_FindChunkHeader(file, kRiff64GuidFmt, &size, left))) return nullptr;
  WAVEFORMATEX* wfx = ReadFormatBlock(file, size, true);
  ULONGLONG used = riffbytes::Pad8(size);
  *left = *left <= 0 || used >= static_cast<ULONGLONG>(*left) ? 0 : *left - static_cast<LONGLONG>(used);
  return wfx;
}

// Bounds of the repair's defaults and checks.
constexpr DWORD kRepairMinRate = 2000;
constexpr DWORD kRepairMaxRate = 192000;
const WAVEFORMATEX kRepairDefaults = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// Reads the 18 bytes at `offset` and makes them a writable format;
// *extra_bytes is the cbSize they held.
HRESULT ReadRepairedFormat(HANDLE file, ULONGLONG offset, const WAVEFORMATEX* defaults,
                           WAVEFORMATEX* out, WORD* extra_bytes) {
  const WAVEFORMATEX& d = defaults ? *defaults : kRepairDefaults;
  BYTE bytes[kFmtBytes];
  if (!rifffile::SeekTo(file, offset)) return RIFF_E_READ;
  HRESULT hr = rifffile::ReadExact(file, bytes, kFmtBytes);
  if (FAILED(hr)) return hr;
  *extra_bytes = riffbytes::Get16(bytes + wavefmt::kPcmBytes);
  WAVEFORMATEXTENSIBLE decoded;
  wavefmt::DecodeBody(bytes, kFmtBytes, &decoded);
  WAVEFORMATEX f = decoded.Format;
  if (f.nSamplesPerSec < kRepairMinRate || f.nSamplesPerSec > kRepairMaxRate)
    f.nSamplesPerSec = d.nSamplesPerSec;
  if (f.nChannels != 1 && f.nChannels != 2) f.nChannels = d.nChannels;
  if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
    f.wFormatTag = d.wFormatTag;
  WORD bits = f.wBitsPerSample;
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    if (bits != 32 && bits != 64) f.wBitsPerSample = d.wBitsPerSample <= 32 ? 32 : 64;
  } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    f.wBitsPerSample = d.wBitsPerSample < 32 ? d.wBitsPerSample : 32;
  }
  f.nBlockAlign = static_cast<WORD>(f.nChannels * (f.wBitsPerSample / 8));
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  *out = f;
  return S_OK;
}

// Where the repair searches for the data chunk. The offsets of a
// canonical header assume an 18-byte format, but most programs write a
// 16-byte one and some a larger one (40 bytes for the extensible form):
// when the size the file states for its format chunk is that of a format
// (16, or 18 plus the cbSize the format holds), the search starts where
// that chunk ends. Otherwise the chunk search starts after an 18-byte
// format and the byte scan where a 16-byte one ends, so that a data chunk
// after either is found and never taken for audio.
struct RepairSearch {
  ULONGLONG chunks;      // where the chunk search starts
  ULONGLONG scan;        // where the byte scan starts
  ULONGLONG body = 0;    // the format chunk's stated body, 0 when not a format's
  ULONGLONG stated = 0;  // the body its size states, whatever it is
};

RepairSearch FindRepairSearch(HANDLE file, bool wave64, WORD extra_bytes) {
  const ULONGLONG size_at = wave64 ? kW64FmtSizeOffset : kWavFmtSizeOffset;
  const ULONGLONG body_at = wave64 ? kW64FmtOffset : kWavFmtOffset;
  RepairSearch fixed = wave64 ? RepairSearch{kW64AfterFmt, kW64ShortAfterFmt}
                              : RepairSearch{kWavAfterFmt, kWavShortAfterFmt};
  BYTE stated[8] = {};
  if (!rifffile::SeekTo(file, size_at) ||
      FAILED(rifffile::ReadExact(file, stated, wave64 ? 8 : 4)))
    return fixed;
  ULONGLONG body = wave64 ? riffbytes::Get64(stated) : riffbytes::Get32(stated);
  if (wave64) {
    // A Wave64 size counts the chunk's own header.
    if (body < kRiff64HeaderBytes) return fixed;
    body -= kRiff64HeaderBytes;
  }
  fixed.stated = body;
  bool format = body == wavefmt::kPcmBytes ||
                (body >= kFmtBytes && body <= kWavMaxFmtBytes && extra_bytes == body - kFmtBytes);
  if (!format) return fixed;
  ULONGLONG end = body_at + (wave64 ? riffbytes::Pad8(body) : riffbytes::PadEven(body));
  return {end, end, body, body};
}

// Scans the file from `from` for `pattern` in blocks, each next block
// starting the pattern's length before the end of the last. *start = the hit
// + `skip` (*hit set), or `limit` when a block reaches a limit that lies
// before the end of the file without a hit. A scan that reaches the end of
// the file finds nothing (RIFF_E_NOT_FOUND): a header as long as the file
// would keep no byte of it. A hit whose header (`skip` bytes) the file does
// not hold whole is no chunk: the header written for it would run past the
// end of the file.
HRESULT ScanForData(HANDLE file, ULONGLONG from, ULONGLONG limit, const BYTE* pattern,
                    DWORD length, ULONGLONG skip, ULONGLONG* start, bool* hit) {
  *hit = false;
  LONGLONG size = rifffile::Size(file);
  if (size < 0) return RIFF_E_READ;
  std::vector<BYTE> block(kScanBlock);
  ULONGLONG at = from;
  for (;;) {
    if (!rifffile::SeekTo(file, at)) return RIFF_E_READ;
    DWORD got = 0;
    if (!ReadFile(file, block.data(), kScanBlock, &got, nullptr)) return RIFF_E_READ;
    for (DWORD i = 0; i + length <= got && at + i < limit; ++i) {
      if (at + i + skip <= static_cast<ULONGLONG>(size) &&
          std::memcmp(block.data() + i, pattern, length) == 0) {
        *start = at + i + skip;
        *hit = true;
        return S_OK;
      }
    }
    if (at + got >= limit && limit < static_cast<ULONGLONG>(size)) {
      *start = limit;
      return S_OK;
    }
    if (at + got >= static_cast<ULONGLONG>(size) || got < kScanBlock) return RIFF_E_NOT_FOUND;
    at += got - length;
  }
}

// A chunk header of the file: what its id names and the bytes of its body
// (Wave64: the stated size less the header; 0 when it states less).
struct ChunkHead {
  bool format = false;
  bool fact = false;
  bool data = false;
  // A header that can start a chunk: a WAV id of four printable characters,
  // a Wave64 size that counts its own header. Audio (silence above all)
  // rarely reads as either.
  bool plausible = false;
  ULONGLONG body = 0;
};

ULONGLONG ChunkHeaderBytes(bool wave64) { return wave64 ? kRiff64HeaderBytes : 8; }

bool ReadBytesAt(HANDLE file, ULONGLONG at, BYTE* out, DWORD count) {
  return rifffile::SeekTo(file, at) && SUCCEEDED(rifffile::ReadExact(file, out, count));
}

// The bytes a body of `body` bytes takes with its padding.
ULONGLONG PaddedBody(bool wave64, ULONGLONG body) {
  return wave64 ? riffbytes::Pad8(body) : riffbytes::PadEven(body);
}

// Whether the chunk header `bytes` is plausible (see ChunkHead), with the
// body it states in *body (0 for an implausible Wave64 size).
bool IsPlausibleHead(const BYTE* bytes, bool wave64, ULONGLONG* body) {
  if (wave64) {
    const ULONGLONG stored = riffbytes::Get64(bytes + riffbytes::kGuidBytes);
    *body = stored >= kRiff64HeaderBytes ? stored - kRiff64HeaderBytes : 0;
    return stored >= kRiff64HeaderBytes;
  }
  *body = riffbytes::Get32(bytes + 4);
  return std::all_of(bytes, bytes + 4, [](BYTE c) { return c >= 0x20 && c < 0x7F; });
}

void DecodeChunkHead(const BYTE* bytes, bool wave64, ChunkHead* head) {
  if (wave64) {
    GUID id = riffbytes::GetGuid(bytes);
    head->format = id == kRiff64GuidFmt;
    head->fact = id == kW64GuidFact;
    head->data = id == kW64GuidData;
  } else {
    FOURCC id = riffbytes::Get32(bytes);
    head->format = id == RiffId("fmt ");
    head->fact = id == RiffId("fact");
    head->data = id == RiffId("data");
  }
  head->plausible = IsPlausibleHead(bytes, wave64, &head->body);
}

bool ReadChunkHead(HANDLE file, bool wave64, ULONGLONG at, ChunkHead* head) {
  BYTE bytes[kRiff64HeaderBytes];
  if (!rifffile::SeekTo(file, at) ||
      FAILED(rifffile::ReadExact(file, bytes, static_cast<DWORD>(ChunkHeaderBytes(wave64)))))
    return false;
  DecodeChunkHead(bytes, wave64, head);
  return true;
}

// Whether the file starts as a WAVE form of the layout (its file id, as
// the chunk layer reads it).
bool IsFormOf(HANDLE file, bool wave64) {
  if (!rifffile::SeekTo(file, 0)) return false;
  if (wave64) {
    GUID type = {};
    return SUCCEEDED(riff64_ReadFileID(file, nullptr, &type)) && type == kRiff64GuidWave;
  }
  FOURCC type = 0;
  return SUCCEEDED(riff_ReadFileID(file, nullptr, &type)) && type == RiffId("WAVE");
}

// The file's own chunks, walked from the first as the chunk layer walks
// them, within the file: the first format and "fact" chunks before the
// data chunk, and the data chunk. The positions are of the bodies; 0 when
// not found.
struct OwnChunks {
  ULONGLONG format_at = 0;
  ULONGLONG format_bytes = 0;
  ULONGLONG fact_at = 0;
  ULONGLONG fact_bytes = 0;
  ULONGLONG audio = 0;
  ULONGLONG stated = 0;  // the bytes the data chunk claims
  // Whether its size is one a writer states (in Wave64 one that counts the
  // chunk's own header; 0 is a size never written).
  bool sized = false;
  // Where the walk ran out of file without a data chunk, every chunk
  // before it whole (what is left is less than a chunk header, the start of
  // a data chunk's header cut off, say): none of them holds audio. 0 when
  // the walk stopped anywhere else.
  ULONGLONG whole_to = 0;
  // After a whole format chunk (one that states a format's size), where
  // the chunks the walk can vouch for end: at a chunk that names itself but
  // runs past the end of the file (one cut short, or whose size was
  // damaged), or right after an empty chunk when what follows names no
  // chunk or runs past the end (a data chunk whose id was lost with the
  // sizes a recorder never wrote). 0 when there is none.
  ULONGLONG untrusted = 0;
  // After a whole format chunk, the whole chunks that follow it one after
  // the other, each naming itself: [vouched_from, vouched_to). Where the
  // data chunk's header is lost after them, what their bodies hold is
  // theirs (the text of a tag, the points of a "cue" chunk), never the
  // audio's header.
  ULONGLONG vouched_from = 0;
  ULONGLONG vouched_to = 0;
  // Whether `untrusted` follows an empty chunk: the data chunk's header,
  // its id lost, may stand there.
  bool header_lost = false;
};

// Reads the chunk header at `at` for WalkOwnChunks; at a place where less
// than a header is left, notes it in own->whole_to instead.
bool ReadChunkHeadIfWhole(HANDLE file, bool wave64, ULONGLONG at, ULONGLONG file_size,
                          ChunkHead* head, OwnChunks* own) {
  if (file_size - at < ChunkHeaderBytes(wave64)) {
    own->whole_to = at;
    return false;
  }
  return ReadChunkHead(file, wave64, at, head);
}

// Whether a format chunk (its header `head`, its body at `body_at`) states
// the size of a whole format: 16, or 18 and the extra bytes its cbSize
// counts. A chunk of another size may have its own size damaged, and the
// walk past it is no proof.
bool StatesAFormatSize(HANDLE file, const ChunkHead& head, ULONGLONG body_at) {
  BYTE extra[2];
  return head.plausible &&
         (head.body == wavefmt::kPcmBytes ||
          (head.body >= kFmtBytes && head.body <= kWavMaxFmtBytes &&
           ReadBytesAt(file, body_at + wavefmt::kPcmBytes, extra, 2) &&
           riffbytes::Get16(extra) == head.body - kFmtBytes));
}

OwnChunks WalkOwnChunks(HANDLE file, bool wave64, ULONGLONG file_size) {
  OwnChunks own;
  const ULONGLONG header = ChunkHeaderBytes(wave64);
  ChunkHead head;
  bool past_format = false;  // a whole format chunk was walked over
  bool after_empty = false;  // after it, the last chunk was empty
  bool vouching = true;      // every chunk after it named itself so far
  for (ULONGLONG at = wave64 ? kRiff64DataStart : kRiffDataStart;
       at <= file_size && ReadChunkHeadIfWhole(file, wave64, at, file_size, &head, &own);) {
    const ULONGLONG body_at = at + header;
    if (head.data) {
      own.audio = body_at;
      own.stated = head.body;
      own.sized = head.plausible;
      break;
    }
    if (head.format && !own.format_at) {
      own.format_at = body_at;
      own.format_bytes = head.body;
    }
    if (head.fact && !own.fact_at) {
      own.fact_at = body_at;
      own.fact_bytes = head.body;
    }
    ULONGLONG span = PaddedBody(wave64, head.body);
    const bool past_end = span > file_size - body_at;
    if (past_format && !own.untrusted &&
        ((head.plausible && past_end) || (after_empty && (!head.plausible || past_end)))) {
      own.untrusted = at;
      own.header_lost = after_empty;
    }
    if (past_end) break;
    if (past_format && vouching && head.plausible) {
      if (!own.vouched_from) own.vouched_from = at;
      own.vouched_to = body_at + span;
    } else if (past_format) {
      vouching = false;
    }
    after_empty = past_format && head.body == 0;
    past_format =
        past_format || (own.format_at == body_at && StatesAFormatSize(file, head, body_at));
    at = body_at + span;
  }
  return own;
}

// A format the repair keeps as it stands: plain samples whole and
// self-consistent, or a whole format of another tag (compressed audio).
struct KeptFormat {
  WORD align = 0;  // its block align; 0 when the format is not kept
  bool plain = false;
  WORD tag = 0;    // of plain samples: the tag, the sub-format's for the extensible form
  WORD channels = 0;
  DWORD rate = 0;
  WORD bits = 0;
  DWORD per_block = 0;  // another tag's samples per block, where it says
};

// `sized`: the chunk states `count` as its size (see IsWholeOtherFormat).
KeptFormat KeptFormatOf(const BYTE* body, DWORD count, bool sized) {
  KeptFormat kept;
  kept.plain = wavefmt::IsConsistentFormat(body, count);
  if (!kept.plain && !wavefmt::IsWholeOtherFormat(body, count, sized)) return kept;
  WAVEFORMATEXTENSIBLE f;
  wavefmt::DecodeBody(body, count, &f);
  kept.align = f.Format.nBlockAlign;
  kept.tag = f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? static_cast<WORD>(f.SubFormat.Data1)
                                                            : f.Format.wFormatTag;
  kept.channels = f.Format.nChannels;
  kept.rate = f.Format.nSamplesPerSec;
  kept.bits = f.Format.wBitsPerSample;
  if (!kept.plain) kept.per_block = wavefmt::SamplesPerBlock(body, count);
  return kept;
}

// Whether the repair keeps a format of its rules as it writes it: its 18
// bytes (a format kept so is kept as its first 16 bytes too, and with a
// cbSize that counts zeros after it).
bool IsKeptAsWritten(const WAVEFORMATEX& wfx) {
  BYTE format[kFmtBytes];
  EncodeFormat(wfx, format);
  return KeptFormatOf(format, kFmtBytes, true).align != 0;
}

// The format whose body of `bytes` bytes lies at `at`, as the repair
// takes it; `sized` as for KeptFormatOf.
KeptFormat KeptFormatAt(HANDLE file, ULONGLONG at, ULONGLONG bytes, bool sized) {
  if (bytes > kWavMaxFmtBytes) return {};
  std::vector<BYTE> body(std::max<ULONGLONG>(bytes, 1));
  DWORD count = static_cast<DWORD>(bytes);
  if (!rifffile::SeekTo(file, at) || FAILED(rifffile::ReadExact(file, body.data(), count)))
    return {};
  return KeptFormatOf(body.data(), count, sized);
}

// Where the form ends by the size its header states.
ULONGLONG StatedFormEnd(HANDLE file, bool wave64) {
  BYTE bytes[8] = {};
  if (!rifffile::SeekTo(file, wave64 ? riffbytes::kGuidBytes : 4) ||
      FAILED(rifffile::ReadExact(file, bytes, wave64 ? 8 : 4)))
    return 0;
  return wave64 ? riffbytes::Get64(bytes) : riffbytes::Get32(bytes) + 8ull;
}

// Bytes after the form that are no audio: the tags that taggers append (an
// ID3v2 tag, an APEv2 tag, an ID3v1 tag last), and zero bytes padding the
// file to a sector.
constexpr ULONGLONG kId3v1Bytes = 128;
constexpr ULONGLONG kId3v2HeaderBytes = 10;
constexpr ULONGLONG kApeFooterBytes = 32;
constexpr ULONGLONG kMostPadding = 4096;
// Tags are few: more blocks that read as tags are no proof.
constexpr int kMostTags = 16;

// Whether the bytes from a place to the end of the file are none, or tags
// and zero padding: ID3v2 tags are taken from the front ("ID3", version,
// flags, a size in four 7-bit bytes, a 10-byte footer when the flags say
// so), APEv2 tags (a 32-byte footer "APETAGEX" stating the bytes of the
// items and the footer, a 32-byte header before them when its flags say so)
// and ID3v1 tags ("TAG" and 125 bytes) from the back, and zero bytes from
// either end (a pad byte before a tag, padding to a sector after the
// last), in any order, until nothing is left: 16 tags and 4,096 zero bytes
// at most.
//
// The repair asks it at the end of every chunk after the audio: what it
// learns from the back of the file (the tags and zero runs that end at a
// place) does not depend on the place asked from, and is read once and
// kept, so that the whole check costs the same whatever the number of
// chunks.
class TrailerCheck {
 public:
  TrailerCheck(HANDLE file, ULONGLONG file_size) : file_(file), size_(file_size) {}

  // Reads `count` bytes at `at`, within the file, through a window of it
  // kept in memory: the walk after the audio reads small chunk headers one
  // after the other.
  bool Read(ULONGLONG at, BYTE* out, DWORD count) {
    if (!InWindow(at, count)) {
      if (at > size_ || count > size_ - at) return false;
      const ULONGLONG fill = std::min<ULONGLONG>(std::max(kWindowBytes, count), size_ - at);
      window_.resize(static_cast<size_t>(fill));
      if (!ReadBytesAt(file_, at, window_.data(), static_cast<DWORD>(window_.size()))) {
        window_.clear();
        return false;
      }
      window_at_ = at;
    }
    std::memcpy(out, window_.data() + (at - window_at_), count);
    return true;
  }

  // Reads as Read does, but moves no window: the bytes a tag's size leads
  // to lie anywhere, and the walk's window stays where the walk reads.
  // They come from a few blocks kept apart, since the places after one
  // chunk lead near those after the last.
  bool Peek(ULONGLONG at, BYTE* out, DWORD count) {
    if (InWindow(at, count)) {
      std::memcpy(out, window_.data() + (at - window_at_), count);
      return true;
    }
    const ULONGLONG index = at / kBlockBytes;
    const ULONGLONG offset = at % kBlockBytes;
    if (at > size_ || count > size_ - at || offset + count > kBlockBytes)
      return ReadBytesAt(file_, at, out, count);
    Block* block = nullptr;
    for (Block& b : blocks_)
      if (b.index == index && !b.bytes.empty()) block = &b;
    if (!block) {
      block = &blocks_[next_block_++ % std::size(blocks_)];
      const ULONGLONG from = index * kBlockBytes;
      block->bytes.resize(static_cast<size_t>(std::min<ULONGLONG>(kBlockBytes, size_ - from)));
      block->index = index;
      if (!ReadBytesAt(file_, from, block->bytes.data(), static_cast<DWORD>(block->bytes.size()))) {
        block->bytes.clear();
        return false;
      }
    }
    std::memcpy(out, block->bytes.data() + offset, count);
    return true;
  }

  bool At(ULONGLONG at) {
    // A place at or past the end (the padding of a last chunk cut short).
    if (at >= size_) return true;
    // The end of a chunk and of its padding are one place for an even body.
    if (at != last_at_) last_ = Find(at), last_at_ = at;
    return last_;
  }

 private:
  // Tags and padding from `at` to the end. Where a tag ending in zeros is
  // followed by padding, more than one place in the run may look like the
  // end of a tag (the "TAG" of an APEv2 footer's "APETAGEX" reads as the
  // start of an ID3v1 tag): the earliest is tried first, then the latest.
  bool Find(ULONGLONG at) {
    bool chose = false;
    return Find(at, false, &chose) || (chose && Find(at, true, &chose));
  }

  // *chose: whether a run held more than one such place.
  bool Find(ULONGLONG at, bool latest_first, bool* chose) {
    ULONGLONG lo = at;
    ULONGLONG hi = size_;
    ULONGLONG zeros = 0;
    int tags = 0;
    while (lo < hi) {
      if (tags > kMostTags) return false;
      const ULONGLONG left = hi - lo;
      if (const ULONGLONG tag = ApeTag(hi); tag && tag <= left) {
        hi -= tag;
        ++tags;
        continue;
      }
      if (left >= kId3v1Bytes && Id3v1(hi)) {
        hi -= kId3v1Bytes;
        ++tags;
        continue;
      }
      // The first bytes at the front: an ID3v2 header, or zero padding.
      BYTE b[kFrontBytes];
      const DWORD front = static_cast<DWORD>(std::min<ULONGLONG>(left, kFrontBytes));
      if (!Peek(lo, b, front)) return false;
      if (front >= kId3v2HeaderBytes && std::memcmp(b, "ID3", 3) == 0 && b[3] != 0xFF &&
          b[4] != 0xFF && (b[6] | b[7] | b[8] | b[9]) < 0x80) {
        const ULONGLONG tag = kId3v2HeaderBytes +
                              (ULONGLONG{b[6]} << 21 | ULONGLONG{b[7]} << 14 | b[8] << 7 | b[9]) +
                              (b[5] & 0x10 ? kId3v2HeaderBytes : 0);
        if (tag <= left) {
          lo += tag;
          ++tags;
          continue;
        }
      }
      // Zero bytes at the back, else at the front, as far as the padding
      // allowed reaches. A tag may end in zero bytes of its own (an APEv2
      // footer's reserved bytes, an ID3v1 tag's last fields): the padding
      // then starts where a tag ending in that run ends.
      const ULONGLONG most = std::min(left, kMostPadding - zeros + 1);
      const ZeroRun& run = ZerosBefore(hi);
      ULONGLONG found = std::min(run.bytes, most);
      ULONGLONG first = 0;
      for (size_t i = 0; i < run.tag_ends.size(); ++i) {
        const ULONGLONG end = run.tag_ends[latest_first ? run.tag_ends.size() - 1 - i : i];
        if (end < hi - found || end - (hi - found) > kId3v1Bytes) continue;
        const ULONGLONG ape = ApeTag(end);
        if ((ape && ape <= end - lo) || (end - lo >= kId3v1Bytes && Id3v1(end))) {
          if (first) {
            *chose = true;
            break;
          }
          first = end;
        }
      }
      if (first) found = hi - first;
      hi -= found;
      if (!found) {
        while (found < std::min<ULONGLONG>(front, most) && b[found] == 0) ++found;
        if (found == front && found < most) found += ZerosFrom(lo + found, most - found);
        lo += found;
      }
      zeros += found;
      if (!found || zeros > kMostPadding) return false;
    }
    return tags <= kMostTags;
  }

  // The bytes read at the front at once, the window reads fill, and the
  // blocks Peek keeps.
  static constexpr DWORD kFrontBytes = 16;
  static constexpr DWORD kWindowBytes = 1 << 16;
  static constexpr ULONGLONG kBlockBytes = 4096;
  struct Block {
    ULONGLONG index = 0;
    std::vector<BYTE> bytes;
  };

  bool InWindow(ULONGLONG at, DWORD count) const {
    return at >= window_at_ && at - window_at_ <= window_.size() &&
           count <= window_.size() - (at - window_at_);
  }

  // The zero bytes that end at a place (4,097 at most), and the places in
  // their first 128 bytes where an APEv2 or ID3v1 tag ends: ascending.
  struct ZeroRun {
    ULONGLONG bytes = 0;
    std::vector<ULONGLONG> tag_ends;
  };

  // The bytes of the APEv2 tag whose footer ends at `end` (a 32-byte footer
  // "APETAGEX" stating the bytes of the items and the footer, a 32-byte
  // header before them when its flags say so); 0 when none ends there.
  ULONGLONG ApeTag(ULONGLONG end) {
    const auto known = ape_.find(end);
    if (known != ape_.end()) return known->second;
    ULONGLONG tag = 0;
    BYTE b[kApeFooterBytes];
    if (end >= kApeFooterBytes && ReadBytesAt(file_, end - kApeFooterBytes, b, kApeFooterBytes) &&
        std::memcmp(b, "APETAGEX", 8) == 0) {
      const ULONGLONG bytes = riffbytes::Get32(b + 12);
      if (bytes >= kApeFooterBytes)
        tag = bytes + (riffbytes::Get32(b + 20) & 0x80000000u ? kApeFooterBytes : 0);
    }
    return ape_[end] = tag;
  }

  // Whether an ID3v1 tag ("TAG" and 125 bytes) ends at `end`.
  bool Id3v1(ULONGLONG end) {
    const auto known = id3v1_.find(end);
    if (known != id3v1_.end()) return known->second;
    BYTE b[3];
    return id3v1_[end] = end >= kId3v1Bytes && ReadBytesAt(file_, end - kId3v1Bytes, b, 3) &&
                         std::memcmp(b, "TAG", 3) == 0;
  }

  const ZeroRun& ZerosBefore(ULONGLONG hi) {
    const auto known = runs_.find(hi);
    if (known != runs_.end()) return known->second;
    ZeroRun run;
    BYTE block[kScanBlock / 8];
    bool more = true;
    while (more && run.bytes <= kMostPadding && run.bytes < hi) {
      const DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(sizeof block, hi - run.bytes));
      if (!ReadBytesAt(file_, hi - run.bytes - count, block, count)) break;
      for (DWORD i = count; i > 0 && (more = block[i - 1] == 0); --i) ++run.bytes;
    }
    run.bytes = std::min(run.bytes, kMostPadding + 1);
    // A tag ending in the run ends within its first 128 bytes: the bytes
    // that start it are no zeros.
    const ULONGLONG first = hi - run.bytes;
    for (ULONGLONG end = first; end < hi && end - first <= kId3v1Bytes; ++end)
      if (ApeTag(end) || Id3v1(end)) run.tag_ends.push_back(end);
    return runs_[hi] = std::move(run);
  }

  // The zero bytes from `lo` on, `most` at most. A run of zeros seen
  // before is not read again: the places a tag's size leads to may all lie
  // in one run of padding.
  ULONGLONG ZerosFrom(ULONGLONG lo, ULONGLONG most) {
    ULONGLONG found = 0;
    if (lo >= zeros_from_ && lo < zeros_to_) {
      found = zeros_to_ - lo;
      if (zeros_ended_ || found >= most) return std::min(found, most);
    }
    bool ended = false;
    BYTE block[kScanBlock / 8];
    while (found < most && !ended) {
      const ULONGLONG at = lo + found;
      const DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(
          {sizeof block, most - found, kBlockBytes - at % kBlockBytes}));
      if (!Peek(at, block, count)) break;
      for (DWORD i = 0; i < count && !(ended = block[i] != 0); ++i) ++found;
    }
    if (!(lo >= zeros_from_ && lo < zeros_to_)) zeros_from_ = lo;
    zeros_to_ = lo + found;
    zeros_ended_ = ended;
    return found;
  }

  HANDLE file_;
  ULONGLONG size_;
  ULONGLONG last_at_ = ~0ull;  // the place last asked from, and its answer
  bool last_ = false;
  std::vector<BYTE> window_;
  ULONGLONG window_at_ = 0;
  Block blocks_[kMostTags + 1];
  size_t next_block_ = 0;
  // The run of zeros last read, and whether a byte of another value ends it.
  ULONGLONG zeros_from_ = 0;
  ULONGLONG zeros_to_ = 0;
  bool zeros_ended_ = false;
  std::unordered_map<ULONGLONG, ULONGLONG> ape_;
  std::unordered_map<ULONGLONG, bool> id3v1_;
  std::unordered_map<ULONGLONG, ZeroRun> runs_;
};

// Whether what follows a chunk that ends at `end` (its padding at
// `padded`) up to the end of the file lies outside the audio: whole
// chunks, each with a plausible header and its body within the file, one
// after the other (in a WAV file right after the last one's body where
// its pad byte was left out), then either the end of the form as stated (`said`),
// which confirms them whatever follows the form, or the end of the file,
// tags or zero padding (a trailer, see TrailerCheck). When
// the chunk itself ends where the form says, only a trailer after it
// closes the file. A trailer stands outside the form only where the form
// as stated ends before it or is lost (past the end of the file); a form
// that claims it holds it as audio. *form_end is where the form ends:
// `said` when it is the end of one of the chunks or of its padding, else
// where the trailer starts. *own says whether a format or data chunk is
// among the chunks. Anything else (more audio after a size written
// part-way through a recording, even audio whose first bytes read as a
// chunk or two) is no proof.
bool ClosesFile(HANDLE file, bool wave64, ULONGLONG end, ULONGLONG padded, ULONGLONG file_size,
                ULONGLONG said, TrailerCheck& trailer, ULONGLONG* form_end, bool* own) {
  const ULONGLONG header = ChunkHeaderBytes(wave64);
  bool at_said = false;
  *own = false;
  for (ULONGLONG chunks = 0;; ++chunks) {
    const bool here = said >= end && said <= padded;
    if (here && chunks > 0 && !at_said) {
      *form_end = said;
      return true;
    }
    at_said = at_said || here;
    const bool claimed = !at_said && said > padded && said <= file_size;
    if (!claimed) {
      // A WAV form holds a last chunk's pad byte; a Wave64 form whose size
      // is lost ends with its last chunk as the file has it.
      const ULONGLONG places[] = {wave64 ? end : padded, wave64 ? padded : end};
      for (ULONGLONG at : places) {
        if (trailer.At(at)) {
          *form_end = at_said ? said : std::min(at, file_size);
          return true;
        }
      }
    }
    ChunkHead head;
    const auto chunk_at = [&](ULONGLONG at) {
      BYTE bytes[kRiff64HeaderBytes];
      if (at > file_size || file_size - at < header ||
          !trailer.Read(at, bytes, static_cast<DWORD>(header)))
        return false;
      DecodeChunkHead(bytes, wave64, &head);
      return head.plausible && head.body <= file_size - at - header;
    };
    // The next chunk after the padding, or right after the chunk in a WAV
    // file whose writer left out the pad byte.
    ULONGLONG at = padded;
    if (!chunk_at(at)) {
      if (wave64 || end == padded || !chunk_at(end)) return false;
      at = end;
    }
    *own = *own || head.data || head.format;
    end = at + header + head.body;
    padded = at + header + PaddedBody(wave64, head.body);
  }
}

// Where whole chunks that end at the form's stated end start, and whether
// a format or data chunk is among them.
struct ChunkRun {
  ULONGLONG first;
  bool own = false;
};

// The first place after `start` from which whole chunks (plausible headers,
// one after the other) lead exactly to `said`, the form's stated end: tags
// a program wrote after the audio (a "LIST" chunk). `said` when there is
// none, or when more than 2,097,152 places lead there (audio whose bytes
// read as chunks everywhere). One pass over the bytes, from the end back,
// keeping the places from which such a run starts (found in descending
// order) and whether a format or data chunk is among its chunks.
ChunkRun RunBefore(HANDLE file, bool wave64, ULONGLONG start, ULONGLONG said) {
  const ULONGLONG header = ChunkHeaderBytes(wave64);
  const ULONGLONG step = wave64 ? 8 : 2;
  if (said < start || said - start < header) return {said};
  constexpr ULONGLONG kBlock = 1 << 16;
  constexpr size_t kMostPlaces = 1 << 21;
  std::vector<ULONGLONG> places{said};
  std::vector<bool> owns{false};
  // The index of `at` among the places, or -1.
  const auto lead = [&](ULONGLONG at) -> ptrdiff_t {
    const auto it = std::lower_bound(places.begin(), places.end(), at, std::greater<>());
    return it != places.end() && *it == at ? it - places.begin() : -1;
  };
  ChunkRun run{said};
  std::vector<BYTE> block(static_cast<size_t>(kBlock + header));
  BYTE data_id[riffbytes::kGuidBytes];
  BYTE format_id[riffbytes::kGuidBytes];
  riffbytes::PutGuid(data_id, kW64GuidData);
  riffbytes::PutGuid(format_id, kRiff64GuidFmt);
  const size_t id_bytes = wave64 ? riffbytes::kGuidBytes : 4;
  if (!wave64) {
    std::memcpy(data_id, "data", 4);
    std::memcpy(format_id, "fmt ", 4);
  }
  // Candidates lie in [lo, hi), `step` apart from `start`.
  ULONGLONG hi = start + (said - header - start) / step * step + step;
  while (hi > start) {
    const ULONGLONG lo = hi - start > kBlock ? hi - kBlock : start;
    const ULONGLONG bytes = hi - step + header - lo;
    if (!rifffile::SeekTo(file, lo) ||
        FAILED(rifffile::ReadExact(file, block.data(), static_cast<DWORD>(bytes))))
      return {said};
    for (ULONGLONG x = hi - step;; x -= step) {
      const BYTE* h = block.data() + (x - lo);
      ULONGLONG body;
      if (IsPlausibleHead(h, wave64, &body) && body <= said - x - header) {
        const ptrdiff_t next = lead(x + header + body);
        const ptrdiff_t padded = lead(x + header + PaddedBody(wave64, body));
        if (next >= 0 || padded >= 0) {
          if (places.size() >= kMostPlaces) return {said};
          const bool own = std::memcmp(h, data_id, id_bytes) == 0 ||
                           std::memcmp(h, format_id, id_bytes) == 0 ||
                           (next >= 0 && owns[next]) || (padded >= 0 && owns[padded]);
          places.push_back(x);
          owns.push_back(own);
          run = {x, own};
        }
      }
      if (x == lo) break;
    }
    hi = lo;
  }
  return run;
}

// The data size a repaired header states, and where its form ends.
struct DataExtent {
  ULONGLONG data;
  ULONGLONG form_end;
};

// A stated data size (the body at `start`) that agrees with what follows
// it is kept: the end of the file, whole chunks that end where the form's
// stated size ends, or a trailer outside the form (tags, zero padding),
// whole chunks first or not (see ClosesFile); in whole frames (blocks)
// unless the form as stated or the end of the file ends it. Otherwise (a
// size of 0, one past the end of the file, or one followed by anything
// else: more audio, when the header was last written part-way through a
// recording) the data is the rest of the file in whole frames (blocks) and
// the form ends with it; but where whole chunks end exactly where the form
// says, the data ends where they start (tags after the audio stay tags),
// whatever follows the form, and where the form's stated end lies at or
// after the start and what follows it lies outside the form, the data
// ends there, and the form keeps its stated end (less than a frame after
// the data's whole frames). A start that the file's own chunks do not
// lead to (`own_start` false) is no audio when a format or data chunk lies
// among the chunks after it, nor is any start that a run of chunks holding
// one ends: RIFF_E_BAD_SIZE (the "data" of a cue point, say).
HRESULT FitData(HANDLE file, bool wave64, ULONGLONG start, ULONGLONG stated, ULONGLONG file_size,
                WORD align, bool own_start, DataExtent* extent) {
  const ULONGLONG said = StatedFormEnd(file, wave64);
  TrailerCheck trailer(file, file_size);
  ULONGLONG form_end = 0;
  bool own = false;
  if (stated > 0 && start <= file_size && stated <= file_size - start) {
    // Whole frames that end less than a frame before the form's stated end
    // when what follows the form closes the file (a last frame cut short)
    // are the data as the form gives it: what the repair itself writes for
    // a recording cut off, kept when it runs again. This goes first: the
    // cut frame's bytes and what follows the form (zeros a crash left) may
    // read as a chunk that runs past the form's end.
    const ULONGLONG end = start + stated;
    if (stated % align == 0 && said > end && said - end < align && said < file_size &&
        ClosesFile(file, wave64, said, said, file_size, said, trailer, &form_end, &own)) {
      if (own && !own_start) return RIFF_E_BAD_SIZE;
      *extent = {stated, said};
      return S_OK;
    }
    const ULONGLONG padded = start + PaddedBody(wave64, stated);
    if (ClosesFile(file, wave64, start + stated, padded, file_size, said, trailer, &form_end,
                   &own) &&
        (stated % align == 0 || form_end == said || padded >= file_size)) {
      if (own && !own_start) return RIFF_E_BAD_SIZE;
      *extent = {stated, form_end};
      return S_OK;
    }
    // Whole frames that end with the form as stated less than a frame
    // before the end of the file are the data as the rest of the file gives
    // it, whatever chunks the last frames' bytes may read as.
    if (stated % align == 0 && end == said && file_size - said < align) {
      *extent = {stated, said};
      return S_OK;
    }
  }
  // Where what follows the form as stated closes the file, the data ends
  // there in whole frames, and the form keeps its stated size, less than a
  // frame after the data where a last frame was cut short.
  ULONGLONG bound = file_size;
  bool closed = false;
  if (said >= start && said < file_size &&
      ClosesFile(file, wave64, said, said, file_size, said, trailer, &form_end, &own))
    bound = said, closed = true;
  // Whole chunks that end exactly where the form says (tags after the
  // audio) end the data, whatever follows the form.
  if (said > start && said <= file_size) {
    const ChunkRun run = RunBefore(file, wave64, start, said);
    const ULONGLONG data = (run.first - start) - (run.first - start) % align;
    if (run.first < said && start + PaddedBody(wave64, data) == run.first) {
      if (run.own) return RIFF_E_BAD_SIZE;
      *extent = {data, said};
      return S_OK;
    }
  }
  // A WAV form written anew ends where the chunk layer can count.
  if (!wave64) bound = std::min<ULONGLONG>(bound, ULONGLONG{kRiffMaxFormSize} + 8);
  ULONGLONG rest = start < bound ? bound - start : 0;
  rest -= rest % align;
  *extent = {rest, closed ? said : start + rest};
  return S_OK;
}

// The body of the data chunk whose header ends at `start`, as it states it.
ULONGLONG StatedDataAt(HANDLE file, bool wave64, ULONGLONG start) {
  ChunkHead head;
  const ULONGLONG header = ChunkHeaderBytes(wave64);
  return start >= header && ReadChunkHead(file, wave64, start - header, &head) ? head.body : 0;
}

// Writes the form's id, size and type for a form that ends at `form_end`.
HRESULT WriteFormHeader(HANDLE file, bool wave64, ULONGLONG form_end) {
  if (!rifffile::SeekTo(file, 0)) return RIFF_E_WRITE;
  if (wave64) return riff64_WriteFileID(file, kRiff64GuidWave, form_end - kRiff64HeaderBytes);
  if (form_end - 8 > kRiffMaxFormSize) return RIFF_E_TOO_LARGE;
  return riff_WriteFileID(file, RiffId("WAVE"), static_cast<DWORD>(form_end - 8));
}

// Rewrites the header of a file whose data chunk (its body at `start`) the
// walk of its own chunks reached: the form's id, size and type, the data
// size and, when `wfx` is given, the format over the file's own format
// chunk at the fixed offset (a body of `body` bytes): 16 bytes into a
// 16-byte one, else the 18 bytes and zeros to the body's stated end, with
// a cbSize that counts those zeros (the extensible form's 22 bytes, say):
// the chunk keeps its size, and its size and its fields agree, so that the
// repair keeps the format it wrote when it runs again. Every other byte
// stays: a format that is whole and self-consistent, and the chunks between
// it and the data ("LIST", "fact" and the like).
HRESULT RewriteFoundHeader(HANDLE file, bool wave64, const WAVEFORMATEX* wfx, ULONGLONG body,
                           ULONGLONG start, const DataExtent& extent) {
  HRESULT hr = WriteFormHeader(file, wave64, extent.form_end);
  if (SUCCEEDED(hr) && wfx) {
    const DWORD format_bytes = body == wavefmt::kPcmBytes ? wavefmt::kPcmBytes : kFmtBytes;
    std::vector<BYTE> bytes(static_cast<size_t>(body), 0);
    BYTE format[kFmtBytes];
    EncodeFormat(*wfx, format);
    std::memcpy(bytes.data(), format, format_bytes);
    // A body states a format's size (FindRepairSearch): 16, or 18 and a
    // cbSize, which fits its 16 bits.
    if (body > kFmtBytes)
      Put16(bytes.data() + wavefmt::kPcmBytes, static_cast<WORD>(body - kFmtBytes));
    hr = wave64 ? riff64_WriteChunkHeader(file, kRiff64GuidFmt, body)
                : riff_WriteChunkHeader(file, RiffId("fmt "), static_cast<DWORD>(body));
    if (SUCCEEDED(hr)) hr = rifffile::WriteExact(file, bytes.data(), static_cast<DWORD>(body));
  }
  if (FAILED(hr)) return hr;
  if (!rifffile::SeekTo(file, start - ChunkHeaderBytes(wave64))) return RIFF_E_WRITE;
  return wave64 ? riff64_WriteChunkHeader(file, kW64GuidData, extent.data)
                : riff_WriteChunkHeader(file, RiffId("data"), static_cast<DWORD>(extent.data));
}

// The sample count a "fact" chunk states when the sizes are rewritten with
// `data` bytes of data: of plain samples, the frames (a block each); of a
// format of another tag, the count it holds when that lies in the last of
// the whole blocks (a last block is often filled only in part), else all
// the samples the blocks hold (0 for no whole block). *write says whether
// the chunk must change. A data size kept as stated (not 0) keeps the count of a
// format that does not say how many samples a block holds; WAV_E_FORMAT
// when the data size changes for such a format, or the count does not fit
// the chunk: it cannot be made to agree.
struct FactCount {
  bool write = false;
  ULONGLONG count = 0;
  DWORD bytes = 0;  // of the count: 4, or 8 in a Wave64 chunk that holds them
};

HRESULT FitFact(HANDLE file, bool wave64, const OwnChunks& own, const KeptFormat& format,
                ULONGLONG data, FactCount* fact) {
  if (!own.fact_at || own.fact_bytes < 4) return S_OK;
  const ULONGLONG per_block = format.plain ? 1 : format.per_block;
  fact->bytes = wave64 && own.fact_bytes >= 8 ? 8 : 4;
  BYTE bytes[8] = {};
  if (!rifffile::SeekTo(file, own.fact_at) || FAILED(rifffile::ReadExact(file, bytes, fact->bytes)))
    return RIFF_E_READ;
  const ULONGLONG stated = fact->bytes == 8 ? riffbytes::Get64(bytes) : riffbytes::Get32(bytes);
  const ULONGLONG most = fact->bytes == 8 ? ~0ull : 0xFFFFFFFFull;
  const ULONGLONG blocks = data / format.align;
  if (per_block == 0 && data > 0 && data == own.stated) return S_OK;
  if (blocks == 0) {
    fact->write = stated != 0;
    return S_OK;
  }
  if (per_block == 0 || blocks > most / per_block) return WAV_E_FORMAT;
  fact->count = blocks * per_block;
  const ULONGLONG least = fact->count - per_block + 1;
  fact->write = stated < least || stated > fact->count;
  return S_OK;
}

HRESULT WriteFactCount(HANDLE file, const OwnChunks& own, const FactCount& fact) {
  BYTE bytes[8];
  riffbytes::Put64(bytes, fact.count);
  if (!rifffile::SeekTo(file, own.fact_at)) return RIFF_E_WRITE;
  return rifffile::WriteExact(file, bytes, fact.bytes);
}

// Whether the bytes at the fixed offset hold a format the repair keeps
// (its chunk's stated body when that is a format's size, else the 16 bytes
// of a PCM body or 18 and the extra bytes it counts) whose samples `wfx`
// does not describe: another tag (the sub-format's for the extensible
// form), channels, rate, bits or block align.
bool KeptFormatOtherThan(HANDLE file, bool wave64, ULONGLONG body, WORD extra_bytes,
                         const WAVEFORMATEX& wfx) {
  const ULONGLONG at = wave64 ? kW64FmtOffset : kWavFmtOffset;
  const ULONGLONG counts[2] = {body ? body : wavefmt::kPcmBytes,
                               body ? body : ULONGLONG{kFmtBytes} + extra_bytes};
  for (ULONGLONG count : counts) {
    const KeptFormat kept = KeptFormatAt(file, at, count, body != 0);
    if (kept.align && (!kept.plain || kept.tag != wfx.wFormatTag ||
                       kept.channels != wfx.nChannels || kept.rate != wfx.nSamplesPerSec ||
                       kept.bits != wfx.wBitsPerSample || kept.align != wfx.nBlockAlign))
      return true;
  }
  return false;
}

// Whether the format at the fixed offset (whether or not its chunk's id
// stands; `fixed_stated` the body its chunk states), or the format chunk the file's own chunks lead
// to, names companded or compressed audio by its tag, or carries the
// extra bytes of a coded format whatever its tag says: the rules' format
// over it would put the audio in a format it is not in.
bool NamesCodedFormat(HANDLE file, bool wave64, const OwnChunks& own, ULONGLONG fixed_stated) {
  const ULONGLONG fixed = wave64 ? kW64FmtOffset : kWavFmtOffset;
  const struct {
    ULONGLONG at;
    ULONGLONG most;
    ULONGLONG stated;
  } bodies[] = {{fixed, wavefmt::kExtensibleBytes, fixed_stated},
                {own.format_at, own.format_bytes, own.format_bytes}};
  for (const auto& b : bodies) {
    BYTE body[wavefmt::kExtensibleBytes] = {};
    DWORD got = 0;
    if (b.at && rifffile::SeekTo(file, b.at) &&
        ReadFile(file, body, static_cast<DWORD>(std::min<ULONGLONG>(b.most, sizeof body)), &got,
                 nullptr) &&
        (wavefmt::NamesCodedAudio(body, got) ||
         wavefmt::CarriesCodedBytes(body, got, b.stated, wave64)))
      return true;
  }
  return false;
}

// Whether the file starts with the id of another form of this family than
// the layout's own: for the WAV repair a Wave64 file, for the Wave64
// repair a RIFF form, and for both the 64-bit forms ("RF64", "BW64", whose
// sizes stand in a "ds64" chunk) and the big-endian one ("RIFX").
bool NamesOtherForm(HANDLE file, bool wave64) {
  BYTE id[riffbytes::kGuidBytes];
  if (!ReadBytesAt(file, 0, id, 4)) return false;
  for (const char* other : {"RF64", "BW64", "RIFX"})
    if (std::memcmp(id, other, 4) == 0) return true;
  if (wave64) return std::memcmp(id, "RIFF", 4) == 0;
  BYTE riff[riffbytes::kGuidBytes];
  riffbytes::PutGuid(riff, kRiff64GuidRiff);
  return ReadBytesAt(file, 0, id, sizeof id) && std::memcmp(id, riff, sizeof riff) == 0;
}

// Whether the WAV "data" whose header ends at `start` is the start of the
// Wave64 data identifier (its other 12 bytes follow): a Wave64 file.
bool IsWave64DataId(HANDLE file, ULONGLONG start) {
  BYTE bytes[riffbytes::kGuidBytes];
  BYTE id[riffbytes::kGuidBytes];
  riffbytes::PutGuid(id, kW64GuidData);
  return start >= 8 && rifffile::SeekTo(file, start - 8) &&
         SUCCEEDED(rifffile::ReadExact(file, bytes, sizeof bytes)) &&
         std::memcmp(bytes, id, sizeof id) == 0;
}

// The repair of both layouts, `limit` and `file_size` as each function
// takes them.
//
// Its first rule: what it cannot prove damaged comes back byte for byte. A
// file whose own chunks are whole and agree (a form size that fits the
// file, a format chunk it keeps, a data size that ends at the end of the
// file, where the form's stated size ends, or before a run of whole chunks,
// however many; after the form only whole chunks, then at most tags or
// zero padding) is not damaged and stays as it is, whatever the limit. In
// a damaged file only what disagrees is rewritten: a size that is zero,
// runs past the end of the file or leaves audio outside its chunk
// (anything else after a stated size is audio of a header written
// part-way), a "fact" count made to agree whenever the sizes are, and a
// format only when its own fields disagree (or it is not whole) and it
// names no companded or compressed audio: a format whose fields agree is
// kept at any rate, and a whole one of a tag the repair does not rebuild
// is kept too. A file of another form of the family, whose audio is not
// found or starts where the chunks it has give no proof of, or that would
// need a header in a format its audio is not in, is refused and stays as
// it was. Every byte after the audio is read a
// bounded number of times.

// The bytes a repair may overwrite, all before the audio, kept so that a
// write that fails part-way (a full or failing disk) can put them back and
// leave the file as it was: the first 16 MiB, and the sizes written past
// them. Only a header written whole (JUNK and all) over more than 16 MiB
// before the audio is left as far as it got.
class HeaderUndo {
 public:
  // `start`: where the audio starts; `fact_at`: the "fact" count a repair
  // may write, 0 for none.
  HeaderUndo(HANDLE file, ULONGLONG start, ULONGLONG fact_at = 0) : file_(file) {
    constexpr ULONGLONG kMost = ULONGLONG{16} << 20;
    Keep(0, std::min(start, kMost));
    // Past them, the sizes a repair writes there: the data chunk's header
    // and the count.
    if (start > kMost) Keep(std::max(start - kRiff64HeaderBytes, kMost), start);
    if (fact_at && fact_at + 8 > kMost) Keep(std::max(fact_at, kMost), fact_at + 8);
  }
  // Puts the kept bytes back (as far as the disk lets it); returns `hr`.
  HRESULT Undo(HRESULT hr) {
    if (FAILED(hr)) {
      for (const Range& r : saved_)
        if (rifffile::SeekTo(file_, r.at))
          rifffile::WriteExact(file_, r.bytes.data(), static_cast<DWORD>(r.bytes.size()));
    }
    return hr;
  }

 private:
  struct Range {
    ULONGLONG at;
    std::vector<BYTE> bytes;
  };
  void Keep(ULONGLONG from, ULONGLONG to) {
    if (to <= from) return;
    Range r{from, std::vector<BYTE>(static_cast<size_t>(to - from))};
    if (ReadBytesAt(file_, from, r.bytes.data(), static_cast<DWORD>(r.bytes.size())))
      saved_.push_back(std::move(r));
  }

  HANDLE file_;
  std::vector<Range> saved_;
};

HRESULT RepairHeader(HANDLE file, bool wave64, const WAVEFORMATEX* defaults, ULONGLONG limit,
                     ULONGLONG file_size) {
  // A form of another kind (a WAV file handed to the Wave64 repair or the
  // reverse, the 64-bit forms, the big-endian one) keeps its sizes, or its
  // samples, where this layout has none: a header of this layout over it
  // would take its header, and perhaps its audio, for its own. Refused,
  // the file as it was.
  if (NamesOtherForm(file, wave64)) return RIFF_E_BAD_SIZE;
  WAVEFORMATEX wfx;
  WORD extra_bytes = 0;
  HRESULT hr = ReadRepairedFormat(file, wave64 ? kW64FmtOffset : kWavFmtOffset, defaults, &wfx,
                                  &extra_bytes);
  if (FAILED(hr)) return hr;
  // A file whose own chunks lead past a format chunk it keeps (plain
  // samples whole and self-consistent, or a whole format of another tag)
  // to a data chunk is sound but for its sizes, if any (a recording cut
  // off before they were written), wherever its data chunk lies: when they
  // agree nothing is written; else only they are rewritten, in whole
  // blocks of the format, with a "fact" count made to agree. The limit
  // bounds only the search of a header that is damaged, and the format
  // rules are for a format that is damaged.
  const OwnChunks own = WalkOwnChunks(file, wave64, file_size);
  const KeptFormat kept = own.audio && own.format_at
                              ? KeptFormatAt(file, own.format_at, own.format_bytes, true)
                              : KeptFormat{};
  if (kept.align) {
    DataExtent extent;
    hr = FitData(file, wave64, own.audio, own.stated, file_size, kept.align, true, &extent);
    if (FAILED(hr)) return hr;
    // Sizes that agree stay (in Wave64 a data size that counts its own
    // header).
    if (extent.data == own.stated && own.sized && extent.form_end == StatedFormEnd(file, wave64) &&
        IsFormOf(file, wave64))
      return S_OK;
    FactCount fact;
    hr = FitFact(file, wave64, own, kept, extent.data, &fact);
    if (FAILED(hr)) return hr;
    HeaderUndo undo(file, own.audio, fact.write ? own.fact_at : 0);
    hr = RewriteFoundHeader(file, wave64, nullptr, 0, own.audio, extent);
    if (SUCCEEDED(hr) && fact.write) hr = WriteFactCount(file, own, fact);
    return undo.Undo(hr);
  }
  // A format chunk that names companded or compressed audio but is not
  // kept (a field damaged, its tag among them) leaves the audio in a format
  // the repair cannot rebuild: refused, the file as it was.
  RepairSearch search = FindRepairSearch(file, wave64, extra_bytes);
  if (NamesCodedFormat(file, wave64, own, search.stated)) return WAV_E_FORMAT;
  if (!rifffile::SeekTo(file, search.chunks)) return RIFF_E_READ;
  const ULONGLONG left = limit > search.chunks ? limit - search.chunks : 0;
  ULONGLONG start = 0;
  bool found = true;
  bool walked;
  if (wave64) {
    LONGLONG left64 = static_cast<LONGLONG>(left);
    walked = SUCCEEDED(riff64_FindChunkHeader(file, kW64GuidData, nullptr, &left64));
  } else {
    DWORD left32 = static_cast<DWORD>(std::min<ULONGLONG>(left, 0xFFFFFFFFull));
    walked = SUCCEEDED(riff_FindChunkHeader(file, RiffId("data"), nullptr, &left32));
  }
  if (walked) {
    start = static_cast<ULONGLONG>(rifffile::Tell(file));
  } else {
    BYTE pattern[riffbytes::kGuidBytes];
    riffbytes::PutGuid(pattern, kW64GuidData);
    if (!wave64) Put32(pattern, RiffId("data"));
    // Chunks the walk read whole to the end of the file hold no audio:
    // "data" in them is a chunk's text (the points of a "cue" chunk name
    // the data chunk), and a header at the limit would make chunks audio.
    if (own.whole_to) return RIFF_E_NOT_FOUND;
    hr = ScanForData(file, search.scan, limit, pattern, wave64 ? riffbytes::kGuidBytes : 4,
                     ChunkHeaderBytes(wave64), &start, &found);
    // A data chunk of the form's own that the scan cannot reach lies where
    // no header fits before it.
    if (hr == RIFF_E_NOT_FOUND && own.audio) return RIFF_E_BAD_SIZE;
    if (FAILED(hr)) return hr;
  }
  // Past a header the walk cannot vouch for after a whole format chunk,
  // where it found no data chunk, the start of the audio is a guess: "data"
  // in the audio, in a tag's text or in a chunk cut short (the points of a
  // "cue" chunk), or the limit; a header up to it would turn what lies
  // between, perhaps audio, into header. Refused, the file as it was.
  if (!own.audio && own.untrusted && start > own.untrusted) return RIFF_E_BAD_SIZE;
  // So is "data" that the scan finds in the body of a whole chunk before
  // a lost data chunk's header.
  const ULONGLONG hit = start - ChunkHeaderBytes(wave64);
  if (found && !walked && own.header_lost && hit >= own.vouched_from && hit < own.vouched_to)
    return RIFF_E_BAD_SIZE;
  // A header over the first `start` bytes must end where the data chunk
  // that the form's own chunks lead to starts: a start past it (a file
  // whose data comes first) would turn audio into header, one before it
  // (the limit, or "data" in a tag's text) the chunks up to it into audio.
  if (own.audio && own.audio != start) return RIFF_E_BAD_SIZE;
  // A WAV "data" that starts the Wave64 data identifier is a Wave64 file's:
  // refused as a file of the other layout. (The Wave64 search matches the
  // whole 16-byte identifier, which no WAV chunk holds.)
  if (!wave64 && found && IsWave64DataId(file, start)) return RIFF_E_BAD_SIZE;
  // The rules' format goes only where the file holds none it keeps, or
  // one of the same samples: over a kept format of other samples (a
  // compressed one above all) it would put the audio in a format it is
  // not in.
  if (KeptFormatOtherThan(file, wave64, search.body, extra_bytes, wfx)) return WAV_E_FORMAT;
  // The rules' format must be one the repair keeps as it writes it, else a
  // second run would take it for damaged: defaults of no channels or fewer
  // than 8 bits give frames of no bytes, in which no data size can be
  // counted; of no rate, a file no reader opens; of bits in fewer bytes
  // than they take (12 in 1), or a companded tag of more than 8 bits, a
  // format its own fields belie.
  if (!IsKeptAsWritten(wfx)) return WAV_E_FORMAT;
  const ULONGLONG stated = found ? StatedDataAt(file, wave64, start) : 0;
  DataExtent extent;
  hr = FitData(file, wave64, start, stated, file_size, wfx.nBlockAlign, own.audio == start,
               &extent);
  if (FAILED(hr)) return hr;
  HeaderUndo undo(file, start);
  if (walked && search.body)
    return undo.Undo(RewriteFoundHeader(file, wave64, &wfx, search.body, start, extent));
  // A data chunk found where a 16-byte format's header puts it gets that
  // header; any other start below the smallest header is refused, the file
  // as it was.
  const ULONGLONG short_header = wave64 ? kW64ShortHeaderBytes : kWavShortHeaderBytes;
  if (found && (start == short_header || start == short_header + ChunkHeaderBytes(wave64))) {
    if (!rifffile::SeekTo(file, 0)) return RIFF_E_WRITE;
    hr = wave64 ? WriteW64Header(file, wfx, extent.data, start, wavefmt::kPcmBytes)
                : WriteWavHeader(file, wfx, static_cast<DWORD>(extent.data),
                                 static_cast<DWORD>(start), wavefmt::kPcmBytes);
  } else if (wave64) {
    hr = WuInsertW64Header(file, &wfx, static_cast<LONGLONG>(extent.data),
                           static_cast<LONGLONG>(start));
  } else {
    if (start > 0xFFFFFFFFull) return RIFF_E_BAD_SIZE;
    hr = WuInsertWavHeader(file, &wfx, static_cast<DWORD>(extent.data), static_cast<DWORD>(start));
  }
  // Chunks kept after the data stay in the form.
  if (SUCCEEDED(hr) && extent.form_end != start + extent.data)
    hr = WriteFormHeader(file, wave64, extent.form_end);
  return undo.Undo(hr);
}

}  // namespace

BOOL WuFileIsWave(LPCWSTR path, BOOL allow_compressed) {
  FileCloser file{OpenForReading(path)};
  if (file.h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD left = 0;
  WAVEFORMATEX* wfx = ReadWavFormat(file.h, &left);
  if (!wfx) return FALSE;
  BOOL result = allow_compressed || !WuAudio_IsCompressed(wfx);
  std::free(wfx);
  return result;
}

BOOL WuFileIsWave64(LPCWSTR path, BOOL allow_compressed) {
  FileCloser file{OpenForReading(path)};
  if (file.h == INVALID_HANDLE_VALUE) return FALSE;
  LONGLONG left = 0;
  WAVEFORMATEX* wfx = ReadW64Format(file.h, &left);
  if (!wfx) return FALSE;
  BOOL result = allow_compressed || !WuAudio_IsCompressed(wfx);
  std::free(wfx);
  return result;
}

BOOL WuFileIsAiff(LPCWSTR path) {
  FileCloser file{OpenForReading(path)};
  if (file.h == INVALID_HANDLE_VALUE) return FALSE;
  return iff_IsAIFFFile(file.h, nullptr);
}

HRESULT WuInitializeWav(LPCWSTR path, const WAVEFORMATEX* wfx, DWORD disposition) {
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  return CreateWithHeader(path, disposition, [&](HANDLE file) {
    return WriteWavHeader(file, *wfx, 0, kWavHeaderBytes);
  });
}

HRESULT WuInitializeWav(LPCWSTR path, const _wuwaveformat* wfx, DWORD disposition) {
  RecordFormat format(wfx);
  return WuInitializeWav(path, format.get(wfx), disposition);
}

HRESULT WuInitializeWav64(LPCWSTR path, const WAVEFORMATEX* wfx, DWORD disposition) {
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  return CreateWithHeader(path, disposition, [&](HANDLE file) {
    return WriteW64Header(file, *wfx, 0, kW64HeaderBytes);
  });
}

HRESULT WuInitializeWav64(LPCWSTR path, const _wuwaveformat* wfx, DWORD disposition) {
  RecordFormat format(wfx);
  return WuInitializeWav64(path, format.get(wfx), disposition);
}

HRESULT WuInitializeWavWithJunk(LPCWSTR path, const WAVEFORMATEX* wfx, DWORD disposition,
                                DWORD header_size) {
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  // The size is checked before the file is created or truncated.
  ULONGLONG size = riffbytes::PadEven(header_size);
  if (size < kWavJunkHeaderBytes || size > kRiffMaxFormSize) return E_INVALIDARG;
  return CreateWithHeader(path, disposition, [&](HANDLE file) {
    return WriteWavHeader(file, *wfx, 0, static_cast<DWORD>(size));
  });
}

HRESULT WuInitializeWavWithJunk(LPCWSTR path, const _wuwaveformat* wfx, DWORD disposition,
                                DWORD header_size) {
  RecordFormat format(wfx);
  return WuInitializeWavWithJunk(path, format.get(wfx), disposition, header_size);
}

HRESULT WuInsertWavHeader(HANDLE file, const WAVEFORMATEX* wfx, DWORD data_size,
                          DWORD header_size) {
  PositionKeeper keep(file);
  LONGLONG file_size = rifffile::Size(file);
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  if ((header_size & 1) || file_size < kWavHeaderBytes || header_size < kWavHeaderBytes ||
      (header_size > kWavHeaderBytes && header_size < kWavJunkHeaderBytes))
    return RIFF_E_BAD_SIZE;
  if (!rifffile::SeekTo(file, 0)) return RIFF_E_WRITE;
  return WriteWavHeader(file, *wfx, data_size, header_size);
}

HRESULT WuInsertWavHeader(HANDLE file, const _wuwaveformat* wfx, DWORD data_size,
                          DWORD header_size) {
  RecordFormat format(wfx);
  return WuInsertWavHeader(file, format.get(wfx), data_size, header_size);
}

HRESULT WuInsertW64Header(HANDLE file, const WAVEFORMATEX* wfx, LONGLONG data_size,
                          LONGLONG header_size) {
  PositionKeeper keep(file);
  LONGLONG file_size = rifffile::Size(file);
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  LONGLONG minimum = static_cast<LONGLONG>(kW64HeaderBytes);
  if ((header_size & 7) || file_size < minimum || header_size < minimum ||
      (header_size > minimum && header_size < static_cast<LONGLONG>(kW64JunkHeaderBytes)) ||
      data_size < 0)
    return RIFF_E_BAD_SIZE;
  if (!rifffile::SeekTo(file, 0)) return RIFF_E_WRITE;
  return WriteW64Header(file, *wfx, static_cast<ULONGLONG>(data_size),
                        static_cast<ULONGLONG>(header_size));
}

HRESULT WuInsertW64Header(HANDLE file, const _wuwaveformat* wfx, LONGLONG data_size,
                          LONGLONG header_size) {
  RecordFormat format(wfx);
  return WuInsertW64Header(file, format.get(wfx), data_size, header_size);
}

HRESULT WuFixTrashedWav(HANDLE file, const WAVEFORMATEX* defaults, DWORD limit) {
  PositionKeeper keep(file);
  LONGLONG size64 = rifffile::Size(file);
  if (size64 < 0) return RIFF_E_READ;
  // A WAV form states at most 4 GiB: a longer file (a recording that ran
  // past it) counts as the longest a form can state, never as its size
  // modulo 4 GiB; a form written over it ends within what the chunk layer
  // counts (FitData).
  const ULONGLONG file_size = static_cast<ULONGLONG>(std::min<LONGLONG>(size64, 0xFFFFFFFFLL + 8));
  return RepairHeader(file, false, defaults, std::min<ULONGLONG>(limit, file_size), file_size);
}

HRESULT WuFixTrashedWav(HANDLE file, const _wuwaveformat* defaults, DWORD limit) {
  RecordFormat format(defaults);
  return WuFixTrashedWav(file, format.get(defaults), limit);
}

HRESULT WuFixTrashedW64(HANDLE file, const WAVEFORMATEX* defaults, LONGLONG limit) {
  PositionKeeper keep(file);
  LONGLONG file_size = rifffile::Size(file);
  if (file_size < 0) return RIFF_E_READ;
  // A limit before the end of the file is rounded down to where a header
  // can end; one at or past it is the end of the file, whatever its size,
  // so that a scan reaching it finds nothing.
  limit = limit >= file_size ? file_size : std::max<LONGLONG>(limit & ~7LL, 0);
  return RepairHeader(file, true, defaults, static_cast<ULONGLONG>(limit),
                      static_cast<ULONGLONG>(file_size));
}

HRESULT WuFixTrashedW64(HANDLE file, const _wuwaveformat* defaults, LONGLONG limit) {
  RecordFormat format(defaults);
  return WuFixTrashedW64(file, format.get(defaults), limit);
}

WAVEFORMATEX* WuGetWavFileWfx(HANDLE file, DWORD* frames, DWORD* data_offset) {
  PositionKeeper keep(file);
  if (frames) *frames = 0;
  if (data_offset) *data_offset = 0;
  DWORD left = 0;
  WAVEFORMATEX* wfx = AcceptPlain(ReadWavFormat(file, &left));
  if (!wfx) return nullptr;
  DWORD size = 0;
  if (FAILED(riff_FindChunkHeader(file, RiffId("data"), &size, &left))) {
    std::free(wfx);
    return nullptr;
  }
  if (frames) *frames = size / wfx->nBlockAlign;
  if (data_offset) *data_offset = static_cast<DWORD>(rifffile::Tell(file));
  return wfx;
}

WAVEFORMATEX* WuGetW64FileWfx(HANDLE file, ULONGLONG* frames, ULONGLONG* data_offset) {
  PositionKeeper keep(file);
  if (frames) *frames = 0;
  if (data_offset) *data_offset = 0;
  LONGLONG left = 0;
  WAVEFORMATEX* wfx = AcceptPlain(ReadW64Format(file, &left));
  if (!wfx) return nullptr;
  ULONGLONG size = 0;
  if (FAILED(riff64_FindChunkHeader(file, kW64GuidData, &size, &left))) {
    std::free(wfx);
    return nullptr;
  }
  if (frames) *frames = size / wfx->nBlockAlign;
  if (data_offset) *data_offset = static_cast<ULONGLONG>(rifffile::Tell(file));
  return wfx;
}

WAVEFORMATEX* WuGetAiffFileWfx(HANDLE file, DWORD* frames, DWORD* data_offset) {
  PositionKeeper keep(file);
  if (frames) *frames = 0;
  if (data_offset) *data_offset = 0;
  auto* wfx = static_cast<WAVEFORMATEX*>(std::calloc(1, kFormatBlockBytes));
  if (!wfx) return nullptr;
  DWORD count = 0;
  DWORD offset = 0;
  if (FAILED(iff_GetAIFFWfx(file, wfx, &count, &offset))) {
    std::free(wfx);
    return nullptr;
  }
  wfx = AcceptPlain(wfx);
  if (!wfx) return nullptr;
  if (frames) *frames = count;
  if (data_offset) *data_offset = offset;
  return wfx;
}

WAVEFORMATEX* WuGetFileWfx(LPCWSTR path, ULONGLONG* frames, ULONGLONG* data_offset) {
  FileCloser file{OpenForReading(path)};
  if (file.h == INVALID_HANDLE_VALUE) return nullptr;
  ULONGLONG count = 0;
  ULONGLONG offset = 0;
  DWORD count32 = 0;
  DWORD offset32 = 0;
  WAVEFORMATEX* wfx = WuGetWavFileWfx(file.h, &count32, &offset32);
  if (!wfx) wfx = WuGetW64FileWfx(file.h, &count, &offset);
  else count = count32, offset = offset32;
  if (!wfx) {
    wfx = WuGetAiffFileWfx(file.h, &count32, &offset32);
    count = count32;
    offset = offset32;
  }
  if (!wfx) return nullptr;
  if (frames) *frames = count;
  if (data_offset) *data_offset = offset;
  return wfx;
}

namespace {

// The WAV branch of WuSetFileWfx: rewrites the first "fmt " chunk of the
// form in place.
HRESULT SetWavFormat(HANDLE file, const WAVEFORMATEX& wfx) {
  DWORD size = 0;
  DWORD left = 0;
  HRESULT hr = riff_FindChunkHeaderInRIFF(file, RiffId("fmt "), &size, &left);
  if (FAILED(hr)) return hr;
  if (size < wavefmt::kPcmBytes) return WAV_E_FORMAT;
  ULONGLONG body = static_cast<ULONGLONG>(rifffile::Tell(file));
  BYTE format[kFmtBytes];
  EncodeFormat(wfx, format);
  if (size < kFmtBytes) return rifffile::WriteExact(file, format, wavefmt::kPcmBytes);
  // The old chunk's padded extent stays the same.
  ULONGLONG padded = riffbytes::PadEven(size);
  std::vector<BYTE> bytes(static_cast<size_t>(padded), 0);
  std::memcpy(bytes.data(), format, kFmtBytes);
  if (size >= kFmtBytes + 8) {
    Put32(bytes.data() + kFmtBytes, RiffId("JUNK"));
    Put32(bytes.data() + kFmtBytes + 4, static_cast<DWORD>(padded - kFmtBytes - 8));
    if (!rifffile::SeekTo(file, body - 4)) return RIFF_E_WRITE;
    BYTE new_size[4];
    Put32(new_size, kFmtBytes);
    hr = rifffile::WriteExact(file, new_size, 4);
    if (FAILED(hr)) return hr;
    // A chunk whose size was odd had its pad byte already; the new sizes
    // are even, so the padded extent is unchanged.
  } else {
    bytes.resize(size);
  }
  return rifffile::WriteExact(file, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The AIFF branch: rewrites the first 18 bytes of the "COMM" body.
HRESULT SetAiffFormat(HANDLE file, const WAVEFORMATEX& wfx) {
  DWORD frames = 0;
  HRESULT hr = iff_GetAIFFWfx(file, nullptr, &frames, nullptr);
  if (FAILED(hr)) return hr;
  if (wfx.wFormatTag != WAVE_FORMAT_PCM) return WAV_E_AIFF_NOT_PCM;
  WORD exponent = 0;
  WORD mantissa[4];
  aiff_CreateRate(wfx.nSamplesPerSec, &exponent, mantissa);
  BYTE comm[kAiffCommBytes];
  comm[0] = static_cast<BYTE>(wfx.nChannels >> 8);
  comm[1] = static_cast<BYTE>(wfx.nChannels);
  for (int i = 0; i < 4; ++i) comm[2 + i] = static_cast<BYTE>(frames >> (24 - 8 * i));
  comm[6] = static_cast<BYTE>(wfx.wBitsPerSample >> 8);
  comm[7] = static_cast<BYTE>(wfx.wBitsPerSample);
  const WORD rate[5] = {exponent, mantissa[0], mantissa[1], mantissa[2], mantissa[3]};
  for (int i = 0; i < 5; ++i) {
    comm[8 + 2 * i] = static_cast<BYTE>(rate[i] >> 8);
    comm[9 + 2 * i] = static_cast<BYTE>(rate[i]);
  }
  DWORD form_size = 0;
  if (!iff_IsAIFFFile(file, &form_size)) return RIFF_E_WRONG_FORM;
  if (!rifffile::SeekTo(file, 12)) return RIFF_E_READ;
  DWORD left = form_size >= 4 ? form_size - 4 : 0;
  DWORD comm_size = 0;
  hr = iff_FindChunkHeader(file, IffId("COMM"), &comm_size, &left);
  if (FAILED(hr)) return hr;
  // The 18 bytes go over the body only when the chunk and its form hold
  // them: a shorter body would have them run over the next chunk.
  if (comm_size < kAiffCommBytes || left < kAiffCommBytes) return RIFF_E_WRONG_FORM;
  return rifffile::WriteExact(file, comm, kAiffCommBytes);
}

}  // namespace

HRESULT WuSetFileWfx(LPCWSTR path, const WAVEFORMATEX* wfx) {
  HRESULT hr = CheckWritable(wfx);
  if (FAILED(hr)) return hr;
  FileCloser file{OpenForWriting(path, OPEN_EXISTING)};
  if (file.h == INVALID_HANDLE_VALUE) return RIFF_E_OPEN;
  if (WAVEFORMATEX* current = WuGetWavFileWfx(file.h, nullptr, nullptr)) {
    std::free(current);
    return SetWavFormat(file.h, *wfx);
  }
  return SetAiffFormat(file.h, *wfx);
}
