// The body of a WAV "fmt " chunk.
#include "mediaformats/WaveFmtBody.h"

#include <algorithm>
#include <cstring>

#include "mediaformats/RiffBytes.h"

namespace wavefmt {

using riffbytes::Get16;
using riffbytes::Get32;
using riffbytes::Put16;
using riffbytes::Put32;

// The fields after cbSize that an extensible record holds.
constexpr WORD kExtensibleCbSize = 22;
// The companded tags.
constexpr WORD kTagALaw = 6;
constexpr WORD kTagMuLaw = 7;
// Formats whose blocks hold a number of samples they say.
constexpr WORD kTagMsAdpcm = 0x0002;
constexpr WORD kTagImaAdpcm = 0x0011;
constexpr WORD kTagGsm610 = 0x0031;
constexpr WORD kGsmBlockBytes = 65;
// Coded formats whose blocks do not say their samples.
constexpr WORD kTagNmsAdpcm = 0x0038;
constexpr WORD kTagG721Adpcm = 0x0040;
constexpr DWORD kGsmBlockSamples = 320;
// Their sub-formats in an extensible record: the tag in the first field of
// the base identifier that the PCM and float ones share.
constexpr GUID SubFormatOf(WORD tag) {
  GUID sub = KSDATAFORMAT_SUBTYPE_PCM;
  sub.Data1 = tag;
  return sub;
}
constexpr GUID kSubtypeALaw = SubFormatOf(kTagALaw);
constexpr GUID kSubtypeMuLaw = SubFormatOf(kTagMuLaw);
// The rates recorders write (up to 384,000), with room above: a format
// whose byte rate does not agree with its rate is taken for the file's own
// only at one of these.
constexpr DWORD kLowestRate = 2000;
constexpr DWORD kHighestRate = 768000;

DWORD BodySize(const WAVEFORMATEX& wfx) {
  return wfx.wFormatTag == WAVE_FORMAT_PCM ? kPcmBytes : kPlainBytes + wfx.cbSize;
}

void EncodeBody(const WAVEFORMATEX& wfx, BYTE* out) {
  WORD tag = wfx.wFormatTag;
  if (tag == WAVE_FORMAT_PCM) {
    WORD frame = static_cast<WORD>(wfx.nChannels * (wfx.wBitsPerSample / 8));
    Put16(out, tag);
    Put16(out + 2, wfx.nChannels);
    Put32(out + 4, wfx.nSamplesPerSec);
    Put32(out + 8, wfx.nSamplesPerSec * frame);
    Put16(out + 12, frame);
    Put16(out + 14, wfx.wBitsPerSample);
    return;
  }
  Put16(out, tag);
  Put16(out + 2, wfx.nChannels);
  Put32(out + 4, wfx.nSamplesPerSec);
  Put32(out + 8, wfx.nAvgBytesPerSec);
  Put16(out + 12, wfx.nBlockAlign);
  Put16(out + 14, wfx.wBitsPerSample);
  Put16(out + 16, wfx.cbSize);
  const BYTE* extra = reinterpret_cast<const BYTE*>(&wfx) + kPlainBytes;
  DWORD raw_from = 0;
  if (tag == WAVE_FORMAT_EXTENSIBLE && wfx.cbSize >= kExtensibleCbSize) {
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wfx);
    Put16(out + 18, ext.Samples.wValidBitsPerSample);
    Put32(out + 20, ext.dwChannelMask);
    riffbytes::PutGuid(out + 24, ext.SubFormat);
    raw_from = kExtensibleCbSize;
  }
  // Codec bytes are bytes: they go out as they stand.
  if (wfx.cbSize > raw_from) std::memcpy(out + kPlainBytes + raw_from, extra + raw_from, wfx.cbSize - raw_from);
}

void DecodeBody(const BYTE* body, DWORD count, WAVEFORMATEXTENSIBLE* out) {
  BYTE bytes[kExtensibleBytes] = {};
  std::memcpy(bytes, body, std::min(count, kExtensibleBytes));
  std::memset(out, 0, sizeof *out);
  out->Format.wFormatTag = Get16(bytes);
  out->Format.nChannels = Get16(bytes + 2);
  out->Format.nSamplesPerSec = Get32(bytes + 4);
  out->Format.nAvgBytesPerSec = Get32(bytes + 8);
  out->Format.nBlockAlign = Get16(bytes + 12);
  out->Format.wBitsPerSample = Get16(bytes + 14);
  out->Format.cbSize = Get16(bytes + 16);
  out->Samples.wValidBitsPerSample = Get16(bytes + 18);
  out->dwChannelMask = Get32(bytes + 20);
  out->SubFormat = riffbytes::GetGuid(bytes + 24);
}

// The tag of plain samples that a record names, directly or as the
// sub-format of an extensible record; 0 for any other format.
WORD PlainTag(const WAVEFORMATEXTENSIBLE& f) {
  const WORD tag = f.Format.wFormatTag;
  if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == kTagALaw ||
      tag == kTagMuLaw)
    return tag;
  if (tag != WAVE_FORMAT_EXTENSIBLE) return 0;
  if (f.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) return WAVE_FORMAT_PCM;
  if (f.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) return WAVE_FORMAT_IEEE_FLOAT;
  if (f.SubFormat == kSubtypeALaw) return kTagALaw;
  if (f.SubFormat == kSubtypeMuLaw) return kTagMuLaw;
  return 0;
}

bool IsConsistentFormat(const BYTE* body, DWORD count) {
  if (count < kPcmBytes) return false;
  WAVEFORMATEXTENSIBLE f;
  DecodeBody(body, count, &f);
  if (count != kPcmBytes && (count < kPlainBytes || count != kPlainBytes + f.Format.cbSize))
    return false;
  const WORD bits = f.Format.wBitsPerSample;
  const bool extensible = f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
  if (extensible && (count < kExtensibleBytes || f.Samples.wValidBitsPerSample > bits))
    return false;
  const WORD tag = PlainTag(f);
  bool fits = false;
  WORD bytes = bits / 8;  // of a sample
  if (tag == WAVE_FORMAT_PCM && !extensible) {
    // PCM of 1 to 32 bits in the fewest whole bytes (20 bits in 3).
    fits = bits >= 1 && bits <= 32;
    bytes = static_cast<WORD>((bits + 7) / 8);
  } else if (tag == WAVE_FORMAT_PCM) {
    fits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
  } else if (tag == WAVE_FORMAT_IEEE_FLOAT) {
    fits = bits == 32 || bits == 64;
  } else if (tag == kTagALaw || tag == kTagMuLaw) {
    fits = bits == 8;
  }
  const WAVEFORMATEX& w = f.Format;
  if (!fits || w.nChannels < 1 || w.nBlockAlign != w.nChannels * bytes || w.nSamplesPerSec < 1)
    return false;
  // A byte rate that agrees makes any rate the file's own (a 2 MHz radio
  // recording, a 1 kHz sensor log).
  return ULONGLONG{w.nSamplesPerSec} * w.nBlockAlign == w.nAvgBytesPerSec ||
         (w.nSamplesPerSec >= kLowestRate && w.nSamplesPerSec <= kHighestRate);
}

bool IsWholeOtherFormat(const BYTE* body, DWORD count, bool sized) {
  if (count < (sized ? kPcmBytes : kPlainBytes)) return false;
  WAVEFORMATEXTENSIBLE f;
  DecodeBody(body, count, &f);
  const WAVEFORMATEX& w = f.Format;
  // A body of 16 bytes has no cbSize (DecodeBody reads it as 0): some
  // coders write no more.
  if (w.wFormatTag == 0 || (count != kPcmBytes && count < kPlainBytes + w.cbSize)) return false;
  if (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE && w.cbSize < kExtensibleCbSize) return false;
  if (PlainTag(f) != 0 || w.nChannels < 1 || w.nBlockAlign < 1 || w.nSamplesPerSec < 1)
    return false;
  return sized || (w.nSamplesPerSec >= kLowestRate && w.nSamplesPerSec <= kHighestRate);
}

bool NamesCodedAudio(const BYTE* body, DWORD count) {
  WAVEFORMATEXTENSIBLE f;
  DecodeBody(body, count, &f);
  switch (f.Format.wFormatTag) {
    case kTagALaw:
    case kTagMuLaw:
    case kTagMsAdpcm:
    case kTagImaAdpcm:
    case kTagGsm610:
    case kTagNmsAdpcm:
    case kTagG721Adpcm:
      return true;
    case WAVE_FORMAT_EXTENSIBLE:
      return f.SubFormat != KSDATAFORMAT_SUBTYPE_PCM &&
             f.SubFormat != KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    default:
      return false;
  }
}

bool CarriesCodedBytes(const BYTE* body, DWORD count, ULONGLONG stated, bool padded) {
  if (count < kPlainBytes) return false;
  WAVEFORMATEXTENSIBLE f;
  DecodeBody(body, count, &f);
  const WORD extra = f.Format.cbSize;
  const WORD tag = f.Format.wFormatTag;
  const ULONGLONG bytes = kPlainBytes + extra;
  if (extra < 2 || (stated != bytes && !(padded && stated == riffbytes::Pad8(bytes))) ||
      tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)
    return false;
  // The fields of an extensible record of plain samples are no codec's.
  return !(extra >= kExtensibleCbSize && count >= kExtensibleBytes &&
           (f.SubFormat == KSDATAFORMAT_SUBTYPE_PCM ||
            f.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT));
}

DWORD SamplesPerBlock(const BYTE* body, DWORD count) {
  if (count < kPlainBytes) return 0;
  const WORD tag = Get16(body);
  if (tag == kTagGsm610) return Get16(body + 12) == kGsmBlockBytes ? kGsmBlockSamples : 0;
  if (tag != kTagImaAdpcm && tag != kTagMsAdpcm) return 0;
  // The word after cbSize, when cbSize counts it and the body holds it.
  if (Get16(body + 16) < 2 || count < kPlainBytes + 2) return 0;
  return Get16(body + kPlainBytes);
}

}  // namespace wavefmt
