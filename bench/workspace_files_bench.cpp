// The check of a workspace's files against the disk that clients without watched-file events rely
// on, over trees of 200 and 2,000 .rs files in nested directories: with nothing changed (the cost
// every second of typing pays), and with one file edited between checks. Build in Release for
// figures and pin it: taskset -c 4,5.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_main.hpp"
#include "bridge/workspace_files.hpp"

namespace {

using namespace kovix;
namespace fs = std::filesystem;

// N files, twenty to a directory, below ROOT/src, with a manifest.
struct Tree {
  fs::path root;
  std::vector<fs::path> files;
  explicit Tree(int count) {
    root = fs::temp_directory_path() / ("kovix-bench-files-" + std::to_string(count));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\n";
    for (int i = 0; i < count; ++i) {
      const fs::path dir = root / "src" / ("m" + std::to_string(i / 20));
      fs::create_directories(dir);
      files.push_back(dir / ("f" + std::to_string(i) + ".rs"));
      std::ofstream(files.back()) << "pub fn f" << i << "() {}\n";
    }
    // Past the window in which the file tree cache does not trust a stamp (support/file_stamp.hpp),
    // as the files of a project are when someone types.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kUnsettledWindowNs) +
                                std::chrono::milliseconds(200));
  }
  ~Tree() { fs::remove_all(root); }
};

void BM_CheckUnchanged(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  bridge::WorkspaceFiles files;
  files.check({tree.root});
  for (auto _ : state) benchmark::DoNotOptimize(files.check({tree.root}));
}
BENCHMARK(BM_CheckUnchanged)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_CheckAfterOneEdit(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  bridge::WorkspaceFiles files;
  files.check({tree.root});
  int edit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(tree.files[tree.files.size() / 2]) << "pub fn edited" << ++edit << "() {}\n";
    state.ResumeTiming();
    auto changes = files.check({tree.root});
    if (changes.changed.size() != 1) state.SkipWithError("the edit was not seen");
    benchmark::DoNotOptimize(changes);
  }
}
BENCHMARK(BM_CheckAfterOneEdit)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

KOVIX_BENCHMARK_MAIN();
