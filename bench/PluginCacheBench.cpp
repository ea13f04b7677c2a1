// Starts of a file-I/O manager on its plug-in cache, with 5, 10 and 20
// libraries of 20 classes each (100, 200 and 400 classes; copies of the
// test plug-in fio_test_many under names of their own):
//  - on a whole cache: every library is fresh in it and none is loaded;
//  - on an empty cache: every library is probed and the cache written.
// Beside them, the floor of a whole-cache start: reading the cache file
// the start reads and splitting it into lines. At the end, of the best run
// of each, each start against the one with half its classes (about 2 when
// the cost is in line with the size) and the whole-cache start against the
// floor.
// Run: build/bench/plugin_cache_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BestTimes.h"
#include "fileio/CWuFileIOManager.h"
#include "fileio/WuFioHostExports.h"
#include "fileio/WuFioPaths.h"
#include "platform/kernel/state.h"

namespace {

constexpr int kClassesPerLibrary = 20;  // fio_test_many's classes
const int kSizes[] = {100, 200, 400};

std::string g_root;  // the state root and the module folders

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The module folder of `classes` classes: a configuration file naming that
// many classes' worth of libraries, each a copy of fio_test_many.
std::string ModuleFolder(int classes) {
  const std::string folder = g_root + "/classes" + std::to_string(classes);
  if (std::filesystem::exists(folder)) return folder;
  std::filesystem::create_directories(folder);
  std::ofstream config(folder + "/bench.Fio2007-Config");
  config << "[FileIO Plug-Ins]\n";
  for (int i = 0; i < classes / kClassesPerLibrary; ++i) {
    const std::string name = "many" + std::to_string(100 + i);
    std::filesystem::copy_file(FIO_TEST_MANY, folder + "/" + name + ".so");
    config << name << "=" << name << ".so\n";
  }
  return folder;
}

// The cache file of the managers made from now on (set up by the first).
std::string CachePath() {
  WCHAR folder[260] = {}, name[260] = {};
  if (!WuFio_GetCacheProfile(folder, name)) return "";
  std::string path;
  for (const WCHAR* at : {static_cast<const WCHAR*>(folder), u"/", static_cast<const WCHAR*>(name)})
    for (; *at; ++at) path.push_back(static_cast<char>(*at));
  return path;
}

std::string Name(const char* kind, int classes) { return std::string(kind) + "/" + std::to_string(classes); }

// Keeps a run's wall time, in seconds, when it is the best of `name`.
void KeepBest(const std::string& name, std::chrono::steady_clock::time_point since) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  auto [it, added] = wubench::BestTimes().emplace(name, seconds);
  if (!added) it->second = std::min(it->second, seconds);
}

// One start: a manager made and released. False when it could not be made.
bool Start() {
  IWuFileIOMgrForApp* app = nullptr;
  if (FAILED(WUFileIO_CreateInstance(&app, 0)) || !app) return false;
  const bool all = app->GetReaderCount() > 0;
  app->Release();
  return all;
}

// Starts on the module folder of `classes` classes, the cache made whole
// (`whole`) or deleted before each.
void Starts(benchmark::State& state, int classes, bool whole) {
  WuFio_SetManagerModuleFolder(U16(ModuleFolder(classes)).c_str());
  WuFio_EnsureCachePaths(nullptr, 0, nullptr);
  const std::string cache = CachePath();
  std::filesystem::remove(cache);
  if (whole && !Start()) {
    state.SkipWithError("no manager");
    return;
  }
  for (auto _ : state) {
    if (!whole) {
      state.PauseTiming();
      std::filesystem::remove(cache);
      state.ResumeTiming();
    }
    const auto started = std::chrono::steady_clock::now();
    if (!Start()) {
      state.SkipWithError("no manager");
      return;
    }
    KeepBest(Name(whole ? "start/whole_cache" : "start/empty_cache", classes), started);
  }
  state.counters["classes"] = classes;
  state.counters["cache_bytes"] = static_cast<double>(std::filesystem::file_size(cache));
}

// The floor of a whole-cache start: the cache file read and split into
// lines.
void ReadCacheFile(benchmark::State& state, int classes) {
  WuFio_SetManagerModuleFolder(U16(ModuleFolder(classes)).c_str());
  WuFio_EnsureCachePaths(nullptr, 0, nullptr);
  const std::string cache = CachePath();
  std::filesystem::remove(cache);
  if (!Start()) {
    state.SkipWithError("no manager");
    return;
  }
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::ifstream in(cache, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    benchmark::DoNotOptimize(lines.data());
    KeepBest(Name("floor/read_cache_file", classes), started);
  }
}

}  // namespace

int main(int argc, char** argv) {
  WuFio_KeepHostExports();
  char root[] = "/tmp/wubench.XXXXXX";
  if (!mkdtemp(root)) return 2;
  g_root = root;
  setenv(platform::kStateRootVariable, root, 1);
  platform::ReloadStateRoot();

  for (int classes : kSizes) {
    benchmark::RegisterBenchmark(Name("start/whole_cache", classes).c_str(),
                                 [classes](benchmark::State& s) { Starts(s, classes, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("start/empty_cache", classes).c_str(),
                                 [classes](benchmark::State& s) { Starts(s, classes, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("floor/read_cache_file", classes).c_str(),
                                 [classes](benchmark::State& s) { ReadCacheFile(s, classes); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The best run of each, as ratios.
  auto best = [](const std::string& name) {
    auto it = wubench::BestTimes().find(name);
    return it == wubench::BestTimes().end() ? 0.0 : it->second;
  };
  std::printf("\nbest start against the best with half the classes (in line with the size: about 2):\n");
  for (const char* kind : {"start/whole_cache", "start/empty_cache"})
    for (int classes : {200, 400}) {
      const double now = best(Name(kind, classes)), half = best(Name(kind, classes / 2));
      if (now > 0 && half > 0) std::printf("  %-18s %3d / %3d classes: %.2fx\n", kind, classes, classes / 2, now / half);
    }
  std::printf("best whole-cache start against the best read of the cache file:\n");
  for (int classes : kSizes) {
    const double start = best(Name("start/whole_cache", classes));
    const double floor = best(Name("floor/read_cache_file", classes));
    if (start > 0 && floor > 0) std::printf("  %3d classes: %.1fx\n", classes, start / floor);
  }
  WuFio_SetManagerModuleFolder(nullptr);
  std::filesystem::remove_all(root);
  return 0;
}
