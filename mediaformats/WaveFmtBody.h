// The body of a WAV "fmt " chunk and the platform's wave-format records
// (internal to the media formats). Bodies are written and read field by
// field, little-endian.
#pragma once

#include "platform/com/mmreg.h"
#include "platform/kernel/types.h"

namespace wavefmt {

// The plain header, and the header with the extensible fields.
constexpr DWORD kPlainBytes = 18;
constexpr DWORD kExtensibleBytes = 40;
// The body of a PCM "fmt " chunk (no cbSize).
constexpr DWORD kPcmBytes = 16;

// Bytes of the body that EncodeBody writes for a platform record: 16 for
// PCM, else 18 + cbSize.
DWORD BodySize(const WAVEFORMATEX& wfx);
// Writes the body of a platform record (which holds its cbSize bytes after
// the header) into `out` (room for BodySize bytes). A PCM body gets its
// byte rate and block align from rate, channels and bits.
void EncodeBody(const WAVEFORMATEX& wfx, BYTE* out);
// Reads the first min(count, 40) bytes of a body into a zero-filled
// extensible record (the fields the body does not reach stay 0).
void DecodeBody(const BYTE* body, DWORD count, WAVEFORMATEXTENSIBLE* out);

// Whether a body of `count` bytes is a whole, self-consistent format of
// plain samples: a format's size (16, or 18 + cbSize); tag PCM, float,
// A-law or mu-law, or extensible with a sub-format of one of these (its
// bits and block align then count as for that tag); at least
// one channel; bits its tag takes (PCM 1 to 32, in the fewest whole bytes
// that hold them, extensible PCM 8 to 32 in whole bytes, float 32 or 64,
// the companded tags 8; extensible: valid bits no more than these); a
// block align of channels x bytes per sample; and a rate of at least 1
// whose byte rate is rate x block align, or (whatever the byte rate) a rate
// a recorder writes, 2,000 to 768,000.
bool IsConsistentFormat(const BYTE* body, DWORD count);

// Whether a body of `count` bytes is a whole format of a tag other than
// those of plain samples (ADPCM, GSM 6.10 and the like, or extensible with
// another sub-format): a tag other than 0; at least one channel; a block
// align; a rate of at least 1; and room for the extra bytes its cbSize
// counts (for the extensible form at least its 22). `sized` says whether
// the chunk states `count` as its size: a 16-byte body, which has no
// cbSize, is whole only then, and bytes of no stated size (where a lost
// header keeps its format) only at a rate of 2,000 to 768,000, as garbage
// rarely is.
bool IsWholeOtherFormat(const BYTE* body, DWORD count, bool sized);

// Whether a body (zero-filled past `count`) names companded or compressed
// audio by its tag, whatever its other fields: A-law, mu-law, MS and IMA
// ADPCM, GSM 6.10, NMS ADPCM, G.721 ADPCM, or extensible with a sub-format
// other than PCM or float.
bool NamesCodedAudio(const BYTE* body, DWORD count);

// Whether a body (`count` bytes of it read, zero-filled past them) whose
// chunk states `stated` bytes, exactly 18 + cbSize (or, `padded`, that
// rounded up to 8: Wave64 writers state a chunk with its padding),
// carries the extra bytes of a coded format whatever its tag says: a
// cbSize of 2 or more (an ADPCM's samples per block and coefficients, GSM
// 6.10's samples), a tag other than PCM or float, and no extensible
// record of PCM or float.
bool CarriesCodedBytes(const BYTE* body, DWORD count, ULONGLONG stated, bool padded);

// The samples one block of a format holds where the format says it: IMA
// and MS ADPCM in the word after cbSize, GSM 6.10 320 in each 65-byte
// block. 0 for any other format.
DWORD SamplesPerBlock(const BYTE* body, DWORD count);

}  // namespace wavefmt
