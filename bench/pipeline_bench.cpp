// The change pipeline through the server binary over pipes, as an editor drives it: the time from
// sending a didChange of a 2,000-line component to reading its first publishDiagnostics (p50 and
// p99 over 1,000 changes), the time to the engine's publication that follows it, and the server's
// resident memory after opening 100 such components.
// The component lives in a project with kovix.toml, a theme struct and a locale catalogue, so
// every change also reads the project settings. Build the binary without sanitizers for figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp_server.hpp"
#include "pipeline_component.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

constexpr int kTargetLines = kPipelineComponentLines;

std::string component_text(int marker) { return pipeline_component_text(marker); }

// A project directory that is removed when the object goes away.
struct TempProject {
  fs::path root;
  TempProject() {
    root = fs::temp_directory_path() / ("kovix-pipeline-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    fs::create_directories(root / "locales");
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n";
    std::ofstream(root / "kovix.toml") << "[kovix]\ntheme = \"Theme\"\n";
    std::ofstream(root / "src/theme.rs") << "pub struct Theme {\n    pub primary: Color,\n}\n";
    std::ofstream(root / "src/lib.rs") << "pub mod theme;\n";
    std::ofstream(root / "locales/en.toml") << "[home]\ntitle = \"Home\"\n";
  }
  ~TempProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string uri(const std::string& name) const { return "file://" + (root / "src" / name).string(); }
};

// A server with the component open and the two texts its changes alternate between, made before
// timing so that only the server's work is measured.
struct OpenComponent {
  TempProject project;
  Server server;
  std::string uri = project.uri("app.rsx");
  std::vector<std::string> texts{component_text(1), component_text(2)};
  int version = 1;

  OpenComponent() {
    server.send(did_open(uri, component_text(0)));
    server.receive_publish();
  }
  json next_change() {
    ++version;
    return did_change(uri, version, texts[static_cast<std::size_t>(version % 2)]);
  }
};

void BM_DidChangeToPublishDiagnostics(benchmark::State& state) {
  OpenComponent open;
  std::vector<double> samples;
  for (auto _ : state) {
    json message = open.next_change();
    auto start = Clock::now();
    open.server.send(message);
    std::string published = open.server.receive_publish();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::DoNotOptimize(published);
  }
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["p99_ms"] = percentile(samples, 0.99);
  state.counters["lines"] = kTargetLines;
}
BENCHMARK(BM_DidChangeToPublishDiagnostics)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The same changes, each followed by the engine's publication of its diagnostics: the time from
// the didChange to the first publication (the markup's findings) and to the engine's, once the
// engine has read the standard library.
void BM_DidChangeToEnginePublish(benchmark::State& state) {
  OpenComponent open;
  Server& server = open.server;
  // Until the engine has loaded and knows the module, a change gets no second publication; the
  // changes are timed once the standard library read behind the workspace is taken in, which the
  // engine logs at the first change after it.
  bool engine = false;
  const auto warm_up = Clock::now();
  while (elapsed_ms(warm_up) < 60'000 && !(engine && server.logged("library crates read behind"))) {
    server.send(open.next_change());
    server.receive_publish();
    engine = server.receive_publish_within(1000).has_value();
  }
  if (!engine) {
    state.SkipWithError("the engine never published");
    return;
  }
  state.counters["warm_up_ms"] = elapsed_ms(warm_up);
  std::vector<double> first;
  std::vector<double> second;
  for (auto _ : state) {
    json message = open.next_change();
    auto start = Clock::now();
    server.send(message);
    server.receive_publish();
    first.push_back(elapsed_ms(start));
    if (!server.receive_publish_within(5000)) {
      state.SkipWithError("a change got no engine publication");
      return;
    }
    second.push_back(elapsed_ms(start));
  }
  state.counters["first_p50_ms"] = percentile(first, 0.50);
  state.counters["first_p99_ms"] = percentile(first, 0.99);
  state.counters["engine_p50_ms"] = percentile(second, 0.50);
  state.counters["engine_p99_ms"] = percentile(second, 0.99);
}
BENCHMARK(BM_DidChangeToEnginePublish)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfterOpening100Components(benchmark::State& state) {
  TempProject project;
  for (auto _ : state) {
    Server server;
    for (int i = 0; i < 100; ++i) {
      server.send(did_open(project.uri("component_" + std::to_string(i) + ".rsx"), component_text(i)));
      server.receive_publish();
    }
    state.counters["rss_mib"] = server.resident_mib();
  }
}
BENCHMARK(BM_ResidentMemoryAfterOpening100Components)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
