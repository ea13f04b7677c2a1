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
// Their sub-formats in an extensible record: the tag in the first field of
// the base identifier that the PCM and float ones share.
constexpr GUID SubFormatOf(WORD tag) {
  GUID sub = KSDATAFORMAT_SUBTYPE_PCM;
  sub.Data1 = tag;
  return sub;
}
constexpr GUID kSubtypeALaw = SubFormatOf(kTagALaw);
constexpr GUID kSubtypeMuLaw = SubFormatOf(kTagMuLaw);
// The rates recorders write (up to 384,000), with room above.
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

bool IsConsistentFormat(const BYTE* body, DWORD count) {
  if (count < kPcmBytes) return false;
  WAVEFORMATEXTENSIBLE f;
  DecodeBody(body, count, &f);
  if (count != kPcmBytes && (count < kPlainBytes || count != kPlainBytes + f.Format.cbSize))
    return false;
  WORD tag = f.Format.wFormatTag;
  const WORD bits = f.Format.wBitsPerSample;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (count < kExtensibleBytes || f.Samples.wValidBitsPerSample > bits) return false;
    if (f.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) tag = WAVE_FORMAT_PCM;
    else if (f.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) tag = WAVE_FORMAT_IEEE_FLOAT;
    else if (f.SubFormat == kSubtypeALaw) tag = kTagALaw;
    else if (f.SubFormat == kSubtypeMuLaw) tag = kTagMuLaw;
    else return false;
  }
  bool fits = false;
  if (tag == WAVE_FORMAT_PCM) fits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
  else if (tag == WAVE_FORMAT_IEEE_FLOAT) fits = bits == 32 || bits == 64;
  else if (tag == kTagALaw || tag == kTagMuLaw) fits = bits == 8;
  const WAVEFORMATEX& w = f.Format;
  return fits && w.nChannels >= 1 && w.nBlockAlign == w.nChannels * (bits / 8) &&
         w.nSamplesPerSec >= kLowestRate && w.nSamplesPerSec <= kHighestRate;
}

}  // namespace wavefmt
