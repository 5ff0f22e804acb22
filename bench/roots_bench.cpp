// The ancestor walks that every didOpen runs (project, workspace and Cargo roots) on the deepest
// path a system call takes: about 2,000 folders. Their cost must grow with the path's length, not
// with its square.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/generated_paths.hpp"
#include "component/project_config.hpp"

namespace {

namespace fs = std::filesystem;

struct DeepTree {
  DeepTree() {
    root = fs::temp_directory_path() / ("kovix-roots-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "kovix.toml") << "[kovix]\n";
    std::ofstream(root / "Cargo.toml") << "[workspace]\n";
    std::string text = root.native();
    while (text.size() + 2 + 9 < PATH_MAX) text += "/d";
    deep = text + "/Card.rsx";
  }
  ~DeepTree() { fs::remove_all(root); }
  fs::path root;
  fs::path deep;  // does not exist below the root
};

template <typename Find>
void run(benchmark::State& state, Find find) {
  DeepTree tree;
  for (auto _ : state) {
    auto found = find(tree.deep);
    if (found != tree.root) state.SkipWithError("the root was not found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["path_bytes"] = static_cast<double>(tree.deep.native().size());
}

void BM_FindKovixRoot(benchmark::State& state) { run(state, kovix::component::find_kovix_root); }
void BM_FindWorkspaceRoot(benchmark::State& state) { run(state, kovix::component::find_workspace_root); }
void BM_FindCargoRoot(benchmark::State& state) { run(state, kovix::bridge::find_cargo_root); }
BENCHMARK(BM_FindKovixRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWorkspaceRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCargoRoot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
