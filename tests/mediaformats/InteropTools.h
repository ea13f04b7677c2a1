// Tools of the interoperability tests: finding a program on PATH and
// running it, what soxi and libsndfile say of a file (rate, channels,
// frames), and files written by libsndfile.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#if WU_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace interop {

struct AudioFacts {
  long long rate = 0;
  long long channels = 0;
  long long frames = 0;
};

// The tool's full path on PATH, or empty.
inline std::string FindTool(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs a shell command to its end; true when it exits with 0.
inline bool RunCommand(const std::string& command) { return system(command.c_str()) == 0; }

// The first line that `command` prints, or empty.
inline std::string FirstLine(const std::string& command) {
  std::string line;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    if (fgets(buffer, sizeof buffer, pipe)) line = buffer;
    pclose(pipe);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// What soxi says of a file: rate (-r), channels (-c) and samples per
// channel (-s).
inline AudioFacts Soxi(const std::string& soxi, const std::string& path) {
  AudioFacts facts;
  facts.rate = atoll(FirstLine(soxi + " -r '" + path + "' 2>/dev/null").c_str());
  facts.channels = atoll(FirstLine(soxi + " -c '" + path + "' 2>/dev/null").c_str());
  facts.frames = atoll(FirstLine(soxi + " -s '" + path + "' 2>/dev/null").c_str());
  return facts;
}

#if WU_HAVE_SNDFILE
inline AudioFacts Sndfile(const std::string& path) {
  AudioFacts facts;
  SF_INFO info = {};
  if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) {
    facts = {info.samplerate, info.channels, static_cast<long long>(info.frames)};
    sf_close(file);
  }
  return facts;
}

// Writes `frames` frames of a ramp with libsndfile in `format` (major
// type | sub-type). A title set after the audio, as a tagger does, goes
// into a "LIST" chunk after the data; one set first (`title_first`), as a
// recorder does, into a "LIST" chunk before it.
inline bool SndfileMake(const std::string& path, int format, int channels, int rate, int frames,
                        const char* title = nullptr, bool title_first = false) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  bool ok = !title || !title_first || sf_set_string(file, SF_STR_TITLE, title) == 0;
  std::string samples(static_cast<size_t>(frames) * channels * sizeof(short), '\0');
  short* ramp = reinterpret_cast<short*>(samples.data());
  for (int i = 0; i < frames * channels; ++i) ramp[i] = static_cast<short>(i * 37);
  ok = ok && sf_write_short(file, ramp, static_cast<sf_count_t>(frames) * channels) ==
                 static_cast<sf_count_t>(frames) * channels;
  if (title && !title_first) ok = ok && sf_set_string(file, SF_STR_TITLE, title) == 0;
  sf_close(file);
  return ok;
}

// The title libsndfile reads from a file, or empty.
inline std::string SndfileTitle(const std::string& path) {
  std::string title;
  SF_INFO info = {};
  if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) {
    if (const char* text = sf_get_string(file, SF_STR_TITLE)) title = text;
    sf_close(file);
  }
  return title;
}
#endif

}  // namespace interop
