// The ancestor walks that every didOpen runs (project, workspace and Cargo roots) on the deepest
// path a system call takes: about 2,000 folders. Their cost must grow with the path's length, not
// with its square.
//
// BM_ElementCompletionUnder30000Dirs: element-name completion, which lists the project's components,
// through the binary under a project root of 30,000 directories (300 components among them): the
// first (the cold walk; a hover on another open document sent right behind it shows what the walk
// holds up, goal: nothing), the p50 of the next ones (goal < 50 ms), of those asked right after an
// edit of the document, and of those asked in turn with a component of another directory. Build the binary
// without sanitizers for figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/generated_paths.hpp"
#include "component/project_config.hpp"
#include "lsp_server.hpp"
#include "registry_copies.hpp"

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

// A project root (kovix.toml) holding 300 areas of 100 directories, a component in every hundredth.
struct WideTree {
  static constexpr int kAreas = 300;
  static constexpr int kParts = 100;
  WideTree() {
    root = kovix::bench::scratch_dir("kovix-roots-bench-wide");
    fs::create_directories(root / "src/ui");
    std::ofstream(root / "kovix.toml") << "[kovix]\n";
    for (int a = 0; a < kAreas; ++a) {
      const fs::path area = root / "src" / ("area_" + std::to_string(a));
      for (int p = 0; p < kParts; ++p) fs::create_directories(area / ("part_" + std::to_string(p)));
      std::ofstream(area / "part_0" / ("Widget" + std::to_string(a) + ".rsx")) << "[view]\ntext \"w\"\n";
    }
  }
  ~WideTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string uri(const std::string& relative) const { return "file://" + (root / relative).string(); }
  fs::path root;
};

void BM_ElementCompletionUnder30000Dirs(benchmark::State& state) {
  using namespace kovix::bench;
  WideTree tree;
  const std::string card = "[view]\ncol\n    text \"a\"\n    te";
  const std::string other = "[style]\n@card\n    pad: 4\n[view]\ncol @card\n";
  const json at_element = at(tree.uri("src/ui/card.rsx"), 3, 6);
  const json on_other = at_text(tree.uri("src/ui/other.rsx"), other, "col @card", 1);
  for (auto _ : state) {
    Server server;
    server.send(did_open(tree.uri("src/ui/card.rsx"), card));
    server.receive_publish();
    server.send(did_open(tree.uri("src/ui/other.rsx"), other));
    server.receive_publish();
    server.call("textDocument/hover", on_other);
    // The first completion and, right behind it, a request about the other document.
    const auto start = Clock::now();
    server.send(
        {{"jsonrpc", "2.0"}, {"id", 9001}, {"method", "textDocument/completion"}, {"params", at_element}});
    server.send({{"jsonrpc", "2.0"}, {"id", 9002}, {"method", "textDocument/hover"}, {"params", on_other}});
    std::size_t items = 0;
    for (int answered = 0; answered < 2;) {
      const std::string body = server.receive_body();
      if (body.starts_with("{\"id\":9001,")) {
        state.counters["cold_ms"] = elapsed_ms(start);
        const json result = json::parse(body)["result"];
        items = result.is_array() ? result.size() : 0;
        ++answered;
      } else if (body.starts_with("{\"id\":9002,")) {
        state.counters["other_document_hover_ms"] = elapsed_ms(start);
        ++answered;
      }
    }
    std::vector<double> warm;
    for (int i = 0; i < 20; ++i) {
      const auto t = Clock::now();
      server.call("textDocument/completion", at_element);
      warm.push_back(elapsed_ms(t));
    }
    state.counters["warm_p50_ms"] = percentile(warm, 0.5);
    // As after a keystroke: the document changed, then the completion.
    std::vector<double> after_edit;
    for (int i = 0; i < 10; ++i) {
      server.send(did_change(tree.uri("src/ui/card.rsx"), i + 2,
                             card + std::string(static_cast<std::size_t>(i % 2), 'x')));
      server.receive_publish();
      const auto t = Clock::now();
      server.call("textDocument/completion", at_element);
      after_edit.push_back(elapsed_ms(t));
    }
    state.counters["after_edit_p50_ms"] = percentile(after_edit, 0.5);
    // In turn with a component of another directory of the project.
    const std::string deep_uri = tree.uri("src/area_5/part_3/Deep.rsx");
    server.send(did_open(deep_uri, card));
    server.receive_publish();
    std::vector<double> alternating;
    for (int i = 0; i < 10; ++i) {
      const auto t = Clock::now();
      server.call("textDocument/completion", i % 2 == 0 ? at(deep_uri, 3, 6) : at_element);
      alternating.push_back(elapsed_ms(t));
    }
    state.counters["alternating_p50_ms"] = percentile(alternating, 0.5);
    state.counters["items"] = static_cast<double>(items);
  }
}
BENCHMARK(BM_ElementCompletionUnder30000Dirs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
