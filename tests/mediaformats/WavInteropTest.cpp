// Interoperability of the WAV, Wave64 and AIFF headers and of the bext
// chunk: our files are read by libsndfile and soxi, and files made by sox
// and libsndfile's tools (committed fixtures, made by
// fixtures/make_fixtures.sh) are read here. A missing library or tool
// makes its test a skip, never a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mediaformats/Iff.h"
#include "mediaformats/WavHeaders.h"
#include "mediaformats/WuBwf.h"
#include "tests/mediaformats/IffTestUtil.h"
#include "tests/mediaformats/InteropTools.h"
#include "tests/mediaformats/RiffTestUtil.h"
#include "tests/mediaformats/WavWriters.h"

using namespace interop;
using rifftest::TempFile;

namespace {

const std::string kFixtures = MEDIAFORMATS_FIXTURES;

std::string Fixture(const char* name) { return wutest::ReadBytes(kFixtures + "/" + name); }

// A copy of a fixture in a fresh folder.
std::string CopyOf(const char* name) {
  std::string path = wutest::MakeTempDir("wavinterop") + "/" + name;
  wutest::WriteBytes(path, Fixture(name));
  return path;
}

const WAVEFORMATEX kStereo = {WAVE_FORMAT_PCM, 2, rifftest::kSineRate, rifftest::kSineRate * 4,
                              4, 16, 0};

// Our WAV, Wave64, header-inserted and repaired files holding a second of
// stereo sine.
std::vector<std::string> OurFiles() {
  const std::string samples = rifftest::StereoSine(rifftest::kSineRate);
  std::string folder = wutest::MakeTempDir("wavinterop");
  std::vector<std::string> paths;
  for (bool w64 : {false, true}) {
    std::string path = folder + (w64 ? "/init.w64" : "/init.wav");
    std::u16string wide = wutest::U16(path);
    EXPECT_EQ(w64 ? WuInitializeWav64(wide.c_str(), &kStereo, CREATE_ALWAYS)
                  : WuInitializeWavWithJunk(wide.c_str(), &kStereo, CREATE_ALWAYS, 100),
              S_OK);
    // The samples after the header, then the header again with the size.
    std::string bytes = wutest::ReadBytes(path) + samples;
    wutest::WriteBytes(path, bytes);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    EXPECT_EQ(w64 ? WuInsertW64Header(file, &kStereo, samples.size(), 112)
                  : WuInsertWavHeader(file, &kStereo, static_cast<DWORD>(samples.size()), 100),
              S_OK);
    CloseHandle(file);
    paths.push_back(path);
  }
  // A WAV whose header was overwritten with noise, repaired.
  std::string trashed = folder + "/trashed.wav";
  std::string noise = rifftest::Bytes().Id("XXXX").U32(7).Id("YYYY").Id("fmt ").U32(99).s +
                      std::string(18, '\x7F') + "data" + std::string(4, '\xFF');
  wutest::WriteBytes(trashed, noise + samples);
  HANDLE file = CreateFileW(wutest::U16(trashed).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(WuFixTrashedWav(file, static_cast<const WAVEFORMATEX*>(nullptr), 0xFFFFFFFF), S_OK);
  CloseHandle(file);
  paths.push_back(trashed);
  return paths;
}

void ExpectSecond(const AudioFacts& facts, const std::string& what) {
  EXPECT_EQ(facts.rate, rifftest::kSineRate) << what;
  EXPECT_EQ(facts.channels, 2) << what;
  EXPECT_EQ(facts.frames, rifftest::kSineRate) << what;
}

TEST(WavInterop, PeersReadOurHeaders) {
  std::vector<std::string> paths = OurFiles();
#if WU_HAVE_SNDFILE
  for (const std::string& path : paths) ExpectSecond(Sndfile(path), path);
#endif
  std::string soxi = FindTool("soxi");
  if (soxi.empty()) GTEST_SKIP() << "soxi is not installed (apt-get install sox)";
  for (const std::string& path : paths) ExpectSecond(Soxi(soxi, path), path);
}

TEST(WavInterop, WeReadPeerFiles) {
  struct Case {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
    WORD bits;
    ULONGLONG frames;
    ULONGLONG offset;
  };
  const Case cases[] = {
      {"stereo16.wav", 1, 2, 44100, 16, 441, 44},
      {"surround24.wav", WAVE_FORMAT_EXTENSIBLE, 6, 48000, 24, 480, 80},
      {"stereo16.w64", 1, 2, 44100, 16, 441, 104},
      {"stereo16.aiff", 0xFE02, 2, 44100, 16, 441, 88},
      {"stereo16none.aifc", 0xFE02, 2, 44100, 16, 441, 86},
      {"stereo16sowt.aifc", 1, 2, 44100, 16, 441, 72},
      {"rate352800.aiff", 0xFE02, 1, 352800, 16, 353, 88},
      {"rate384000.aiff", 0xFE02, 1, 384000, 16, 384, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = CopyOf(c.name);
    ULONGLONG frames = 0;
    ULONGLONG offset = 0;
    WAVEFORMATEX* wfx = WuGetFileWfx(wutest::U16(path).c_str(), &frames, &offset);
    ASSERT_NE(wfx, nullptr);
    EXPECT_EQ(wfx->wFormatTag, c.tag);
    EXPECT_EQ(wfx->nChannels, c.channels);
    EXPECT_EQ(wfx->nSamplesPerSec, c.rate);
    EXPECT_EQ(wfx->wBitsPerSample, c.bits);
    EXPECT_EQ(frames, c.frames);
    // The samples lie inside the file.
    std::string bytes = wutest::ReadBytes(path);
    ASSERT_LE(offset + frames * wfx->nBlockAlign, bytes.size());
    if (c.offset) {
      EXPECT_EQ(offset, c.offset);
    }
    std::free(wfx);
  }
}

TEST(WavInterop, RatesMatchSoxCommBytes) {
  for (DWORD rate : {44100u, 48000u, 96000u, 192000u, 352800u, 384000u}) {
    SCOPED_TRACE(rate);
    std::string name = "rate" + std::to_string(rate) + ".aiff";
    TempFile f(Fixture(name.c_str()), GENERIC_READ);
    DWORD size = 0;
    ASSERT_EQ(iff_FindChunkFromStart(f.h(), IffId("COMM"), &size), S_OK);
    BYTE comm[18];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(f.h(), comm, 18, &got, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(comm + 8), 10), ifftest::Rate80(rate));
    WORD words[5];
    for (int i = 0; i < 5; ++i) words[i] = static_cast<WORD>(comm[8 + 2 * i] << 8 | comm[9 + 2 * i]);
    EXPECT_EQ(aiff_ConvertRate(words[0], words + 1), rate);
  }
}

// Every byte outside the "fmt " chunk's body is kept.
void ExpectOnlyFormatChanged(const std::string& before, const std::string& after, size_t fmt_at,
                             size_t fmt_bytes) {
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before.substr(0, fmt_at), after.substr(0, fmt_at));
  EXPECT_EQ(before.substr(fmt_at + fmt_bytes), after.substr(fmt_at + fmt_bytes));
}

TEST(WavInterop, SetFileWfxKeepsTheRestAndPeersReadIt) {
  const WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  const WAVEFORMATEX six = {WAVE_FORMAT_PCM, 6, 32000, 32000 * 18, 18, 24, 0};
  struct Case {
    const char* name;
    const WAVEFORMATEX* wfx;
    size_t fmt_bytes;  // the chunk's header and body (12 + 8 + size)
    long long channels;
    long long rate;
  };
  const Case cases[] = {{"stereo16.wav", &mono, 16, 1, 22050}, {"surround24.wav", &six, 40, 6, 32000}};
  std::string soxi = FindTool("soxi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = CopyOf(c.name);
    std::string before = wutest::ReadBytes(path);
    ASSERT_EQ(WuSetFileWfx(wutest::U16(path).c_str(), c.wfx), S_OK);
    std::string after = wutest::ReadBytes(path);
    // The "fmt " chunk's size field and body may change (an extensible
    // body becomes 18 bytes and a "JUNK" chunk); nothing else does.
    ExpectOnlyFormatChanged(before, after, 16, 4 + c.fmt_bytes);
#if WU_HAVE_SNDFILE
    AudioFacts facts = Sndfile(path);
    EXPECT_EQ(facts.channels, c.channels);
    EXPECT_EQ(facts.rate, c.rate);
#endif
    if (!soxi.empty()) {
      AudioFacts facts = Soxi(soxi, path);
      EXPECT_EQ(facts.channels, c.channels);
      EXPECT_EQ(facts.rate, c.rate);
    }
  }
  // AIFF: the new rate.
  std::string aiff = CopyOf("stereo16.aiff");
  const WAVEFORMATEX fast = {WAVE_FORMAT_PCM, 2, 352800, 352800 * 4, 4, 16, 0};
  ASSERT_EQ(WuSetFileWfx(wutest::U16(aiff).c_str(), &fast), S_OK);
#if WU_HAVE_SNDFILE
  EXPECT_EQ(Sndfile(aiff).rate, 352800);
  EXPECT_EQ(Sndfile(aiff).frames, 441);
#endif
  if (!soxi.empty()) {
    EXPECT_EQ(Soxi(soxi, aiff).rate, 352800);
  }
}

// A sound file a repair test runs: a name to tell it by, and its bytes.
struct MadeFile {
  std::string name;
  std::string bytes;
};

#if WU_HAVE_SNDFILE
// A file for libsndfile to write: its name, format and channels.
struct SndfileKind {
  const char* name;
  int format;
  int channels;
};

// Adds to `files` libsndfile's files of each kind, `frames` frames at
// 8,000 Hz, each written in a scratch folder of its own.
void AddSndfileFiles(std::initializer_list<SndfileKind> kinds, int frames,
                     std::vector<MadeFile>* files) {
  for (const SndfileKind& kind : kinds) {
    const std::string path = wutest::MakeTempDir("wavinterop") + "/" + kind.name;
    ASSERT_TRUE(SndfileMake(path, kind.format, kind.channels, 8000, frames)) << kind.name;
    files->push_back({kind.name, wutest::ReadBytes(path)});
  }
}
#endif

// Files of sox (the fixtures) and of libsndfile, sound and as a recording
// that stopped before its sizes were written, come out of the header
// repair as they were made: 6 channels, float, mu-law and extensible
// formats included.
TEST(WavInterop, RepairKeepsPeerAudio) {
  std::vector<MadeFile> files;
  for (const char* name : {"stereo16.wav", "stereo16.w64", "surround24.wav", "surround24.w64"})
    files.push_back({name, Fixture(name)});
#if WU_HAVE_SNDFILE
  // libsndfile's own files of 2,048 frames (8 KB of 16-bit stereo, past the
  // 4,096-byte limit).
  ASSERT_NO_FATAL_FAILURE(AddSndfileFiles({{"sf.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                                           {"sf.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},
                                           {"sf-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2},
                                           {"sf-ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1},
                                           {"sf-xulaw.wav", SF_FORMAT_WAVEX | SF_FORMAT_ULAW, 1},
                                           {"sf-xalaw.wav", SF_FORMAT_WAVEX | SF_FORMAT_ALAW, 2}},
                                          2048, &files));
#endif
  for (const MadeFile& made : files) {
    const bool w64 = made.bytes.compare(0, 4, "riff") == 0;
    TempFile probe(made.bytes, GENERIC_READ);
    DWORD frames32 = 0, offset32 = 0;
    ULONGLONG frames = 0, offset = 0;
    WAVEFORMATEX* wfx = w64 ? WuGetW64FileWfx(probe.h(), &frames, &offset)
                            : WuGetWavFileWfx(probe.h(), &frames32, &offset32);
    if (!wfx) {
      // Our reader takes no companded audio: the chunks are found here, a
      // frame being the format's block align.
      ASSERT_FALSE(w64) << made.name;
      size_t fmt = made.bytes.find("fmt ", 12), data = made.bytes.find("data", 12);
      ASSERT_NE(fmt, std::string::npos) << made.name;
      ASSERT_NE(data, std::string::npos) << made.name;
      offset = data + 8;
      frames =
          rifftest::At32(made.bytes, data + 4) / (rifftest::At32(made.bytes, fmt + 20) & 0xFFFF);
    } else if (!w64) {
      frames = frames32, offset = offset32;
    }
    std::free(wfx);
    for (bool zeroed : {false, true}) {
      std::string bytes = made.bytes;
      if (zeroed) {
        // The form size and the data size as a recorder writes them first.
        bytes.replace(w64 ? 16 : 4, w64 ? 8 : 4, w64 ? 8 : 4, '\0');
        bytes.replace(offset - (w64 ? 8 : 4), w64 ? 8 : 4, w64 ? 8 : 4, '\0');
      }
      for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{bytes.size()}}) {
        SCOPED_TRACE(made.name + (zeroed ? ", sizes 0, limit " : ", limit ") + std::to_string(limit));
        TempFile f(bytes);
        ASSERT_EQ(rifftest::RepairHeader(f.h(), w64, limit), S_OK);
        EXPECT_EQ(f.Contents(), made.bytes);
#if WU_HAVE_SNDFILE
        CloseHandle(f.Release());
        EXPECT_EQ(Sndfile(f.path()).frames, static_cast<long long>(frames));
#endif
      }
    }
  }
}

// A sound file's data size stays through the repair: libsndfile's tags
// after the audio stay tags, and the pad byte after an odd number of
// 8-bit samples from sox stays a pad byte.
TEST(WavInterop, RepairKeepsADataSizeThatFits) {
  std::vector<std::string> paths;
  const std::string folder = wutest::MakeTempDir("wavinterop");
#if WU_HAVE_SNDFILE
  paths.push_back(folder + "/tagged.wav");
  ASSERT_TRUE(SndfileMake(paths.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1500, "A title"));
  ASSERT_EQ(SndfileTitle(paths.back()), "A title");
#endif
  std::string sox = FindTool("sox");
  if (!sox.empty()) {
    paths.push_back(folder + "/odd8.wav");
    ASSERT_TRUE(RunCommand("'" + sox + "' -D -n -r 8000 -c 1 -b 8 '" + paths.back() +
                    "' synth 1001s sine 440 2>/dev/null"));
    ASSERT_EQ(rifftest::At32(wutest::ReadBytes(paths.back()), 40) % 2, 1u);
  }
  if (paths.empty()) GTEST_SKIP() << "neither libsndfile nor sox is at hand";
  for (const std::string& path : paths) {
    const std::string made = wutest::ReadBytes(path);
    for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{made.size()}}) {
      SCOPED_TRACE(path + ", limit " + std::to_string(limit));
      TempFile f(made);
      ASSERT_EQ(WuFixTrashedWav(f.h(), static_cast<const WAVEFORMATEX*>(nullptr),
                                static_cast<DWORD>(limit)),
                S_OK);
      EXPECT_EQ(f.Contents(), made);
#if WU_HAVE_SNDFILE
      CloseHandle(f.Release());
      EXPECT_EQ(Sndfile(f.path()).frames, Sndfile(path).frames);
      EXPECT_EQ(SndfileTitle(f.path()), SndfileTitle(path));
#endif
    }
  }
}

// The bytes of a file of `length` (samples, "4000s") of a sine that sox
// writes at `rate` and `channels` with the output's `options` (bits,
// encoding), or empty.
std::string SoxFile(const std::string& sox, const std::string& name, int rate, int channels,
                    const std::string& options, const std::string& length) {
  const std::string path = wutest::MakeTempDir("wavinterop") + "/" + name;
  if (!RunCommand("'" + sox + "' -D -r " + std::to_string(rate) + " -c " +
                  std::to_string(channels) + " -n " + options + " '" + path + "' synth " + length +
                  " sine 440 2>/dev/null"))
    return "";
  return wutest::ReadBytes(path);
}

// A Wave64 file of sox whose first 112 bytes are zeroed keeps no data
// identifier anywhere: the scan reaches the end of the file and the repair
// refuses with the file as it was, whatever the file's size.
TEST(WavInterop, Wave64RepairWithoutAudioLeavesTheFile) {
  const std::string sox = FindTool("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  // 15,980 bytes of 16-bit mono, and 8-bit files whose sizes leave each
  // remainder by 8.
  const struct {
    int bits;
    int samples;
  } made[] = {{16, 7938}, {8, 1001}, {8, 1002}, {8, 1003}, {8, 1004},
              {8, 1005},  {8, 1006}, {8, 1007}, {8, 1008}};
  for (const auto& m : made) {
    std::string file = SoxFile(sox, "cut.w64", 8000, 1, "-b " + std::to_string(m.bits),
                               std::to_string(m.samples) + "s");
    ASSERT_GT(file.size(), 112u);
    file.replace(0, 112, 112, '\0');
    for (LONGLONG limit : {static_cast<LONGLONG>(file.size()), LONGLONG{0x7FFFFFFFFFFFFFFF}}) {
      SCOPED_TRACE(std::to_string(file.size()) + " bytes, limit " + std::to_string(limit));
      TempFile f(file);
      EXPECT_EQ(WuFixTrashedW64(f.h(), static_cast<const WAVEFORMATEX*>(nullptr), limit),
                RIFF_E_NOT_FOUND);
      EXPECT_TRUE(f.Contents() == file);
    }
  }
}

// The body offset and stated body size of the first chunk `id` ("fmt ",
// "fact" or "data"; a Wave64 GUID starts with the same four characters) of
// a sound WAV or Wave64 file; offset 0 when there is none.
struct Located {
  size_t at = 0;
  uint64_t size = 0;
};

Located Locate(const std::string& f, bool w64, const char* id) {
  const size_t header = w64 ? 24 : 8;
  for (size_t at = w64 ? 40 : 12; at + header <= f.size();) {
    const uint64_t size = w64 ? rifftest::At64(f, at + 16) - 24 : rifftest::At32(f, at + 4);
    if (f.compare(at, 4, id) == 0) return {at + header, size};
    at += header + (w64 ? (size + 7) / 8 * 8 : size + (size & 1));
  }
  return {};
}

uint32_t At16(const std::string& s, size_t at) { return rifftest::At32(s, at) & 0xFFFF; }

// Writes `v` into `bytes` bytes of `f` at `at`, little-endian.
void Put(std::string& f, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}

// An ID3v1 tag as taggers append it: "TAG", then title, artist, album,
// year, comment and genre in 125 bytes.
std::string Id3v1() {
  const auto field = [](const char* text, size_t bytes) {
    std::string f(text);
    f.resize(bytes, '\0');
    return f;
  };
  return "TAG" + field("A title", 30) + field("An artist", 30) + field("An album", 30) + "2024" +
         field("A comment", 30) + "\x0c";
}

// Compressed files of sox and libsndfile (IMA and MS ADPCM, GSM 6.10; WAV
// and Wave64) keep their format through the repair: a sound one stays byte
// for byte; with its sizes zeroed, its data size is set in whole blocks
// and its "fact" count stays where it lies in the last block, else becomes
// the samples the blocks hold (none for a file cut in its first block). A
// file whose format chunk lost its id is refused as it was: the repair
// writes no format its audio is not in.
TEST(WavInterop, RepairKeepsCompressedFormats) {
  std::vector<MadeFile> files;
  const std::string sox = FindTool("sox");
  if (!sox.empty()) {
    for (const auto& [name, encoding] : {std::pair{"ima.wav", "ima-adpcm"}, {"ms.wav", "ms-adpcm"},
                                         {"gsm.wav", "gsm-full-rate"}, {"ima.w64", "ima-adpcm"}}) {
      files.push_back({std::string("sox ") + name,
                       SoxFile(sox, name, 8000, 1, std::string("-e ") + encoding, "4000s")});
      ASSERT_FALSE(files.back().bytes.empty()) << name;
    }
  }
#if WU_HAVE_SNDFILE
  ASSERT_NO_FATAL_FAILURE(AddSndfileFiles({{"sf-ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
                                           {"sf-ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2},
                                           {"sf-gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1},
                                           {"sf-ima.w64", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 1}},
                                          3000, &files));
#endif
  if (files.empty()) GTEST_SKIP() << "neither libsndfile nor sox is at hand";
  for (const MadeFile& made : files) {
    SCOPED_TRACE(made.name);
    const std::string& sound = made.bytes;
    const bool w64 = sound.compare(0, 4, "riff") == 0;
    const size_t header = w64 ? 24 : 8;
    const Located fmt = Locate(sound, w64, "fmt ");
    const Located fact = Locate(sound, w64, "fact");
    const Located data = Locate(sound, w64, "data");
    ASSERT_TRUE(fmt.at && fact.at && data.at);
    const uint32_t tag = At16(sound, fmt.at), align = At16(sound, fmt.at + 12);
    ASSERT_TRUE(tag == 0x11 || tag == 0x2 || tag == 0x31);
    // The samples a block holds: the ADPCM formats say it after cbSize;
    // GSM 6.10 packs 320 into 65 bytes.
    const uint32_t per_block = tag == 0x31 ? 320 : At16(sound, fmt.at + 18);
    const uint64_t blocks = (sound.size() - data.at) / align;
    const auto put = [](std::string& f, size_t at, uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The file as the repair leaves it with its sizes zeroed: the data in
    // whole blocks, the form ending with them; the "fact" count as given.
    const auto repaired = [&](uint64_t count) {
      std::string f = sound;
      put(f, data.at - (w64 ? 8 : 4), blocks * align + (w64 ? 24 : 0), w64 ? 8 : 4);
      put(f, w64 ? 16 : 4, data.at + blocks * align - (w64 ? 0 : 8), w64 ? 8 : 4);
      put(f, fact.at, count, w64 && fact.size >= 8 ? 8 : 4);
      return f;
    };
    // The count stays when it lies in the last block (libsndfile's stereo
    // IMA ADPCM states half its samples: that one does not).
    const uint64_t count = w64 && fact.size >= 8 ? rifftest::At64(sound, fact.at)
                                                 : rifftest::At32(sound, fact.at);
    const bool in_last_block = count > (blocks - 1) * per_block && count <= blocks * per_block;
    const uint64_t agreeing = in_last_block ? count : blocks * per_block;
    std::string zeroed = sound;
    put(zeroed, w64 ? 16 : 4, 0, w64 ? 8 : 4);
    put(zeroed, data.at - (w64 ? 8 : 4), 0, w64 ? 8 : 4);
    std::string uncounted = zeroed;
    put(uncounted, fact.at, 0, w64 && fact.size >= 8 ? 8 : 4);
    std::string unnamed = sound;
    unnamed.replace(fmt.at - header, 4, "\x7F\x7F\x7F\x7F");
    // Cut inside its first block with the data size 0: no whole block, so
    // no samples; the form ends where the data starts.
    std::string cut = sound.substr(0, data.at + align / 2);
    put(cut, data.at - (w64 ? 8 : 4), 0, w64 ? 8 : 4);
    std::string emptied = cut;
    put(emptied, data.at - (w64 ? 8 : 4), w64 ? 24 : 0, w64 ? 8 : 4);
    put(emptied, w64 ? 16 : 4, data.at - (w64 ? 0 : 8), w64 ? 8 : 4);
    put(emptied, fact.at, 0, w64 && fact.size >= 8 ? 8 : 4);
    const struct {
      const char* what;
      const std::string& file;
      HRESULT status;
      std::string expected;
    } cases[] = {
        {"sound", sound, S_OK, sound},
        {"sizes 0", zeroed, S_OK, repaired(agreeing)},
        {"sizes and fact count 0", uncounted, S_OK, repaired(blocks * per_block)},
        {"format id overwritten", unnamed, WAV_E_FORMAT, unnamed},
        {"cut in the first block, data size 0", cut, S_OK, emptied},
    };
    for (const auto& c : cases) {
      for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{c.file.size()}}) {
        SCOPED_TRACE(std::string(c.what) + ", limit " + std::to_string(limit));
        TempFile f(c.file);
        EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, limit), c.status);
        EXPECT_TRUE(f.Contents() == c.expected);
      }
    }
    // Readers take the repaired file for what was made.
    TempFile f(zeroed);
    ASSERT_EQ(rifftest::RepairHeader(f.h(), w64, zeroed.size()), S_OK);
    CloseHandle(f.Release());
    TempFile g(sound);
    CloseHandle(g.Release());
#if WU_HAVE_SNDFILE
    EXPECT_EQ(Sndfile(f.path()).frames, Sndfile(g.path()).frames);
#endif
    const std::string soxi = FindTool("soxi");
    if (!soxi.empty()) {
      EXPECT_EQ(Soxi(soxi, f.path()).frames, Soxi(soxi, g.path()).frames);
    }
  }
}

// A sound file of sox whose data chunk ends its form, followed by bytes
// outside the form (a 128-byte ID3v1 tag as taggers append, 512 zero bytes
// of padding to a sector as some recorders write), stays byte for byte.
TEST(WavInterop, RepairKeepsBytesAfterTheForm) {
  const std::string sox = FindTool("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  const std::string id3 = Id3v1();
  ASSERT_EQ(id3.size(), 128u);
  for (const char* name : {"stereo.wav", "stereo.w64"}) {
    const std::string made = SoxFile(sox, name, 44100, 2, "-b 16", "2205s");
    ASSERT_FALSE(made.empty());
    for (const std::string& after : {id3, std::string(512, '\0')}) {
      const std::string file = made + after;
      const bool w64 = file.compare(0, 4, "riff") == 0;
      for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{file.size()}}) {
        SCOPED_TRACE(std::string(name) + " and " + std::to_string(after.size()) +
                     " bytes, limit " + std::to_string(limit));
        TempFile f(file);
        ASSERT_EQ(rifftest::RepairHeader(f.h(), w64, limit), S_OK);
        EXPECT_TRUE(f.Contents() == file);
        CloseHandle(f.Release());
        // (Wave64 readers take no bytes after the form as a sign of anything.)
        if (!w64) {
          EXPECT_EQ(Soxi(FindTool("soxi"), f.path()).frames, 2205);
        }
      }
    }
  }
}

// Files of sox whose sizes were lost or last written part-way come back as
// sox made them. A size written part-way through a recording, followed by
// more audio (the form's size too), grows to the end of the file, in whole
// blocks for IMA ADPCM, whose "fact" count then agrees. A tag or padding
// after the form stays outside the data when one size still marks where
// the data ends; so does a LIST chunk at the end of the form when the
// form's size marks its end.
TEST(WavInterop, RepairTellsTagsFromAudio) {
  const std::string sox = FindTool("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  const std::string pcm = SoxFile(sox, "rec.wav", 8000, 1, "-b 16", "8000s");
  const std::string ima = SoxFile(sox, "ima.wav", 8000, 1, "-e ima-adpcm", "8000s");
  const std::string w64 = SoxFile(sox, "rec.w64", 8000, 1, "-b 16", "8000s");
  ASSERT_TRUE(!pcm.empty() && !ima.empty() && !w64.empty());
  const size_t ima_data = Locate(ima, false, "data").at;
  ASSERT_EQ(pcm.size(), 44u + 16000);
  ASSERT_EQ(w64.size(), 104u + 16000);
  ASSERT_EQ(ima.size(), ima_data + 4096);
  const std::string id3 = Id3v1(), padding(512, '\0');
  // A LIST chunk after the data, inside the form.
  const std::string info =
      rifftest::Bytes().Id("INFO").Chunk("INAM", "A title").Chunk("IART", "An artist").s;
  std::string listed = pcm + rifftest::Bytes().Chunk("LIST", info).s;
  Put(listed, 4, listed.size() - 8, 4);
  std::string w64_noted = w64 + rifftest::Bytes().Chunk64(kRiff64GuidBext, "A note").s;
  Put(w64_noted, 16, w64_noted.size(), 8);
  const auto sized = [](std::string f, std::initializer_list<std::pair<size_t, uint64_t>> sizes,
                        int bytes) {
    for (const auto& [at, v] : sizes) Put(f, at, v, bytes);
    return f;
  };
  const struct {
    const char* what;
    bool w64;
    std::string made;
    std::string damaged;
  } cases[] = {
      {"sizes written part-way", false, pcm, sized(pcm, {{4, 36 + 4000}, {40, 4000}}, 4)},
      {"IMA ADPCM, sizes written part-way", false, ima,
       sized(ima, {{4, ima_data - 8 + 1024}, {ima_data - 4, 1024}}, 4)},
      {"w64 sizes written part-way", true, w64, sized(w64, {{16, 104 + 4000}, {96, 24 + 4000}}, 8)},
      {"ID3v1 tag, data size 0", false, pcm + id3, sized(pcm + id3, {{40, 0}}, 4)},
      {"ID3v1 tag, form size 0", false, pcm + id3, sized(pcm + id3, {{4, 0}}, 4)},
      {"ID3v1 tag, form size 0xFFFFFFFF", false, pcm + id3,
       sized(pcm + id3, {{4, 0xFFFFFFFF}}, 4)},
      {"padding, data size 0", false, pcm + padding, sized(pcm + padding, {{40, 0}}, 4)},
      {"padding, form size 0", false, pcm + padding, sized(pcm + padding, {{4, 0}}, 4)},
      {"w64 ID3v1 tag, data size 0", true, w64 + id3, sized(w64 + id3, {{96, 0}}, 8)},
      {"w64 ID3v1 tag, form size 0", true, w64 + id3, sized(w64 + id3, {{16, 0}}, 8)},
      {"LIST, data size 0", false, listed, sized(listed, {{40, 0}}, 4)},
      {"LIST, data size 0xFFFFFFFF", false, listed, sized(listed, {{40, 0xFFFFFFFF}}, 4)},
      {"LIST, data size written part-way", false, listed, sized(listed, {{40, 1000}}, 4)},
      {"LIST and ID3v1 tag, data size 0", false, listed + id3, sized(listed + id3, {{40, 0}}, 4)},
      {"w64 chunk after the data, data size 0", true, w64_noted, sized(w64_noted, {{96, 0}}, 8)},
  };
  for (const auto& c : cases) {
    for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{c.damaged.size()}}) {
      SCOPED_TRACE(std::string(c.what) + ", limit " + std::to_string(limit));
      TempFile f(c.damaged);
      ASSERT_EQ(rifftest::RepairHeader(f.h(), c.w64, limit), S_OK);
      EXPECT_TRUE(f.Contents() == c.made);
    }
  }
}

// A format chunk whose id stands and whose tag names companded or
// compressed audio, but with a field damaged (rate 0 or out of range, no
// block align, no channels), or a coded format whose tag (and the chunk's
// id) is lost but whose extra bytes stand (in Wave64 too, whose writers
// state the chunk with its padding), is refused with the file as it was: the format rules would
// put PCM over the coded data. A whole format of a
// coded tag at any rate (IMA ADPCM at 1,000 Hz or 1 MHz: no field of it
// disagrees with another) and a PCM format whose fields agree at 1,000 Hz
// stay as they are, the file byte for byte.
TEST(WavInterop, RepairRefusesDamagedCodedFormats) {
  const std::string sox = FindTool("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  const struct {
    const char* name;
    const char* encoding;
    bool coded;  // a tag of its own, whose rate no other field checks
  } made[] = {{"ima.wav", "ima-adpcm", true}, {"ms.wav", "ms-adpcm", true},
              {"gsm.wav", "gsm-full-rate", true}, {"alaw.wav", "a-law", false},
              {"ulaw.wav", "u-law", false},    {"ima.w64", "ima-adpcm", true},
              {"ms.w64", "ms-adpcm", true}};
  const struct {
    const char* what;
    size_t at;  // in the format body
    uint64_t value;
    int bytes;
    bool damaged;  // for a coded tag too
  } damages[] = {{"rate 0", 4, 0, 4, true},
                 {"rate 1,000,000", 4, 1000000, 4, false},
                 {"block align 0", 12, 0, 2, true},
                 {"no channels", 2, 0, 2, true},
                 // The extra bytes of a coded format still stand: Wave64
                 // states them with the chunk's padding.
                 {"tag 0", 0, 0, 2, true},
                 {"tag, channels and rate 0", 0, 0, 8, true}};
  for (const auto& m : made) {
    const std::string sound =
        SoxFile(sox, m.name, 8000, 1, std::string("-e ") + m.encoding, "4000s");
    ASSERT_FALSE(sound.empty()) << m.name;
    const bool w64 = sound.compare(0, 4, "riff") == 0;
    const size_t fmt = Locate(sound, w64, "fmt ").at;
    ASSERT_EQ(fmt, w64 ? 64u : 20u) << m.name;
    for (const auto& d : damages) {
      // A plain tag lost is a damage the rules are for.
      if (!m.coded && d.at == 0) continue;
      std::string file = sound;
      Put(file, fmt + d.at, d.value, d.bytes);
      SCOPED_TRACE(std::string(m.name) + ", " + d.what);
      TempFile f(file);
      EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, file.size()),
                d.damaged || !m.coded ? WAV_E_FORMAT : S_OK);
      EXPECT_TRUE(f.Contents() == file);
    }
    if (m.coded) {
      // The chunk's id lost with the tag: the extra bytes at the format's
      // fixed place, under the size the chunk states.
      SCOPED_TRACE(std::string(m.name) + ", id and tag lost");
      std::string file = sound;
      const size_t id = w64 ? 16 : 4;
      file.replace(fmt - (w64 ? 24 : 8), id, id, '\0');
      Put(file, fmt, 0, 2);
      TempFile f(file);
      EXPECT_EQ(rifftest::RepairHeader(f.h(), w64, file.size()), WAV_E_FORMAT);
      EXPECT_TRUE(f.Contents() == file);
    }
  }
  for (const char* options : {"-e ima-adpcm", "-b 16"}) {
    SCOPED_TRACE(options);
    const std::string slow = SoxFile(sox, "slow.wav", 1000, 1, options, "1000s");
    ASSERT_FALSE(slow.empty());
    TempFile f(slow);
    EXPECT_EQ(rifftest::RepairHeader(f.h(), false, slow.size()), S_OK);
    EXPECT_TRUE(f.Contents() == slow);
  }
}

// A repaired file, repaired again, comes back byte for byte. libsndfile's
// extensible files (16-bit PCM and float) with a "fact" count and a title
// in a "LIST" chunk before the audio, its plain one, and sox's 6-channel
// extensible file, each with its channel count or rate lost, sound or with
// the sizes a recorder never wrote: the first repair writes the rules'
// format into the format chunk with a cbSize that fills it and keeps the
// chunks before the audio, and libsndfile reads the title and the frames
// from what it gives; the second changes nothing, whatever the limit.
TEST(WavInterop, ARepairedFileRepairedAgainStays) {
  std::vector<MadeFile> files = {{"sox surround24.wav", Fixture("surround24.wav")}};
#if WU_HAVE_SNDFILE
  for (const auto& [name, format] : {std::pair{"sf-ext.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                                     {"sf-ext-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
                                     {"sf.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}}) {
    const std::string path = wutest::MakeTempDir("wavinterop") + "/" + name;
    ASSERT_TRUE(SndfileMake(path, format, 2, 8000, 2048, "A title", true)) << name;
    files.push_back({std::string("libsndfile ") + name, wutest::ReadBytes(path)});
  }
#endif
  const struct {
    const char* what;
    size_t at;  // in the format body
    int bytes;
  } damages[] = {{"no channels", 2, 2}, {"rate 0", 4, 4}};
  for (const MadeFile& made : files) {
    const Located fmt = Locate(made.bytes, false, "fmt ");
    const Located data = Locate(made.bytes, false, "data");
    ASSERT_EQ(fmt.at, 20u) << made.name;
    const size_t after_fmt = fmt.at + fmt.size + (fmt.size & 1);
#if WU_HAVE_SNDFILE
    const std::string original = wutest::MakeTempDir("wavinterop") + "/made.wav";
    wutest::WriteBytes(original, made.bytes);
    const std::string title = SndfileTitle(original);
#endif
    for (const auto& d : damages) {
      for (bool zeroed : {false, true}) {
        SCOPED_TRACE(made.name + ", " + d.what + (zeroed ? ", sizes 0" : ""));
        std::string file = made.bytes;
        Put(file, fmt.at + d.at, 0, d.bytes);
        if (zeroed) {
          Put(file, 4, 0, 4);
          Put(file, data.at - 4, 0, 4);
        }
        TempFile f(file);
        ASSERT_EQ(rifftest::RepairHeader(f.h(), false, file.size()), S_OK);
        const std::string once = f.Contents();
        if (fmt.size >= 18) {
          EXPECT_EQ(At16(once, fmt.at + 16), fmt.size - 18);
        }
        EXPECT_EQ(once.substr(after_fmt, data.at - 8 - after_fmt),
                  made.bytes.substr(after_fmt, data.at - 8 - after_fmt));
        EXPECT_EQ(once.substr(data.at - 8), made.bytes.substr(data.at - 8));
#if WU_HAVE_SNDFILE
        const AudioFacts facts = Sndfile(f.path());
        EXPECT_EQ(facts.frames * facts.channels * (At16(once, fmt.at + 14) / 8),
                  static_cast<long long>(data.size));
        EXPECT_EQ(SndfileTitle(f.path()), title);
#endif
        for (ULONGLONG limit : {ULONGLONG{once.size()}, ULONGLONG{4096}}) {
          SCOPED_TRACE("again, limit " + std::to_string(limit));
          EXPECT_EQ(rifftest::RepairHeader(f.h(), false, limit), S_OK);
          EXPECT_TRUE(f.Contents() == once);
        }
      }
    }
  }
}

// What the repair cannot prove damaged stays as it is. Files of the other
// forms of the family (libsndfile's 64-bit RF64, sox's big-endian RIFX) are
// refused by both repairs with the file as it was, sound or with their
// sizes zeroed. A format whose fields agree is the file's own at any rate
// (sox at 2,048,000 and 1,000 Hz, libsndfile's Wave64 at 2,048,000 Hz): a
// sound file stays byte for byte, one whose sizes were zeroed gets back
// only its sizes. So does a coded format in a 16-byte format chunk
// (libsndfile's NMS ADPCM): with its data size zeroed, its "fact" count
// cannot be made to agree (the format does not say how many samples a
// block holds), and the file is refused as it was, never made PCM; so is
// one whose format chunk's size was lost.
TEST(WavInterop, RepairLeavesWhatItCannotProveDamaged) {
  struct Peer {
    std::string name;
    std::string bytes;
    HRESULT sound;   // the status of both repairs on the sound file
    HRESULT zeroed;  // of its own layout's repair with the sizes zeroed
  };
  std::vector<Peer> peers;
  const std::string sox = FindTool("sox");
  if (!sox.empty()) {
    for (int rate : {2048000, 1000})
      peers.push_back({"sox " + std::to_string(rate) + " Hz",
                       SoxFile(sox, "rate.wav", rate, 2, "-b 16", "3000s"), S_OK, S_OK});
    peers.push_back({"sox RIFX", SoxFile(sox, "big.wav", 8000, 2, "-B -b 16", "3000s"),
                     RIFF_E_BAD_SIZE, RIFF_E_BAD_SIZE});
  }
#if WU_HAVE_SNDFILE
  const std::string folder = wutest::MakeTempDir("wavinterop");
  const struct {
    const char* name;
    int format;
    int rate;
    HRESULT sound, zeroed;
  } made[] = {
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 8000, RIFF_E_BAD_SIZE, RIFF_E_BAD_SIZE},
      {"fast.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2048000, S_OK, S_OK},
      {"nms16.wav", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_16, 8000, S_OK, WAV_E_FORMAT},
      {"nms24.wav", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_24, 8000, S_OK, WAV_E_FORMAT},
      {"nms32.wav", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32, 8000, S_OK, WAV_E_FORMAT},
  };
  for (const auto& m : made) {
    const std::string path = folder + "/" + m.name;
    ASSERT_TRUE(SndfileMake(path, m.format, 1, m.rate, 8160)) << m.name;
    peers.push_back({std::string("libsndfile ") + m.name, wutest::ReadBytes(path), m.sound,
                     m.zeroed});
  }
#endif
  if (peers.empty()) GTEST_SKIP() << "neither libsndfile nor sox is at hand";
  for (const Peer& p : peers) {
    SCOPED_TRACE(p.name);
    ASSERT_GT(p.bytes.size(), 100u);
    const bool w64 = p.bytes.compare(0, 4, "riff") == 0;
    const bool big = p.bytes.compare(0, 4, "RIFX") == 0;
    const bool rf64 = p.bytes.compare(0, 4, "RF64") == 0;
    // The sizes a recorder writes first: 0, and for the 64-bit form the
    // sizes of its "ds64" chunk as well.
    std::string zeroed = p.bytes;
    Put(zeroed, w64 ? 16 : 4, 0, w64 ? 8 : 4);
    if (rf64) zeroed.replace(20, 16, 16, '\0');
    if (!rf64) {
      const size_t data = big ? p.bytes.find("data", 12) + 8 : Locate(p.bytes, w64, "data").at;
      ASSERT_GT(data, 12u);
      Put(zeroed, data - (w64 ? 8 : 4), 0, w64 ? 8 : 4);
    }
    for (bool as_w64 : {w64, !w64}) {
      for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{p.bytes.size()}}) {
        SCOPED_TRACE(std::string(as_w64 ? "Wave64 repair" : "WAV repair") + ", limit " +
                     std::to_string(limit));
        TempFile f(p.bytes);
        EXPECT_EQ(rifftest::RepairHeader(f.h(), as_w64, limit),
                  as_w64 == w64 ? p.sound : RIFF_E_BAD_SIZE);
        EXPECT_TRUE(f.Contents() == p.bytes);
        if (as_w64 != w64) continue;
        TempFile g(zeroed);
        const HRESULT hr = rifftest::RepairHeader(g.h(), as_w64, limit);
        EXPECT_EQ(hr, p.zeroed);
        EXPECT_TRUE(g.Contents() == (SUCCEEDED(hr) ? p.bytes : zeroed));
      }
    }
    // A coded format whose chunk's size is lost stays coded: refused, never
    // made PCM.
    if (p.zeroed == WAV_E_FORMAT) {
      std::string unsized = p.bytes;
      Put(unsized, 16, 0, 4);
      TempFile h(unsized);
      EXPECT_EQ(rifftest::RepairHeader(h.h(), false, unsized.size()), WAV_E_FORMAT);
      EXPECT_TRUE(h.Contents() == unsized);
    }
  }
}

// A Wave64 file of sox whose header up to its data identifier is zeroed
// holds the bytes "data" where that identifier starts: the WAV repair
// refuses it as a file of the other layout, as it was.
TEST(WavInterop, WavRepairRefusesAWave64File) {
  const std::string sox = FindTool("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed";
  for (const char* options : {"-e u-law", "-b 16"}) {
    std::string file = SoxFile(sox, "made.w64", 8000, 1, options, "2400s");
    ASSERT_FALSE(file.empty());
    const size_t data = Locate(file, true, "data").at - 24;
    file.replace(0, data, data, '\0');
    for (ULONGLONG limit : {ULONGLONG{4096}, ULONGLONG{file.size()}}) {
      SCOPED_TRACE(std::string(options) + ", limit " + std::to_string(limit));
      TempFile f(file);
      EXPECT_EQ(rifftest::RepairHeader(f.h(), false, limit), RIFF_E_BAD_SIZE);
      EXPECT_TRUE(f.Contents() == file);
    }
  }
}

TEST(WavInterop, BextBothWays) {
  // The fixture written by libsndfile's tool loads here.
  {
    TempFile f(Fixture("bext.wav"), GENERIC_READ);
    _tagWUBWF_Chunk r;
    r.WuBWF_Clear();
    int loaded = 0;
    ASSERT_EQ(bwfriff_LoadInfo(f.h(), &r, &loaded), S_OK);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(std::u16string(r.szDescription), u"A test take");
    EXPECT_EQ(std::u16string(r.szOriginator), u"Fixture maker");
    EXPECT_EQ(std::u16string(r.szOriginatorReference), u"REF-0001");
    EXPECT_EQ(std::u16string(r.szOriginationDate), u"2024-05-07");
    EXPECT_EQ(std::u16string(r.szOriginationTime), u"12:34:56");
    EXPECT_EQ(r.dwSampleRate, 44100u);
    r.WuBWFChunk_FreeCodingHistory();
  }
#if WU_HAVE_SNDFILE
  // Ours is read whole by libsndfile.
  _tagWUBWF_Chunk r;
  r.WuBWF_Clear();
  char desc[256] = "Our description";
  char orig[32] = "Our originator";
  char ref[32] = "Our reference";
  r.WuBWF_SetDescriptionA(desc);
  r.WuBWF_SetOriginatorA(orig);
  r.WuBWF_SetOriginatorReferenceA(ref);
  r.WuBWF_SetOriginationDateA("2023-12-31");
  r.WuBWF_SetOriginationTimeA("23:59:58");
  r.WuBWF_SetTimeReference(0x1000000FFull);
  r.WuBWF_SetVersion(1);
  r.WuBWF_SetCodingHistoryA("A=PCM,F=44100,W=16,M=stereo");
  r.WuBWF_SetTextsValid(1);
  r.WuBWF_SetTimesValid(1);
  DWORD size = 0;
  r.WuBWF_BuildChunk(nullptr, &size);
  std::string chunk(size, '\0');
  ASSERT_EQ(r.WuBWF_BuildChunk(reinterpret_cast<BYTE*>(chunk.data()), &size), S_OK);
  r.WuBWFChunk_FreeCodingHistory();
  std::string path = CopyOf("stereo16.wav");
  HANDLE file = CreateFileW(wutest::U16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  ASSERT_EQ(bwfriff_UpdateStreamChunk(file, RiffId("bext"), chunk.data(), size, &written), S_OK);
  CloseHandle(file);
  SF_INFO info = {};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  SF_BROADCAST_INFO bext = {};
  ASSERT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  sf_close(sf);
  EXPECT_EQ(std::string(bext.description), "Our description");
  EXPECT_EQ(std::string(bext.originator), "Our originator");
  EXPECT_EQ(std::string(bext.originator_reference), "Our reference");
  EXPECT_EQ(std::string(bext.origination_date, 10), "2023-12-31");
  EXPECT_EQ(std::string(bext.origination_time, 8), "23:59:58");
  EXPECT_EQ(bext.time_reference_low, 0xFFu);
  EXPECT_EQ(bext.time_reference_high, 1u);
  EXPECT_EQ(std::string(bext.coding_history), "A=PCM,F=44100,W=16,M=stereo\r\n");
  EXPECT_EQ(info.frames, 441);
#else
  GTEST_SKIP() << "libsndfile was not found when the tests were built";
#endif
}

}  // namespace
