// WAV, Wave64 and AIFF file headers: byte-exact writers, testers, repair,
// readers and the format rewrite.
#include "mediaformats/WavHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "mediaformats/Riff64.h"
#include "tests/mediaformats/IffTestUtil.h"
#include "tests/mediaformats/RiffTestUtil.h"

using rifftest::Bytes;
using rifftest::TempFile;

namespace {

const WAVEFORMATEX kStereo48 = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};

// The 18 bytes of a format as the writers store it.
std::string Fmt18(const WAVEFORMATEX& w) {
  return Bytes().U16(w.wFormatTag).U16(w.nChannels).U32(w.nSamplesPerSec).U32(w.nAvgBytesPerSec)
      .U16(w.nBlockAlign).U16(w.wBitsPerSample).U16(0).s;
}

// A WAV header of `h` bytes (46 or 54 and more) for `data` bytes.
std::string WavHeader(const WAVEFORMATEX& w, uint32_t data, uint32_t h) {
  Bytes b;
  b.Id("RIFF").U32(h - 8 + data).Id("WAVE").Id("fmt ").U32(18).Raw(Fmt18(w));
  if (h > 46) b.Id("JUNK").U32(h - 54).Zeros(h - 54);
  return b.Id("data").U32(data).s;
}

std::string W64Header(const WAVEFORMATEX& w, uint64_t data, uint64_t h) {
  Bytes b;
  b.Guid(kRiff64GuidRiff).U64(h + data).Guid(kRiff64GuidWave).Guid(kRiff64GuidFmt).U64(42)
      .Raw(Fmt18(w)).Zeros(6);
  if (h > 112) b.Guid(kW64GuidJunk).U64(h - 112).Zeros(h - 136);
  return b.Guid(kW64GuidData).U64(data + 24).s;
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

std::string TempPath() { return wutest::MakeTempDir("wavhdr") + "/out.wav"; }

// A file holding `bytes`, not held open, for the functions that open
// their file by name.
struct NamedFile {
  std::string path = TempPath();
  explicit NamedFile(const std::string& bytes) { wutest::WriteBytes(path, bytes); }
  std::u16string Wide() const { return wutest::U16(path); }
  std::string Contents() const { return wutest::ReadBytes(path); }
};

struct HeaderCase {
  const char* name;
  bool by_name;
  std::function<HRESULT(HANDLE, LPCWSTR)> run;  // on a 200-byte file of 'x'
  HRESULT status;
  std::string expected;  // the whole file afterwards
};

TEST(WavHeaders, ByteExactWritersTable) {
  const std::string body(200, 'x');
  auto over = [&](const std::string& header) { return header + body.substr(header.size()); };
  _wuwaveformat record;
  record.InitFromWfx(kStereo48);
  WAVEFORMATEX extensible_like = kStereo48;
  extensible_like.cbSize = 22;
  const HeaderCase cases[] = {
      {"init", true, [](HANDLE, LPCWSTR p) { return WuInitializeWav(p, &kStereo48, OPEN_EXISTING); },
       S_OK, WavHeader(kStereo48, 0, 46)},
      {"init record", true, [&](HANDLE, LPCWSTR p) { return WuInitializeWav(p, &record, CREATE_ALWAYS); },
       S_OK, WavHeader(kStereo48, 0, 46)},
      {"init 64", true, [](HANDLE, LPCWSTR p) { return WuInitializeWav64(p, &kStereo48, OPEN_ALWAYS); },
       S_OK, W64Header(kStereo48, 0, 112)},
      {"init 64 record", true, [&](HANDLE, LPCWSTR p) { return WuInitializeWav64(p, &record, OPEN_ALWAYS); },
       S_OK, W64Header(kStereo48, 0, 112)},
      {"junk 53", true, [](HANDLE, LPCWSTR p) { return WuInitializeWavWithJunk(p, &kStereo48, OPEN_EXISTING, 53); },
       S_OK, WavHeader(kStereo48, 0, 54)},
      {"junk 100", true, [&](HANDLE, LPCWSTR p) { return WuInitializeWavWithJunk(p, &record, OPEN_EXISTING, 100); },
       S_OK, WavHeader(kStereo48, 0, 100)},
      // A bad size or format leaves the existing file untouched.
      {"junk 52", true, [](HANDLE, LPCWSTR p) { return WuInitializeWavWithJunk(p, &kStereo48, OPEN_EXISTING, 52); },
       E_INVALIDARG, body},
      {"extra bytes", true, [&](HANDLE, LPCWSTR p) { return WuInitializeWav(p, &extensible_like, OPEN_EXISTING); },
       WAV_E_FORMAT, body},
      {"insert 46", false, [](HANDLE f, LPCWSTR) { return WuInsertWavHeader(f, &kStereo48, 154, 46); },
       S_OK, over(WavHeader(kStereo48, 154, 46))},
      {"insert 46 record", false, [&](HANDLE f, LPCWSTR) { return WuInsertWavHeader(f, &record, 154, 46); },
       S_OK, over(WavHeader(kStereo48, 154, 46))},
      {"insert 48", false, [](HANDLE f, LPCWSTR) { return WuInsertWavHeader(f, &kStereo48, 0, 48); },
       RIFF_E_BAD_SIZE, body},
      {"insert 47", false, [](HANDLE f, LPCWSTR) { return WuInsertWavHeader(f, &kStereo48, 0, 47); },
       RIFF_E_BAD_SIZE, body},
      {"insert 60", false, [](HANDLE f, LPCWSTR) { return WuInsertWavHeader(f, &kStereo48, 140, 60); },
       S_OK, over(WavHeader(kStereo48, 140, 60))},
      {"insert 64 112", false, [](HANDLE f, LPCWSTR) { return WuInsertW64Header(f, &kStereo48, 88, 112); },
       S_OK, over(W64Header(kStereo48, 88, 112))},
      {"insert 64 120", false, [](HANDLE f, LPCWSTR) { return WuInsertW64Header(f, &kStereo48, 80, 120); },
       RIFF_E_BAD_SIZE, body},
      {"insert 64 136", false, [&](HANDLE f, LPCWSTR) { return WuInsertW64Header(f, &record, 64, 136); },
       S_OK, over(W64Header(kStereo48, 64, 136))},
      {"insert 64 odd", false, [](HANDLE f, LPCWSTR) { return WuInsertW64Header(f, &kStereo48, 0, 140); },
       RIFF_E_BAD_SIZE, body},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    {
      TempFile f(body);
      f.Seek(17);
      path = f.path();
      if (c.by_name) {
        // The name forms open the file themselves.
        CloseHandle(f.Release());
        EXPECT_EQ(c.run(INVALID_HANDLE_VALUE, f.Wide().c_str()), c.status);
      } else {
        EXPECT_EQ(c.run(f.h(), nullptr), c.status);
        EXPECT_EQ(f.Position(), 17);
      }
    }
    EXPECT_EQ(wutest::ReadBytes(path), c.expected);
  }
}

TEST(WavHeaders, WritersRefuseFormatsWithoutCreating) {
  WAVEFORMATEX bad_pcm[3] = {kStereo48, kStereo48, kStereo48};
  bad_pcm[0].cbSize = 22;
  bad_pcm[1].wBitsPerSample = 20;
  bad_pcm[1].nBlockAlign = 6;
  bad_pcm[2].nBlockAlign = 6;
  for (const WAVEFORMATEX& w : bad_pcm) {
    std::string path = TempPath();
    EXPECT_EQ(WuInitializeWav(wutest::U16(path).c_str(), &w, CREATE_ALWAYS), WAV_E_FORMAT);
    EXPECT_EQ(WuInitializeWav64(wutest::U16(path).c_str(), &w, CREATE_ALWAYS), WAV_E_FORMAT);
    EXPECT_EQ(WuInitializeWavWithJunk(wutest::U16(path).c_str(), &w, CREATE_ALWAYS, 100),
              WAV_E_FORMAT);
    EXPECT_FALSE(FileExists(path));
  }
  std::string path = TempPath();
  EXPECT_EQ(WuInitializeWavWithJunk(wutest::U16(path).c_str(), &kStereo48, CREATE_ALWAYS, 52),
            E_INVALIDARG);
  EXPECT_FALSE(FileExists(path));
  // A float format of any block align is written as it stands.
  WAVEFORMATEX flt = {WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32000, 4, 32, 0};
  EXPECT_EQ(WuInitializeWav(wutest::U16(path).c_str(), &flt, CREATE_ALWAYS), S_OK);
  EXPECT_EQ(wutest::ReadBytes(path), WavHeader(flt, 0, 46));
  // Too short a file for a header.
  TempFile tiny(std::string(40, 'x'));
  EXPECT_EQ(WuInsertWavHeader(tiny.h(), &kStereo48, 0, 46), RIFF_E_BAD_SIZE);
  EXPECT_EQ(WuInsertW64Header(tiny.h(), &kStereo48, 0, 112), RIFF_E_BAD_SIZE);
}

// A WAV file of `frames` frames of the format, with a "fact" chunk before
// the data.
std::string WavFile(const std::string& fmt_body, uint32_t data_bytes) {
  Bytes chunks;
  chunks.Chunk("fmt ", fmt_body).Chunk("fact", std::string("\x01\0\0\0", 4)).Chunk("data", std::string(data_bytes, '\x05'));
  return Bytes().Id("RIFF").U32(static_cast<uint32_t>(4 + chunks.size())).Id("WAVE").Raw(chunks.s).s;
}

std::string PcmBody(unsigned channels, unsigned bits, unsigned align, unsigned cb_size = ~0u) {
  Bytes b;
  b.U16(1).U16(channels).U32(44100).U32(44100 * align).U16(align).U16(bits);
  if (cb_size != ~0u) b.U16(cb_size);
  return b.s;
}

struct ReadCase {
  const char* name;
  std::string file;
  bool accepted;
  WORD tag;
  WORD bits;
  WORD align;
  ULONGLONG frames;
  ULONGLONG offset;
};

TEST(WavHeaders, GetFileWfxTable) {
  const std::string msadpcm = Bytes().U16(2).U16(1).U32(8000).U32(4096).U16(256).U16(4).U16(32).Zeros(32).s;
  std::string w64 = W64Header(kStereo48, 40, 112) + std::string(40, '\x07');
  std::string aiff = ifftest::Form("AIFC", ifftest::BeBytes().Chunk("COMM", ifftest::Comm(2, 100, 16, 22050, "sowt"))
                                               .Chunk("SSND", ifftest::Ssnd(0, std::string(40, 'a'))).s);
  std::string aiff20 = ifftest::Form("AIFF", ifftest::BeBytes().Chunk("COMM", ifftest::Comm(1, 100, 20, 8000))
                                                 .Chunk("SSND", ifftest::Ssnd(0, std::string(30, 'a'))).s);
  // An 18-byte chunk whose cbSize claims 22 more.
  std::string claims = WavFile(PcmBody(2, 16, 4, 22), 40);
  // A "fmt " above the cap.
  std::string huge = WavFile(PcmBody(2, 16, 4, 4080) + std::string(4080, '\0'), 40);
  const ReadCase cases[] = {
      {"pcm16 fmt16", WavFile(PcmBody(2, 16, 4), 40), true, 1, 16, 4, 10, 12 + 24 + 12 + 8},
      {"pcm20 in 3 bytes", WavFile(PcmBody(2, 20, 6), 60), true, 1, 24, 6, 10, 12 + 24 + 12 + 8},
      {"pcm24 wrong align", WavFile(PcmBody(2, 24, 4), 60), true, 1, 24, 6, 10, 12 + 24 + 12 + 8},
      {"pcm12", WavFile(PcmBody(1, 12, 2), 60), false, 0, 0, 0, 0, 0},
      {"cbSize past chunk", claims, true, 1, 16, 4, 10, 12 + 26 + 12 + 8},
      {"compressed", WavFile(msadpcm, 512), false, 0, 0, 0, 0, 0},
      {"fmt too large", huge, false, 0, 0, 0, 0, 0},
      {"wave64", w64, true, 1, 16, 4, 10, 112},
      {"aifc sowt", aiff, true, 1, 16, 4, 10, 12 + 32 + 16},
      {"aiff 20", aiff20, true, 0xFE02, 24, 3, 10, 12 + 26 + 16},
      {"not audio", std::string(100, 'z'), false, 0, 0, 0, 0, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    NamedFile f(c.file);
    ULONGLONG frames = 77;
    ULONGLONG offset = 77;
    WAVEFORMATEX* wfx = WuGetFileWfx(f.Wide().c_str(), &frames, &offset);
    if (!c.accepted) {
      EXPECT_EQ(wfx, nullptr);
      EXPECT_EQ(frames, 77u);
      EXPECT_EQ(offset, 77u);
      continue;
    }
    ASSERT_NE(wfx, nullptr);
    EXPECT_EQ(wfx->wFormatTag, c.tag);
    EXPECT_EQ(wfx->wBitsPerSample, c.bits);
    EXPECT_EQ(wfx->nBlockAlign, c.align);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(offset, c.offset);
    std::free(wfx);
  }
}

TEST(WavHeaders, TestersAndReadersKeepThePosition) {
  const std::string msadpcm = Bytes().U16(2).U16(1).U32(8000).U32(4096).U16(256).U16(4).U16(32).Zeros(32).s;
  TempFile pcm(WavFile(PcmBody(2, 16, 4), 40), GENERIC_READ);
  TempFile adpcm(WavFile(msadpcm, 512), GENERIC_READ);
  TempFile w64(W64Header(kStereo48, 0, 112), GENERIC_READ);
  TempFile aiff(ifftest::Form("AIFF", ifftest::BeBytes().Chunk("COMM", ifftest::Comm(1, 0, 8, 8000)).s), GENERIC_READ);
  EXPECT_TRUE(WuFileIsWave(pcm.Wide().c_str(), FALSE));
  EXPECT_FALSE(WuFileIsWave(adpcm.Wide().c_str(), FALSE));
  EXPECT_TRUE(WuFileIsWave(adpcm.Wide().c_str(), TRUE));
  EXPECT_FALSE(WuFileIsWave(w64.Wide().c_str(), TRUE));
  EXPECT_TRUE(WuFileIsWave64(w64.Wide().c_str(), FALSE));
  EXPECT_FALSE(WuFileIsWave64(pcm.Wide().c_str(), TRUE));
  EXPECT_TRUE(WuFileIsAiff(aiff.Wide().c_str()));
  EXPECT_FALSE(WuFileIsAiff(pcm.Wide().c_str()));
  EXPECT_FALSE(WuFileIsWave(u"/nonexistent/x.wav", TRUE));

  pcm.Seek(5);
  DWORD frames = 9;
  DWORD offset = 9;
  WAVEFORMATEX* wfx = WuGetWavFileWfx(pcm.h(), &frames, &offset);
  ASSERT_NE(wfx, nullptr);
  std::free(wfx);
  EXPECT_EQ(pcm.Position(), 5);
  adpcm.Seek(3);
  EXPECT_EQ(WuGetWavFileWfx(adpcm.h(), &frames, &offset), nullptr);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(adpcm.Position(), 3);
}

// A damaged WAV: its ids lost, a format at 20, then the rest.
std::string Damaged(const std::string& fmt18, const std::string& after) {
  return Bytes().Id("RIF?").U32(0).Id("WAV?").Id("fmt?").U32(0).Raw(fmt18).Raw(after).s;
}

TEST(WavRepair, RebuildsHeaders) {
  // Rate 1,000 and 6 channels: 44,100 Hz stereo, and the partial frame cut.
  WAVEFORMATEX bad = {WAVE_FORMAT_PCM, 6, 1000, 0, 0, 16, 0};
  std::string file = Damaged(Fmt18(bad), Bytes().Id("data").U32(0xFFFF).Zeros(41).s);
  {
    TempFile f(file);
    f.Seek(9);
    ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF), S_OK);
    EXPECT_EQ(f.Position(), 9);
    WAVEFORMATEX want = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(f.Contents(), WavHeader(want, 40, 46) + std::string(41, '\0'));
  }
  // Defaults given: a mono float file keeps its tag; 24 bits become 32.
  {
    WAVEFORMATEX odd = {WAVE_FORMAT_IEEE_FLOAT, 1, 96000, 0, 0, 24, 0};
    WAVEFORMATEX defaults = {WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
    TempFile f(Damaged(Fmt18(odd), Bytes().Id("data").U32(1).Zeros(16).s));
    ASSERT_EQ(WuFixTrashedWav(f.h(), &defaults, 0xFFFFFFFF), S_OK);
    WAVEFORMATEX want = {WAVE_FORMAT_IEEE_FLOAT, 1, 96000, 384000, 4, 32, 0};
    EXPECT_EQ(f.Contents().substr(0, 46), WavHeader(want, 16, 46));
  }
  // No "data" before the limit: the audio starts at the limit; 44 is too
  // small for a header.
  {
    std::string junk = Damaged(Fmt18(kStereo48), std::string(200, 'q'));
    TempFile f(junk);
    EXPECT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 44), RIFF_E_BAD_SIZE);
    EXPECT_EQ(f.Contents(), junk);
    ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 100), S_OK);
    EXPECT_EQ(f.Contents().substr(0, 100), WavHeader(kStereo48, 136, 100));
    EXPECT_EQ(rifftest::At32(f.Contents(), 4), 100 - 8 + 136u);
  }
  // "data" found by the block scan across a 4,096-byte boundary: the
  // chunk search stops at a chunk that claims too much.
  {
    std::string after = Bytes().Id("LIST").U32(0x7FFFFFF0).Raw(std::string(4096 - 38 - 8 - 2, 'q')).s;
    after += "data";
    after += std::string(6 + 32, '\0');
    std::string damaged = Damaged(Fmt18(kStereo48), after);
    ASSERT_EQ(damaged.substr(4094, 4), "data");
    TempFile f(damaged);
    ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF), S_OK);
    std::string out = f.Contents();
    // 34 bytes follow the hit's header: 8 whole frames.
    EXPECT_EQ(out.size(), 4136u);
    EXPECT_EQ(rifftest::At32(out, 4), 4102u - 8 + 32);
    EXPECT_EQ(out.substr(0, 38), WavHeader(kStereo48, 32, 4102).substr(0, 38));
    EXPECT_EQ(out.substr(4094, 8), Bytes().Id("data").U32(32).s);
  }
  // The end of the file before the limit without "data": nothing found,
  // and the file stays (a header as long as the file would keep no byte of
  // it). So also with "data" in the last bytes of the file, without room
  // for its size: no chunk. The limit itself lies before the end.
  for (const std::string& rest : {std::string(5000, 'q'), std::string(60, 'q') + "data"}) {
    const std::string damaged = Damaged(Fmt18(kStereo48), rest);
    for (DWORD limit : {0xFFFFFFFFu, static_cast<DWORD>(damaged.size())}) {
      TempFile f(damaged);
      EXPECT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), limit),
                RIFF_E_NOT_FOUND);
      EXPECT_TRUE(f.Contents() == damaged);
    }
    TempFile f(damaged);
    ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 100), S_OK);
    const DWORD frames = static_cast<DWORD>(damaged.size() - 100) / 4 * 4;
    EXPECT_EQ(f.Contents().substr(0, 100), WavHeader(kStereo48, frames, 100));
  }
  TempFile short_file(std::string(30, 'q'));
  EXPECT_EQ(WuFixTrashedWav(short_file.h(), static_cast<const WAVEFORMATEX*>(nullptr), 100),
            RIFF_E_READ);
}

TEST(WavRepair, Wave64Twin) {
  WAVEFORMATEX bad = {WAVE_FORMAT_PCM, 9, 500000, 0, 0, 13, 0};
  Bytes b;
  // A chunk header of garbage at 88 stops the chunk search; the scan finds
  // the data GUID at 112.
  b.Zeros(64).Raw(Fmt18(bad)).Zeros(6).Raw(std::string(24, 'q')).Guid(kW64GuidData).U64(3).Zeros(43);
  TempFile f(b.s);
  f.Seek(11);
  _wuwaveformat defaults;
  WAVEFORMATEX mono8 = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  defaults.InitFromWfx(mono8);
  ASSERT_EQ(WuFixTrashedW64(f.h(), &defaults, 1 << 20), S_OK);
  EXPECT_EQ(f.Position(), 11);
  WAVEFORMATEX want = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  std::string out = f.Contents();
  // The audio starts at 136: the header gets an empty junk chunk.
  EXPECT_EQ(out.substr(0, 136), W64Header(want, 43, 136));
  EXPECT_EQ(out.size(), 179u);
}

// Defaults that give frames of no bytes (no channels, fewer than 8 bits)
// or no rate where the file's own fields are damaged are refused with the
// file as it was.
TEST(WavRepair, DefaultsWithoutAFrame) {
  const WAVEFORMATEX four_bits = {WAVE_FORMAT_PCM, 2, 44100, 0, 0, 4, 0};
  const WAVEFORMATEX no_channels = {WAVE_FORMAT_PCM, 0, 44100, 0, 0, 16, 0};
  const WAVEFORMATEX no_rate = {WAVE_FORMAT_PCM, 2, 0, 0, 4, 16, 0};
  const WAVEFORMATEX bad = {WAVE_FORMAT_PCM, 6, 1000, 0, 0, 13, 0};
  const std::string wav = Damaged(Fmt18(bad), Bytes().Id("data").U32(0).Zeros(64).s);
  const std::string w64 =
      Bytes().Zeros(64).Raw(Fmt18(bad)).Zeros(6).Guid(kW64GuidData).U64(24).Zeros(64).s;
  for (const WAVEFORMATEX* defaults : {&four_bits, &no_channels, &no_rate}) {
    TempFile f(wav), g(w64);
    EXPECT_EQ(WuFixTrashedWav(f.h(), defaults, 0xFFFFFFFF), WAV_E_FORMAT);
    EXPECT_TRUE(f.Contents() == wav);
    EXPECT_EQ(WuFixTrashedW64(g.h(), defaults, 1 << 20), WAV_E_FORMAT);
    EXPECT_TRUE(g.Contents() == w64);
  }
}

// A sound WAV or Wave64 file as programs write it: the format chunk of
// `fmt_body`, the chunks of `between`, then the data chunk of `audio`.
std::string SoundWav(const std::string& fmt_body, const std::string& between,
                     const std::string& audio) {
  Bytes chunks;
  chunks.Chunk("fmt ", fmt_body).Raw(between).Id("data").U32(static_cast<uint32_t>(audio.size())).Raw(audio);
  return Bytes().Id("RIFF").U32(static_cast<uint32_t>(4 + chunks.size())).Id("WAVE").Raw(chunks.s).s;
}

std::string SoundW64(const std::string& fmt_body, const std::string& audio,
                     const std::string& between = "") {
  Bytes chunks;
  chunks.Chunk64(kRiff64GuidFmt, fmt_body).Raw(between).Guid(kW64GuidData).U64(24 + audio.size())
      .Raw(audio);
  return Bytes().Guid(kRiff64GuidRiff).U64(40 + chunks.size()).Guid(kRiff64GuidWave).Raw(chunks.s).s;
}

// The file as a recording that stopped before its sizes were written
// leaves it: the form size and the data size 0.
std::string SizesZeroed(std::string file, bool w64, size_t audio_at) {
  if (w64) {
    file.replace(16, 8, 8, '\0');
    file.replace(audio_at - 8, 8, 8, '\0');
  } else {
    file.replace(4, 4, 4, '\0');
    file.replace(audio_at - 4, 4, 4, '\0');
  }
  return file;
}

TEST(WavRepair, SoundFilesKeepTheirAudio) {
  std::string audio(5000, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 % 251);
  const std::string fmt16 = Fmt18(kStereo48).substr(0, 16);
  const std::string fmt18 = Fmt18(kStereo48);
  // The extensible form of the same format (40 bytes, PCM subformat).
  const GUID kPcmSubformat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  const std::string fmt40 = Bytes().U16(0xFFFE).U16(2).U32(48000).U32(192000).U16(4).U16(16).U16(22)
                                .U16(16).U32(3).Guid(kPcmSubformat).s;
  const std::string list = Bytes().Chunk("LIST", Bytes().Id("INFO").Chunk("INAM", "Title").s).s;
  // The frames of the audio (5,000 bytes of 4-byte frames).
  const std::string fact = Bytes().Chunk("fact", Bytes().U32(1250).s).s;
  // A 16-byte layout whose format size was overwritten: the data chunk at
  // 36 is found by the scan.
  std::string trashed = SoundWav(fmt16, "", audio);
  trashed.replace(0, 20, std::string(20, '\x7F'));
  std::string extensible = SoundWav(fmt40, fact, audio);
  struct Case {
    const char* name;
    bool w64;
    std::string file;
    std::string expected;  // the whole file after the repair
  };
  const Case cases[] = {
      {"wav fmt 16", false, SoundWav(fmt16, "", audio), SoundWav(fmt16, "", audio)},
      {"wav fmt 18", false, SoundWav(fmt18, "", audio), SoundWav(fmt18, "", audio)},
      {"wav fmt 16, LIST before data", false, SoundWav(fmt16, list, audio), SoundWav(fmt16, list, audio)},
      {"wav extensible, fact", false, extensible, extensible},
      {"wav fmt 16, header trashed", false, trashed, SoundWav(fmt16, "", audio)},
      {"w64 fmt 16", true, SoundW64(fmt16, audio), SoundW64(fmt16, audio)},
      {"w64 fmt 18", true, SoundW64(fmt18, audio), SoundW64(fmt18, audio)},
  };
  for (const Case& c : cases) {
    const size_t audio_at = c.file.size() - audio.size();
    for (bool zeroed : {false, true}) {
      if (zeroed && c.file == trashed) continue;
      const std::string file = zeroed ? SizesZeroed(c.file, c.w64, audio_at) : c.file;
      for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{file.size()}}) {
        SCOPED_TRACE(std::string(c.name) + (zeroed ? ", sizes 0" : "") + ", limit " + std::to_string(limit));
        TempFile f(file);
        f.Seek(3);
        HRESULT hr = rifftest::RepairHeader(f.h(), c.w64, limit);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(f.Position(), 3);
        std::string after = f.Contents();
        EXPECT_EQ(after.substr(audio_at), audio);
        EXPECT_EQ(after, c.expected);
      }
    }
  }
  // A disk that fails part-way (writes past 20 bytes fail: the form's
  // size is written, the data size is not) leaves the file as it was, also
  // behind 17 MiB of chunks.
  const std::string far =
      SoundWav(fmt16, Bytes().Chunk("LIST", "INFO" + std::string(17 << 20, '\0')).s, audio);
  for (const std::string& file : {SizesZeroed(extensible, false, extensible.size() - audio.size()),
                                  trashed, SizesZeroed(far, false, far.size() - audio.size())}) {
    TempFile f(file);
    HRESULT hr;
    {
      wutest::FileSizeLimit limit(20);
      hr = rifftest::RepairHeader(f.h(), false, 4096);
    }
    EXPECT_EQ(hr, RIFF_E_WRITE);
    EXPECT_TRUE(f.Contents() == file);
  }
  // Audio that no header fits before (a data chunk at 40 behind a format
  // of unknown size) is refused with the file as it was.
  std::string odd = SoundWav(fmt16 + std::string(4, '\0'), "", audio);
  odd.replace(16, 4, "\x7F\x7F\x7F\x7F");
  // So is a file whose data chunk comes before its format.
  std::string data_first =
      Bytes().Id("RIFF").U32(static_cast<uint32_t>(4 + 8 + audio.size() + 24)).Id("WAVE")
          .Chunk("data", audio).Chunk("fmt ", fmt16).s;
  // So is one whose format or cue chunk size was damaged, when its cue
  // points (which name the chunk "data") would be read as the data chunk.
  Bytes cue_points;
  cue_points.U32(2);
  for (uint32_t point : {1u, 2u}) cue_points.U32(point).U32(0).Id("data").U32(0).U32(0).U32(point * 10);
  const std::string cued = SoundWav(fmt16, Bytes().Chunk("cue ", cue_points.s).s, audio);
  std::string cue_format_lost = cued;
  cue_format_lost.replace(16, 4, "\xFF\xFF\xFF\xFF");
  std::string cue_size_lost = cued;
  cue_size_lost.replace(40, 4, 4, '\0');
  // A recording stopped before its sizes were written whose data chunk's id
  // is lost too, "data" among its samples: the start of the audio is not
  // known, and a header up to those bytes would turn audio into header. So
  // too a cued file cut inside its cue chunk: the "data" its first point
  // names is no data chunk.
  std::string sampled = audio;
  sampled.replace(1000, 4, "data");
  std::string id_lost = SizesZeroed(SoundWav(fmt16, "", sampled), false, 44);
  id_lost.replace(36, 4, 4, '\0');
  // Or whose data chunk's header is lost after a tag whose text holds
  // "data".
  const std::string titled =
      Bytes().Chunk("LIST", Bytes().Id("INFO").Chunk("INAM", "Field data").s).s;
  std::string header_lost = SizesZeroed(SoundWav(fmt16, titled, audio), false, 44 + titled.size());
  header_lost.replace(36 + titled.size(), 8, 8, '\0');
  const std::string cut_in_cue = cued.substr(0, 36 + 8 + 4 + 24 + 12);
  ASSERT_EQ(cut_in_cue.substr(56, 4), "data");
  for (const std::string& refused :
       {odd, data_first, cue_format_lost, cue_size_lost, id_lost, cut_in_cue, header_lost}) {
    TempFile f(refused);
    EXPECT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF),
              RIFF_E_BAD_SIZE);
    EXPECT_EQ(f.Contents(), refused);
  }
  // Cut inside its data chunk's header (3 bytes before the audio) or where
  // that header starts, the cued file keeps no audio: the "data" its cue
  // points name is no data chunk, and the file is refused as it was,
  // whatever the limit.
  for (size_t cut : {3, 8}) {
    const std::string file = cued.substr(0, cued.size() - audio.size() - cut);
    for (DWORD limit : {0xFFFFFFFFu, static_cast<DWORD>(file.size() - 8)}) {
      SCOPED_TRACE("cut " + std::to_string(cut) + ", limit " + std::to_string(limit));
      TempFile f(file);
      EXPECT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), limit),
                RIFF_E_NOT_FOUND);
      EXPECT_TRUE(f.Contents() == file);
    }
  }
  // So is a sound file handed to the other layout's repair, whatever the
  // limit: a WAV file to the Wave64 repair, a Wave64 file (whose data
  // identifier starts with "data") to the WAV repair.
  for (bool w64 : {false, true}) {
    const std::string file = w64 ? SoundW64(fmt16, audio) : SoundWav(fmt16, list, audio);
    for (ULONGLONG limit : {ULONGLONG{128}, ULONGLONG{file.size()}}) {
      SCOPED_TRACE(std::string(w64 ? "w64" : "wav") + ", limit " + std::to_string(limit));
      TempFile f(file);
      EXPECT_EQ(rifftest::RepairHeader(f.h(), !w64, limit), RIFF_E_BAD_SIZE);
      EXPECT_TRUE(f.Contents() == file);
    }
  }
}

// `bytes` bytes of a pattern that no chunk header reads in.
std::string Pattern(size_t bytes) {
  std::string audio(bytes, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(0x80 | (i * 7 % 127));
  return audio;
}

// The file after the repair (no defaults), or empty when it failed.
std::string Repaired(const std::string& file, bool w64, ULONGLONG limit = 4096) {
  TempFile f(file);
  HRESULT hr = rifftest::RepairHeader(f.h(), w64, limit);
  EXPECT_EQ(hr, S_OK);
  return SUCCEEDED(hr) ? f.Contents() : std::string();
}

// A format body: the 16 bytes of every format, then cbSize and what
// follows it when given.
std::string FormatBody(WORD tag, WORD channels, DWORD rate, WORD bits, WORD align,
                       const std::string& extra = "", bool with_cb_size = true) {
  Bytes b;
  b.U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
  if (with_cb_size) b.U16(static_cast<unsigned>(extra.size())).Raw(extra);
  return b.s;
}

// The format body with a byte rate that disagrees with its rate and block
// align: a damaged field.
std::string Disagreeing(std::string body) {
  body.replace(8, 4, Bytes().U32(rifftest::At32(body, 8) + 1).s);
  return body;
}

std::string Extensible(const GUID& sub_format, WORD channels, WORD bits, WORD valid_bits) {
  const WORD align = static_cast<WORD>(channels * bits / 8);
  return FormatBody(WAVE_FORMAT_EXTENSIBLE, channels, 48000, bits, align,
                    Bytes().U16(valid_bits).U32(3).Guid(sub_format).s);
}

// A whole, self-consistent format chunk of the file's own stays byte for
// byte through the repair of a file cut off before its sizes were
// written, whatever its channels, tag or rate (at any rate where its byte
// rate agrees), also behind another chunk; a damaged one (fields that
// disagree) still takes the format rules.
TEST(WavRepair, WholeFormatsStayAndDamagedOnesTakeTheRules) {
  const std::string audio = Pattern(72 * 70);  // whole frames of each format
  const GUID kMuLawSub = {0x00000007, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  const GUID kALawSub = {
      0x00000006, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  // A "fact" chunk stating the frames of the audio in a format's frames.
  const auto fact_of = [&](const std::string& fmt) {
    const uint32_t frames = static_cast<uint32_t>(audio.size() / std::max(1, fmt[12] & 0xFF));
    return Bytes().Chunk("fact", Bytes().U32(frames).s).s;
  };
  const std::string six24 = FormatBody(WAVE_FORMAT_PCM, 6, 48000, 24, 18, "", false);
  const std::string float_ext = Extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 32, 32);
  const std::string bwf_layout =
      Bytes().Id("RIFF").U32(0).Id("WAVE").Chunk("JUNK", std::string(28, '\0'))
          .Chunk("fmt ", six24).Id("data").U32(0).Raw(audio).s;
  const WAVEFORMATEX kDefault = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  struct Case {
    const char* name;
    bool w64;
    std::string fmt;
    const WAVEFORMATEX* rules;  // the format the rules give, null when kept
  };
  const WAVEFORMATEX stereo48 = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  const Case cases[] = {
      {"6 channels of 24 bits", false, six24, nullptr},
      {"mu-law", false, FormatBody(7, 1, 8000, 8, 1), nullptr},
      {"A-law stereo", false, FormatBody(6, 2, 8000, 8, 2), nullptr},
      {"extensible float stereo", false, float_ext, nullptr},
      {"extensible, 24 valid bits of 32", false, Extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 32, 24),
       nullptr},
      {"64-bit float", false, FormatBody(WAVE_FORMAT_IEEE_FLOAT, 1, 96000, 64, 8), nullptr},
      {"384 kHz", false, FormatBody(WAVE_FORMAT_PCM, 2, 384000, 16, 4, "", false), nullptr},
      {"20 bits in 3 bytes", false, FormatBody(WAVE_FORMAT_PCM, 2, 48000, 20, 6, "", false),
       nullptr},
      {"12 bits in 2 bytes", false, FormatBody(WAVE_FORMAT_PCM, 2, 48000, 12, 4, "", false),
       nullptr},
      {"w64 6 channels of 24 bits", true, six24, nullptr},
      {"w64 extensible float stereo", true, float_ext, nullptr},
      {"extensible mu-law stereo", false, Extensible(kMuLawSub, 2, 8, 8), nullptr},
      {"extensible A-law mono", false, Extensible(kALawSub, 1, 8, 8), nullptr},
      {"w64 extensible mu-law mono", true, Extensible(kMuLawSub, 1, 8, 8), nullptr},
      {"2,048,000 Hz stereo", false, FormatBody(WAVE_FORMAT_PCM, 2, 2048000, 16, 4, "", false),
       nullptr},
      {"rate 1,000 and 6 channels that agree", false,
       FormatBody(WAVE_FORMAT_PCM, 6, 1000, 16, 12, "", false), nullptr},
      {"w64 float at 1 Hz", true, FormatBody(WAVE_FORMAT_IEEE_FLOAT, 1, 1, 32, 4), nullptr},
      {"rate 1,000 and 6 channels", false,
       Disagreeing(FormatBody(WAVE_FORMAT_PCM, 6, 1000, 16, 12, "", false)), &kDefault},
      {"w64 rate 1,000 and 6 channels", true,
       Disagreeing(FormatBody(WAVE_FORMAT_PCM, 6, 1000, 16, 12, "", false)), &kDefault},
      {"rate 800,000", false, Disagreeing(FormatBody(WAVE_FORMAT_PCM, 2, 800000, 16, 4, "", false)),
       &kDefault},
      {"no channels", false, FormatBody(WAVE_FORMAT_PCM, 0, 48000, 16, 0, "", false), &stereo48},
      {"block align that disagrees", false, FormatBody(WAVE_FORMAT_PCM, 2, 48000, 16, 3, "", false),
       &stereo48},
      {"valid bits above the container", false, Extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24),
       &stereo48},
  };
  for (const Case& c : cases) {
    const std::string whole =
        c.w64 ? SoundW64(c.fmt, audio)
              : SoundWav(c.fmt, c.fmt.size() > 16 || c.fmt[0] != 1 ? fact_of(c.fmt) : "",
                         audio);
    const size_t audio_at = whole.size() - audio.size();
    const bool counted = !c.w64 && (c.fmt.size() > 16 || c.fmt[0] != 1);
    // The sizes as it was, 0, and with a "fact" count 0 too (a recording
    // that stopped before it wrote any of them).
    for (int zeroed : {0, 1, 2}) {
      if (zeroed == 2 && (!counted || c.rules)) continue;
      SCOPED_TRACE(std::string(c.name) + (zeroed ? ", sizes 0" : "") + (zeroed == 2 ? ", fact 0" : ""));
      std::string file = zeroed ? SizesZeroed(whole, c.w64, audio_at) : whole;
      if (zeroed == 2) file.replace(audio_at - 12, 4, 4, '\0');
      std::string after = Repaired(file, c.w64);
      if (!c.rules) {
        EXPECT_EQ(after, whole);
        continue;
      }
      // The rules' format over the start of the file's own chunk; every
      // other byte but the sizes as it was.
      ASSERT_EQ(after.size(), whole.size());
      const size_t fmt_at = c.w64 ? 64 : 20;
      EXPECT_EQ(after.substr(fmt_at, 16), Fmt18(*c.rules).substr(0, 16));
      EXPECT_EQ(after.substr(audio_at), audio);
      EXPECT_EQ(c.w64 ? rifftest::At64(after, audio_at - 8) : rifftest::At32(after, audio_at - 4),
                audio.size() + (c.w64 ? 24 : 0));
    }
  }
  // A format that names companded or compressed audio but is damaged is
  // refused as it was: the rules' format would put its audio in PCM.
  const Case coded[] = {
      {"extensible mu-law of 16 bits", false, Extensible(kMuLawSub, 2, 16, 16), nullptr},
      {"A-law, rate 0", false, FormatBody(6, 1, 0, 8, 1), nullptr},
      {"w64 mu-law, no channels", true, FormatBody(7, 0, 8000, 8, 1), nullptr},
      {"IMA ADPCM, tag 0", false, FormatBody(0, 1, 8000, 4, 36, Bytes().U16(65).s), nullptr},
      {"w64 MS ADPCM, tag 0", true, FormatBody(0, 1, 8000, 4, 72, std::string(32, '\x07')),
       nullptr},
  };
  for (const Case& c : coded) {
    SCOPED_TRACE(c.name);
    const std::string whole =
        c.w64 ? SoundW64(c.fmt, audio) : SoundWav(c.fmt, fact_of(c.fmt), audio);
    for (bool zeroed : {false, true}) {
      // Also with the format chunk's id lost.
      for (bool unnamed : {false, true}) {
        SCOPED_TRACE(std::string(zeroed ? "sizes 0" : "") + (unnamed ? ", id lost" : ""));
        std::string file = zeroed ? SizesZeroed(whole, c.w64, whole.size() - audio.size()) : whole;
        if (unnamed) file.replace(c.w64 ? 40 : 12, c.w64 ? 16 : 4, c.w64 ? 16 : 4, '\0');
        TempFile f(file);
        EXPECT_EQ(rifftest::RepairHeader(f.h(), c.w64, 4096), WAV_E_FORMAT);
        EXPECT_TRUE(f.Contents() == file);
      }
    }
  }
  // A recorder's layout with a "JUNK" chunk before the format.
  std::string kept = bwf_layout;
  kept.replace(4, 4, Bytes().U32(static_cast<uint32_t>(kept.size() - 8)).s);
  kept.replace(kept.size() - audio.size() - 4, 4, Bytes().U32(static_cast<uint32_t>(audio.size())).s);
  EXPECT_EQ(Repaired(bwf_layout, false), kept);
}

// The file with `after` appended inside its form.
std::string Appended(std::string file, const std::string& after, bool w64) {
  file += after;
  if (w64) file.replace(16, 8, Bytes().U64(file.size()).s);
  else file.replace(4, 4, Bytes().U32(static_cast<uint32_t>(file.size() - 8)).s);
  return file;
}

// The file with the data chunk (body at `audio_at`) claiming `bytes`.
std::string Claiming(std::string file, bool w64, size_t audio_at, uint64_t bytes) {
  if (w64) file.replace(audio_at - 8, 8, Bytes().U64(bytes + 24).s);
  else file.replace(audio_at - 4, 4, Bytes().U32(static_cast<uint32_t>(bytes)).s);
  return file;
}

// A data size that agrees with what follows it (the end of the file after
// the pad byte, the end of the form as stated, or whole chunks up to the
// end of the file or of the form, then no more than a tag or padding)
// stays, and the chunks after it stay in the form; a size followed by more
// audio in the form or after it gives the rest of the file, also when that
// audio starts with bytes that read as a chunk.
TEST(WavRepair, DataSizesThatFitStay) {
  const std::string audio = Pattern(4000);
  const std::string fmt16 = Fmt18(kStereo48).substr(0, 16);
  const std::string mono8 = FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8, 1, "", false);
  const std::string list = Bytes().Chunk("LIST", Bytes().Id("INFO").Chunk("INAM", "Title").s).s;
  const std::string tagged = Appended(SoundWav(fmt16, "", audio), list, false);
  const std::string odd = Appended(SoundWav(mono8, "", audio.substr(0, 999)), std::string(1, '\0'), false);
  const std::string plain = SoundWav(fmt16, "", audio);
  // A header last written a quarter into the recording, the rest silence
  // or more audio.
  std::string silent_tail = plain;
  silent_tail.replace(44 + 1000, 3000, std::string(3000, '\0'));
  const std::string w64 = SoundW64(fmt16, audio);
  const std::string w64_tagged = Appended(w64, Bytes().Chunk64(kRiff64GuidBext, "A note").s, true);
  // Audio after the stated size whose first bytes read as a small Wave64
  // chunk (48 bytes) that the file holds, but not as chunks to its end.
  std::string w64_lookalike = w64;
  w64_lookalike.replace(104 + 1000 + 16, 8, Bytes().U64(48).s);
  // A header last written after a quarter of the recording, whose audio
  // right after that reads as a small chunk ("AB", "CD" and a size of 4)
  // that the file holds, followed by more audio. With the form's size
  // written as well to end with the data, what follows the form is no tag,
  // padding or run of chunks: it is more audio.
  std::string false_chunk = SoundWav(fmt16, "", audio);
  false_chunk.replace(44 + 1000, 8, Bytes().Id("ABCD").U32(4).s);
  std::string cut_early = Claiming(false_chunk, false, 44, 1000);
  cut_early.replace(4, 4, Bytes().U32(36 + 1000).s);
  // Tags that taggers append after the form: ID3v2 (at the front), APEv2
  // and ID3v1 (at the back).
  const std::string id3v1 = "TAG" + std::string(125, 'x');
  const std::string id3v2 = Bytes().Raw(std::string("ID3\x03\0\0\0\0\0\x15", 10)).Id("TIT2")
                                .Raw(std::string("\0\0\0\x0b\0\0\0Some title", 17)).s;
  const std::string ape_items = Bytes().U32(5).U32(0).Raw(std::string("Title\0hello", 11)).s;
  const auto ape_end = [&](uint32_t flags) {
    return Bytes().Id("APET").Id("AGEX").U32(2000).U32(static_cast<uint32_t>(ape_items.size() + 32))
        .U32(1).U32(flags).U32(0).U32(0).s;
  };
  const std::string ape = ape_end(0xA0000000u) + ape_items + ape_end(0x80000000u);
  // An ID3v1 tag whose last fields are empty, and a zero byte after it:
  // the "TAG" of the APEv2 footer's "APETAGEX" lies 128 bytes before a
  // zero byte of that run too.
  const std::string ape_id3v1_padded =
      plain + ape + "TAG" + "title" + std::string(120, '\0') + std::string(1, '\0');
  std::string ape_id3v1_unsized = ape_id3v1_padded;
  ape_id3v1_unsized.replace(4, 4, 4, '\0');
  // Odd 8-bit mono whose form ends with its data, before the pad byte.
  const std::string odd_bare = SoundWav(mono8, "", audio.substr(0, 999));
  // Thousands of empty chunks after the audio, to the end of the form and
  // of the file: a whole file, whatever the number of its chunks.
  std::string chunky_audio = audio.substr(0, 1000);
  for (int i = 0; i < 4100; ++i) chunky_audio += Bytes().Id("AAAA").U32(0).s;
  const std::string chunky = SoundWav(fmt16, "", chunky_audio);
  // A marker chunk each, 5,000 of them after the audio: whole files, and
  // one whose form size was never written, with padding after its chunks.
  std::string marks, marks64;
  for (int i = 0; i < 5000; ++i) {
    marks += Bytes().Chunk("LIST", "").s;
    marks64 += Bytes().Chunk64(kRiff64GuidBext, "").s;
  }
  const std::string marked = Appended(plain, marks, false);
  const std::string marked64 = Appended(SoundW64(fmt16, audio), marks64, true);
  std::string marked_crash = marked + std::string(128, '\0');
  marked_crash.replace(4, 4, 4, '\0');
  std::string unsized = tagged;
  unsized.replace(4, 4, 4, '\0');
  std::string trashed = tagged;
  trashed.replace(0, 20, std::string(20, '\x7F'));
  struct Case {
    const char* name;
    bool w64;
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {"LIST after the data", false, tagged, tagged},
      {"LIST after the data, form size 0", false, unsized, tagged},
      {"LIST after the data, data size 0, junk after the form", false,
       Claiming(tagged, false, 44, 0) + "junk", tagged + "junk"},
      {"odd 8-bit mono with its pad byte", false, odd, odd},
      {"odd 8-bit mono, no pad byte", false, odd.substr(0, odd.size() - 1),
       odd.substr(0, odd.size() - 1)},
      {"odd 8-bit mono, no pad byte before a LIST chunk", false, Appended(odd_bare, list, false),
       Appended(odd_bare, list, false)},
      {"LIST, then bytes of no chunk", false, tagged + "TAG" + std::string(125, 'x'),
       tagged + "TAG" + std::string(125, 'x')},
      {"LIST, then a chunk after the form", false, tagged + Bytes().Chunk("JUNK", "pad").s,
       tagged + Bytes().Chunk("JUNK", "pad").s},
      {"LIST, then 3 bytes", false, tagged + "abc", tagged + "abc"},
      {"LIST, then 4,097 zero bytes", false, tagged + std::string(4097, '\0'),
       tagged + std::string(4097, '\0')},
      {"LIST, then an ID3v2 tag", false, tagged + id3v2, tagged + id3v2},
      {"an ID3v2 tag after the form", false, plain + id3v2, plain + id3v2},
      {"APEv2 and ID3v1 tags after the form", false, plain + ape + id3v1, plain + ape + id3v1},
      {"ID3v2 and zero padding after the form", false, plain + id3v2 + std::string(500, '\0'),
       plain + id3v2 + std::string(500, '\0')},
      {"ID3v1 and zero padding after the form", false, plain + id3v1 + std::string(100, '\0'),
       plain + id3v1 + std::string(100, '\0')},
      {"APEv2 and zero padding after the form", false, plain + ape + std::string(300, '\0'),
       plain + ape + std::string(300, '\0')},
      {"APEv2, ID3v1 ending in zeros, and a zero byte after the form", false, ape_id3v1_padded,
       ape_id3v1_padded},
      {"the same, form size 0", false, ape_id3v1_unsized, ape_id3v1_padded},
      {"odd data, size 0, its pad byte and an ID3v2 tag after the form", false,
       Claiming(odd_bare + std::string(1, '\0') + id3v2, false, 44, 0),
       odd_bare + std::string(1, '\0') + id3v2},
      {"no audio, an ID3v1 tag after the form", false, SoundWav(fmt16, "", "") + id3v1,
       SoundWav(fmt16, "", "") + id3v1},
      {"4,100 empty chunks after the data", false, Claiming(chunky, false, 44, 1000),
       Claiming(chunky, false, 44, 1000)},
      {"5,000 chunks after the data", false, marked, marked},
      {"w64 5,000 chunks after the data", true, marked64, marked64},
      {"5,000 chunks after the data, form size 0, zero padding", false, marked_crash,
       marked + std::string(128, '\0')},
      {"w64 chunk after the data, then 3 bytes", true, w64_tagged + "abc", w64_tagged + "abc"},
      {"w64, an APEv2 tag after the form", true, w64 + ape, w64 + ape},
      {"w64 odd data, form size 0, zero bytes after it", true,
       SoundW64(mono8, audio.substr(0, 997)).replace(16, 8, 8, '\0') + std::string(4, '\0'),
       SoundW64(mono8, audio.substr(0, 997)) + std::string(4, '\0')},
      {"w64 odd data ending the form, a byte of its padding", true,
       SoundW64(mono8, audio.substr(0, 997)) + "a", SoundW64(mono8, audio.substr(0, 997)) + "a"},
      {"header trashed, LIST after the data", false, trashed, tagged},
      {"stated part-way, more audio", false, Claiming(plain, false, 44, 1000), plain},
      {"stated part-way, silence", false, Claiming(silent_tail, false, 44, 1000), silent_tail},
      {"stated part-way, a lookalike chunk", false, Claiming(false_chunk, false, 44, 1000),
       false_chunk},
      {"data ending the form as stated, a lookalike chunk after it", false, cut_early,
       false_chunk},
      {"w64 chunk after the data", true, w64_tagged, w64_tagged},
      {"w64 stated part-way, more audio", true, Claiming(w64, true, 104, 1000), w64},
      {"w64 stated part-way, a lookalike chunk", true, Claiming(w64_lookalike, true, 104, 1000),
       w64_lookalike},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{c.file.size()}}) {
      const std::string after = Repaired(c.file, c.w64, limit);
      EXPECT_TRUE(after == c.expected) << "limit " << limit;
    }
  }
}

// The format body with its channel count 0: a field the repair rebuilds.
std::string NoChannels(std::string body) { return body.replace(2, 2, 2, '\0'); }

// Every header the repair writes leaves a file it takes for sound: the
// same repair run again, and any limit after it, gives the file back byte
// for byte with S_OK. A format written over a damaged one in a chunk
// longer than 18 bytes (an extensible format, or PCM with extra bytes)
// counts the zeros after it in its cbSize, so that the chunk's size and
// its fields agree, and the chunks between it and the audio stay. Defaults
// that would give a format the repair takes for damaged are refused.
TEST(WavRepair, ARepairedFileRepairedAgainStays) {
  const std::string audio = Pattern(4000);
  const GUID kGuidFact = {
      0x74636166, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
  const std::string fmt16 = Fmt18(kStereo48).substr(0, 16);
  const std::string ext = Extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 16);
  const std::string cb2 = FormatBody(WAVE_FORMAT_PCM, 2, 48000, 16, 4, std::string(2, '\x55'));
  const std::string cb1 = FormatBody(WAVE_FORMAT_PCM, 2, 48000, 16, 4, std::string(1, '\x55'));
  const std::string float_ext = Extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 32, 32);
  // A "fact" count and a tag before the audio, as libsndfile writes them.
  const std::string before = Bytes().Chunk("fact", Bytes().U32(1000).s).s +
                             Bytes().Chunk("LIST", Bytes().Id("INFO").Chunk("INAM", "Title").s).s;
  const std::string before64 = Bytes().Chunk64(kGuidFact, Bytes().U64(1000).s).s +
                               Bytes().Chunk64(kRiff64GuidList, "info and a title").s;
  const auto wav = [&](const std::string& fmt, bool zeroed) {
    const std::string file = SoundWav(fmt, before, audio);
    return zeroed ? SizesZeroed(file, false, file.size() - audio.size()) : file;
  };
  const auto w64 = [&](const std::string& fmt, bool zeroed) {
    const std::string file = SoundW64(fmt, audio, before64);
    return zeroed ? SizesZeroed(file, true, file.size() - audio.size()) : file;
  };
  // The 16-byte layout, its header up to the format's size trashed: the
  // scan finds the data chunk where a 16-byte format puts it, and the
  // repair writes that short header. In Wave64 the format chunk's size is
  // lost too.
  std::string short_wav = SoundWav(fmt16, "", audio);
  short_wav.replace(0, 20, std::string(20, '\x7F'));
  std::string short_w64 = SoundW64(fmt16, audio);
  short_w64.replace(0, 64, std::string(64, '\x7F'));
  // The same with a tag after the audio: the form keeps it.
  const std::string tag = Bytes().Chunk("LIST", Bytes().Id("INFO").Chunk("INAM", "Title").s).s;
  std::string short_tagged = Appended(SoundWav(fmt16, "", audio), tag, false);
  short_tagged.replace(0, 20, std::string(20, '\x7F'));
  // A format chunk whose size is lost: the scan finds the audio behind the
  // chunks before it, and a header with a "JUNK" chunk goes over them.
  std::string size_lost = wav(NoChannels(ext), true);
  size_lost.replace(16, 4, "\x7F\x7F\x7F\x7F");
  std::string size_lost64 = w64(NoChannels(ext), true);
  size_lost64.replace(56, 8, std::string(8, '\x7F'));
  // A canonical header whose ids and format are damaged (a 46-byte header),
  // and one with no "data" before the limit (a header up to the limit).
  const WAVEFORMATEX six = {WAVE_FORMAT_PCM, 6, 1000, 0, 0, 16, 0};
  const std::string canonical = Damaged(Fmt18(six), Bytes().Id("data").U32(0).Raw(audio).s);
  const std::string no_data = Damaged(Fmt18(six), std::string(200, 'q'));
  // A recording cut off a byte into a frame, its sizes never written,
  // whose last frames read as a chunk (a "LIST" chunk, in Wave64 one of a
  // GUID and a size) that ends where the whole frames end: the repair
  // writes the whole frames as the data and ends the form with them.
  std::string chunk_tail = audio;
  chunk_tail.replace(audio.size() - 20, 8, Bytes().Id("LIST").U32(12).s);
  std::string chunk_tail64 = audio;
  chunk_tail64.replace(audio.size() - 40, 24, Bytes().Guid(kRiff64GuidBext).U64(40).s);
  const std::string cut = SizesZeroed(SoundWav(fmt16, "", chunk_tail), false, 44) + "\x01";
  const std::string cut64 = SizesZeroed(SoundW64(fmt16, chunk_tail64), true, 104) + "\x01";
  // The same whose form size stands, a tag (and a chunk) after the form:
  // the form keeps its size, the data ends with the whole frames.
  const std::string id3v1 = "TAG" + std::string(125, 'x');
  const std::string unsized = Claiming(SoundWav(fmt16, "", audio + "\x01"), false, 44, 0);
  const std::string cut_tagged = unsized + id3v1;
  const std::string cut_chunk_tagged = unsized + Bytes().Chunk("JUNK", "pad").s + id3v1;
  const std::string cut_tagged64 = Claiming(SoundW64(fmt16, audio + "\x01"), true, 104, 0) + id3v1;
  // A recording cut inside a frame whose form size was written but not its
  // data size, the end of the file zero-filled by the crash: the first
  // bytes of the cut frame and the zeros after them read as a chunk that
  // runs past the form's stated end. The form keeps its size, less than a
  // frame after the whole frames, and so it stays on a second run.
  const std::string fmt24 = FormatBody(WAVE_FORMAT_PCM, 2, 48000, 24, 6, "", false);
  const std::string fmt6x24 = FormatBody(WAVE_FORMAT_PCM, 6, 48000, 24, 18, "", false);
  const std::string zero_end =
      Claiming(SoundWav(fmt24, "", Pattern(6000) + "abcd("), false, 44, 0) + std::string(100, '\0');
  const std::string zero_end64 =
      Claiming(SoundW64(fmt6x24, Pattern(6048) + Pattern(16) + "@"), true, 104, 0) +
      std::string(100, '\0');
  // A kept format whose sizes and "fact" count were never written.
  std::string uncounted = wav(float_ext, true);
  uncounted.replace(uncounted.find("fact") + 8, 4, 4, '\0');
  // A recorder killed right after its header (or a byte or three into the
  // first frame), the format damaged and a "fact" count written: the data
  // holds no whole frame.
  const auto headed = [&](bool w64, const std::string& part) {
    const std::string file = w64 ? SoundW64(NoChannels(fmt16), part, before64)
                                 : SoundWav(NoChannels(fmt16), before, part);
    return SizesZeroed(file, w64, file.size() - part.size());
  };
  struct Case {
    const char* name;
    bool w64;
    std::string file;
    ULONGLONG limit = 4096;
    int cb_size = -1;  // the cbSize written into a longer format chunk
    std::string expected = "";  // what the first run gives, when stated
  };
  const Case cases[] = {
      {"extensible, fact and LIST before the audio, channels 0, sizes 0", false,
       wav(NoChannels(ext), true), 4096, 22},
      {"extensible, channels 0", false, wav(NoChannels(ext), false), 4096, 22},
      {"extensible float, channels 0, sizes 0", false, wav(NoChannels(float_ext), true), 4096, 22},
      {"PCM with 2 extra bytes, channels 0, sizes 0", false, wav(NoChannels(cb2), true), 4096, 2},
      {"PCM with 1 extra byte, channels 0, sizes 0", false, wav(NoChannels(cb1), true), 4096, 1},
      {"18-byte format, channels 0, sizes 0", false, wav(NoChannels(Fmt18(kStereo48)), true)},
      {"16-byte format, channels 0, sizes 0", false, wav(NoChannels(fmt16), true)},
      {"w64 extensible, fact and list before the audio, channels 0, sizes 0", true,
       w64(NoChannels(ext), true), 4096, 22},
      {"w64 extensible, channels 0", true, w64(NoChannels(ext), false), 4096, 22},
      {"w64 PCM with 2 extra bytes, channels 0, sizes 0", true, w64(NoChannels(cb2), true), 4096,
       2},
      {"w64 16-byte format, channels 0, sizes 0", true, w64(NoChannels(fmt16), true)},
      {"short header", false, short_wav},
      {"short header, a tag after the audio", false, short_tagged},
      {"w64 short header", true, short_w64},
      {"format size lost: a header with a JUNK chunk", false, size_lost},
      {"w64 format size lost: a header with a junk chunk", true, size_lost64},
      {"canonical header", false, canonical},
      {"no data before the limit", false, no_data, 100},
      {"kept format, sizes and fact count 0", false, uncounted},
      {"cut a byte into a frame, the last frames reading as a chunk", false, cut},
      {"w64 cut a byte into a frame, the last frames reading as a chunk", true, cut64},
      {"cut a byte into a frame, an ID3v1 tag after the form", false, cut_tagged},
      {"w64 cut a byte into a frame, an ID3v1 tag after the form", true, cut_tagged64},
      {"cut a byte into a frame, a chunk and an ID3v1 tag after the form", false,
       cut_chunk_tagged},
      {"cut inside a frame, zeros after the form, the cut frame reading as a chunk", false,
       zero_end, 4096, -1, Claiming(zero_end, false, 44, 6000)},
      {"w64 cut inside a frame, zeros after the form, the cut frame reading as a chunk", true,
       zero_end64, 4096, -1, Claiming(zero_end64, true, 104, 6048)},
      {"channels 0, a fact count, no audio, sizes 0", false, headed(false, "")},
      {"channels 0, a fact count, 3 bytes of audio, sizes 0", false, headed(false, "\1\2\3")},
      {"w64 channels 0, a fact count, no audio, sizes 0", true, headed(true, "")},
      {"w64 channels 0, a fact count, 1 byte of audio, sizes 0", true, headed(true, "\1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile f(c.file);
    ASSERT_EQ(rifftest::RepairHeader(f.h(), c.w64, c.limit), S_OK);
    const std::string once = f.Contents();
    ASSERT_FALSE(once == c.file);
    if (!c.expected.empty()) {
      EXPECT_TRUE(once == c.expected);
    }
    if (c.cb_size >= 0) {
      // The rules' format and its cbSize in the chunk as long as it was,
      // and every byte after it as it was but the sizes.
      const size_t fmt_at = c.w64 ? 64 : 20;
      const uint64_t stated =
          c.w64 ? rifftest::At64(once, fmt_at - 8) - 24 : rifftest::At32(once, fmt_at - 4);
      EXPECT_EQ(stated, 18u + c.cb_size);
      EXPECT_EQ(rifftest::At32(once, fmt_at + 16) & 0xFFFF, static_cast<uint32_t>(c.cb_size));
      EXPECT_EQ(once.substr(fmt_at + 18, c.cb_size), std::string(c.cb_size, '\0'));
      const size_t audio_at = c.file.size() - audio.size();
      const size_t after_fmt = fmt_at + (c.w64 ? (stated + 7) / 8 * 8 : stated + (stated & 1));
      const size_t sizes = c.w64 ? 8 : 4;
      EXPECT_EQ(once.substr(after_fmt, audio_at - sizes - after_fmt),
                c.file.substr(after_fmt, audio_at - sizes - after_fmt));
    }
    for (ULONGLONG limit : {c.limit, ULONGLONG{4096}, ULONGLONG{once.size()}}) {
      SCOPED_TRACE("again, limit " + std::to_string(limit));
      EXPECT_EQ(rifftest::RepairHeader(f.h(), c.w64, limit), S_OK);
      EXPECT_TRUE(f.Contents() == once);
    }
  }
  // An IMA ADPCM recording cut inside its first block, its data size never
  // written but the form's, a tag after the form: no whole block is the
  // data, which a WAV data size of 0 says (the file stays as it is, its
  // "fact" count too); a Wave64 size of 0, which does not count its own
  // header, is rewritten with the count, and the form keeps its size. A
  // second run changes nothing.
  const std::string ima = FormatBody(0x11, 1, 8000, 4, 256, Bytes().U16(505).s);
  for (bool w64 : {false, true}) {
    SCOPED_TRACE(w64 ? "w64 IMA ADPCM cut in its first block" : "IMA ADPCM cut in its first block");
    const std::string part = audio.substr(0, 255);
    const std::string expected =
        (w64 ? SoundW64(ima, part, Bytes().Chunk64(kGuidFact, Bytes().U32(0).s).s)
             : SoundWav(ima, Bytes().Chunk("fact", Bytes().U32(0).s).s, part)) +
        id3v1;
    const size_t audio_at = expected.size() - id3v1.size() - part.size();
    std::string file = Claiming(expected, w64, audio_at, 0);
    if (w64) file.replace(audio_at - 8, 8, 8, '\0');
    file.replace(audio_at - (w64 ? 32 : 12), 4, Bytes().U32(1010).s);
    TempFile f(file);
    ASSERT_EQ(rifftest::RepairHeader(f.h(), w64, 4096), S_OK);
    const std::string once = f.Contents();
    EXPECT_TRUE(once == (w64 ? Claiming(expected, w64, audio_at, 0) : file));
    EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, 4096), S_OK);
    EXPECT_TRUE(f.Contents() == once);
  }
  // A file of no audio whose "fact" count says otherwise, as libsndfile
  // writes an empty ADPCM Wave64 file: nothing proves it damaged, and it
  // stays as it is.
  for (bool w64 : {false, true}) {
    SCOPED_TRACE(w64 ? "w64 no audio, a fact count" : "no audio, a fact count");
    const std::string empty =
        w64 ? SoundW64(ima, "", Bytes().Chunk64(kGuidFact, Bytes().U64(0x7FFFFFFFFFFFD8EFull).s).s)
            : SoundWav(ima, Bytes().Chunk("fact", Bytes().U32(1010).s).s, "");
    TempFile f(empty);
    EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, 4096), S_OK);
    EXPECT_TRUE(f.Contents() == empty);
  }
  // Defaults that give a format the repair would take for damaged (12 bits
  // in 1-byte samples, A-law of 16 bits) where the file's tag and bits are
  // lost are refused with the file as it was.
  const WAVEFORMATEX twelve = {WAVE_FORMAT_PCM, 2, 44100, 0, 0, 12, 0};
  const WAVEFORMATEX alaw16 = {6, 2, 8000, 0, 0, 16, 0};
  const WAVEFORMATEX tag_lost = {0, 6, 1000, 0, 0, 13, 0};
  const std::string lost = Damaged(Fmt18(tag_lost), Bytes().Id("data").U32(0).Raw(audio).s);
  const std::string lost64 =
      Bytes().Zeros(64).Raw(Fmt18(tag_lost)).Zeros(6).Guid(kW64GuidData).U64(24).Raw(audio).s;
  for (const WAVEFORMATEX* defaults : {&twelve, &alaw16}) {
    SCOPED_TRACE(defaults->wFormatTag);
    TempFile f(lost), g(lost64);
    EXPECT_EQ(WuFixTrashedWav(f.h(), defaults, 0xFFFFFFFF), WAV_E_FORMAT);
    EXPECT_TRUE(f.Contents() == lost);
    EXPECT_EQ(WuFixTrashedW64(g.h(), defaults, 1 << 20), WAV_E_FORMAT);
    EXPECT_TRUE(g.Contents() == lost64);
  }
}

// A whole format of another tag whose blocks hold a number of samples the
// format does not say (G.721 ADPCM; extensible with an ADPCM sub-format)
// stays as it is in a sound file. With the sizes zeroed, a "fact" count
// cannot be made to agree with the data: the file is refused as it was;
// without one the data size is set in whole blocks.
TEST(WavRepair, OtherFormatsWithoutASamplesCount) {
  const std::string audio = Pattern(72 * 70);  // whole blocks of each format
  const GUID kAdpcmSub = {
      0x00000002, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  const GUID kGuidFact = {
      0x74636166, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
  const std::string g721 = FormatBody(0x40, 1, 8000, 4, 1, std::string(2, '\0'));
  const struct {
    const char* name;
    bool w64;
    std::string fmt;
  } cases[] = {
      {"G.721", false, g721},
      {"extensible, an ADPCM sub-format", false, Extensible(kAdpcmSub, 2, 8, 8)},
      {"w64 G.721", true, g721},
  };
  // Less than a block of data, its size intact, the form's lost: the count
  // stays.
  const std::string wide = SoundWav(FormatBody(0x40, 1, 1, 4, 512, std::string(2, '\0')),
                                    Bytes().Chunk("fact", Bytes().U32(7).s).s, audio.substr(0, 100));
  EXPECT_TRUE(Repaired(std::string(wide).replace(4, 4, 4, '\0'), false) == wide);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string counted =
        c.w64 ? SoundW64(c.fmt, audio, Bytes().Chunk64(kGuidFact, Bytes().U64(9000).s).s)
              : SoundWav(c.fmt, Bytes().Chunk("fact", Bytes().U32(9000).s).s, audio);
    const std::string uncounted = c.w64 ? SoundW64(c.fmt, audio) : SoundWav(c.fmt, "", audio);
    const size_t audio_at = counted.size() - audio.size();
    const std::string zeroed = SizesZeroed(counted, c.w64, audio_at);
    EXPECT_TRUE(Repaired(counted, c.w64) == counted);
    EXPECT_TRUE(Repaired(SizesZeroed(uncounted, c.w64, uncounted.size() - audio.size()), c.w64) ==
                uncounted);
    for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{zeroed.size()}}) {
      TempFile f(zeroed);
      EXPECT_EQ(rifftest::RepairHeader(f.h(), c.w64, limit), WAV_E_FORMAT);
      EXPECT_TRUE(f.Contents() == zeroed);
    }
  }
}

// The limit bounds the search of a damaged header only. A data chunk that
// the file's own chunks lead to past it, behind a large chunk, is the
// audio: a sound file stays byte for byte, and one whose sizes were never
// written gets only its sizes. With a damaged format, where the search
// stops at the limit, the file is refused as it was: a header ending at
// the limit would turn the chunks up to the data into audio.
TEST(WavRepair, DataChunksPastTheLimit) {
  const std::string audio = Pattern(4000);
  const std::string fmt16 = Fmt18(kStereo48).substr(0, 16);
  const std::string damaged =
      Disagreeing(FormatBody(WAVE_FORMAT_PCM, 6, 1000, 16, 12, "", false));
  const std::string note(400, 'n');
  for (bool w64 : {false, true}) {
    SCOPED_TRACE(w64 ? "w64" : "wav");
    const auto sound = [&](const std::string& fmt) {
      return w64 ? SoundW64(fmt, audio, Bytes().Chunk64(kRiff64GuidBext, note).s)
                 : SoundWav(fmt, Bytes().Chunk("LIST", "INFO" + note).s, audio);
    };
    const std::string file = sound(fmt16);
    const size_t audio_at = file.size() - audio.size();
    EXPECT_TRUE(Repaired(file, w64, 200) == file);
    EXPECT_TRUE(Repaired(SizesZeroed(file, w64, audio_at), w64, 200) == file);
    const std::string refused = SizesZeroed(sound(damaged), w64, audio_at);
    TempFile f(refused);
    EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, 200), RIFF_E_BAD_SIZE);
    EXPECT_TRUE(f.Contents() == refused);
  }
}

// A recording that ran past the 4 GiB a WAV form holds, its sizes never
// written, gets the largest data size the form holds in whole frames, not
// one counted from its size modulo 4 GiB.
TEST(WavRepair, RecordingsPastFourGibibytes) {
  const std::string fmt16 = Fmt18(kStereo48).substr(0, 16);
  const std::string start = SizesZeroed(SoundWav(fmt16, "", Pattern(4000)), false, 44);
  TempFile f(start);
  std::filesystem::resize_file(f.path(), (1ull << 32) + start.size());  // sparse
  ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF), S_OK);
  std::string header(44, '\0');
  std::ifstream(f.path(), std::ios::binary).read(header.data(), 44);
  const uint32_t data = (0xFFFFFFFFu - 44) / 4 * 4;
  EXPECT_EQ(rifftest::At32(header, 40), data);
  EXPECT_EQ(rifftest::At32(header, 4), 36 + data);
  // A sound file of exactly 4 GiB, its form and data ending with it, stays
  // as it is.
  std::string whole = SoundWav(fmt16, "", Pattern(4000));
  whole.replace(4, 4, Bytes().U32(0xFFFFFFF8u).s);
  whole.replace(40, 4, Bytes().U32(0xFFFFFFFFu - 43).s);
  TempFile g(whole);
  std::filesystem::resize_file(g.path(), 1ull << 32);
  ASSERT_EQ(WuFixTrashedWav(g.h(), static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF), S_OK);
  std::ifstream(g.path(), std::ios::binary).read(header.data(), 44);
  EXPECT_EQ(header, whole.substr(0, 44));
}

TEST(WavSetFormat, WavChunksOfEachSize) {
  WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  struct Case {
    std::string body;
    HRESULT status;
    std::string expected_chunk;  // id, size and padded body afterwards
  };
  const Case cases[] = {
      {PcmBody(2, 16, 4), S_OK, Bytes().Chunk("fmt ", Fmt18(mono).substr(0, 16)).s},
      {PcmBody(2, 16, 4, 0) + "ab", S_OK, Bytes().Chunk("fmt ", Fmt18(mono) + std::string(2, '\0')).s},
      {PcmBody(2, 16, 4, 22) + std::string(22, '\x33'), S_OK,
       Bytes().Chunk("fmt ", Fmt18(mono)).Chunk("JUNK", std::string(14, '\0')).s},
      {PcmBody(2, 16, 4, 9) + std::string(9, '\x33'), S_OK,
       Bytes().Chunk("fmt ", Fmt18(mono)).Chunk("JUNK", std::string(2, '\0')).s},
      {PcmBody(2, 16, 4).substr(0, 14), WAV_E_FORMAT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.size());
    std::string file = WavFile(c.body, 40);
    NamedFile f(file);
    HRESULT status = WuSetFileWfx(f.Wide().c_str(), &mono);
    if (c.body.size() < 16) {
      // Such a chunk is no WAV format at all: the AIFF branch refuses it.
      EXPECT_EQ(status, RIFF_E_WRONG_FORM);
      EXPECT_EQ(f.Contents(), file);
      continue;
    }
    ASSERT_EQ(status, c.status);
    std::string after = f.Contents();
    ASSERT_EQ(after.size(), file.size());
    EXPECT_EQ(after.substr(12, c.expected_chunk.size()), c.expected_chunk);
    EXPECT_EQ(after.substr(12 + c.expected_chunk.size()), file.substr(12 + c.expected_chunk.size()));
    EXPECT_EQ(after.substr(0, 12), file.substr(0, 12));
  }
  WAVEFORMATEX pcm20 = {WAVE_FORMAT_PCM, 1, 22050, 66150, 3, 20, 0};
  NamedFile f(WavFile(PcmBody(2, 16, 4), 40));
  EXPECT_EQ(WuSetFileWfx(f.Wide().c_str(), &pcm20), WAV_E_FORMAT);
  EXPECT_EQ(WuSetFileWfx(u"/nonexistent/x.wav", &mono), RIFF_E_OPEN);
}

TEST(WavSetFormat, AiffComm) {
  std::string comm = ifftest::Comm(2, 10, 16, 44100);
  std::string file = ifftest::Form("AIFF", ifftest::BeBytes().Chunk("COMM", comm)
                                               .Chunk("SSND", ifftest::Ssnd(0, std::string(40, 'a'))).s);
  NamedFile f(file);
  WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 352800, 705600, 2, 16, 0};
  ASSERT_EQ(WuSetFileWfx(f.Wide().c_str(), &mono), S_OK);
  std::string after = f.Contents();
  EXPECT_EQ(after.substr(20, 18), ifftest::Comm(1, 10, 16, 352800));
  EXPECT_EQ(after.substr(38), file.substr(38));
  WAVEFORMATEX flt = {WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32000, 4, 32, 0};
  EXPECT_EQ(WuSetFileWfx(f.Wide().c_str(), &flt), WAV_E_AIFF_NOT_PCM);
  EXPECT_EQ(f.Contents(), after);
  // A "COMM" body shorter than the 18 bytes written: they would run over
  // the next chunk's header, so the file is refused as it is.
  std::string short_comm =
      ifftest::Form("AIFF", ifftest::BeBytes().Chunk("COMM", comm.substr(0, 10))
                                .Chunk("SSND", ifftest::Ssnd(0, std::string(40, 'a'))).s);
  NamedFile g(short_comm);
  EXPECT_EQ(WuSetFileWfx(g.Wide().c_str(), &mono), RIFF_E_WRONG_FORM);
  EXPECT_EQ(g.Contents(), short_comm);
}

}  // namespace
