// The server's resident memory through the binary, as an editor drives it inside a Cargo project:
// after opening 200 components and after 10,000 edits spread over them (the goal: within 1.5x the
// figure after opening plus the 64 MiB the allocator keeps for reuse), and what one 2,000-line
// component costs once it is open (the goal: under 1 MiB). Each edit waits for its first publish,
// as an editor that types; the figures are read once the server has finished the work the edits
// started. Build the binary without sanitizers for figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lsp_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

// A component of about `lines` lines with [logic], [style] and a [view] of repeated blocks;
// `marker` goes into a text literal so that every edit has a new text.
std::string component_text(int lines, int marker) {
  std::string text = "[logic]\nlet count = signal(0);\nlet items = signal(vec![1, 2, 3]);\n";
  text += "[style]\naccent: #12ab3f\n@card\n    pad: 4\n    color: accent\n";
  text += "[view]\ncol @card gap:4\n    text \"edit " + std::to_string(marker) + "\"\n";
  const std::string block =
      "    row @card pad:8\n"
      "        text \"Count: {$count}\" color:#abc\n"
      "    if $count > 10\n"
      "        text \"big\" color:accent\n"
      "    for item in $items key *item\n"
      "        box fill:accent\n";
  int count = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  while (count < lines) {
    text += block;
    count += 6;
  }
  return text;
}

struct TempProject {
  fs::path root;
  explicit TempProject(const std::string& name) {
    root = fs::temp_directory_path() / ("kovix-memory-bench-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n";
    std::ofstream(root / "kovix.toml") << "[kovix]\n";
    std::ofstream(root / "src/lib.rs") << "pub mod ui {}\n";
  }
  ~TempProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string uri(const std::string& name) const { return "file://" + (root / "src" / name).string(); }
};

// Waits until the server has finished what the changes started (generation, the engine's
// diagnostics): a request is answered, then resident memory has stopped moving for a while.
double settled_resident_mib(Server& server) {
  server.call("shutdown", nullptr);
  double last = server.resident_mib();
  for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 200; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double now = server.resident_mib();
    quiet = now - last < 0.25 && last - now < 0.25 ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

void BM_ResidentMemoryAfterOpeningAndEditing(benchmark::State& state) {
  constexpr int kComponents = 200;
  constexpr int kEdits = 10'000;
  TempProject project("edits");
  for (auto _ : state) {
    Server server;
    std::vector<std::string> uris;
    for (int i = 0; i < kComponents; ++i) {
      uris.push_back(project.uri("component_" + std::to_string(i) + ".rsx"));
      server.send(did_open(uris.back(), component_text(100, 0)));
      server.receive_publish();
    }
    const double opened = settled_resident_mib(server);
    for (int edit = 1; edit <= kEdits; ++edit) {
      const std::size_t which = static_cast<std::size_t>(edit) % uris.size();
      server.send(did_change(uris[which], edit + 1, component_text(100, edit)));
      server.receive_publish();
    }
    const double edited = settled_resident_mib(server);
    state.counters["rss_opened_mib"] = opened;
    state.counters["rss_edited_mib"] = edited;
    state.counters["edited_within_goal"] = edited <= 1.5 * opened + 64 ? 1 : 0;
  }
}
BENCHMARK(BM_ResidentMemoryAfterOpeningAndEditing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryOfOneLargeComponent(benchmark::State& state) {
  TempProject project("large");
  for (auto _ : state) {
    Server server;
    // A small component first, so that what every server pays once (the engine, the caches) is
    // paid before the figure is taken.
    server.send(did_open(project.uri("small.rsx"), component_text(20, 0)));
    server.receive_publish();
    const double before = settled_resident_mib(server);
    server.send(did_open(project.uri("large.rsx"), component_text(2000, 0)));
    server.receive_publish();
    const double after = settled_resident_mib(server);
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = after;
    state.counters["component_mib"] = after - before;
  }
}
BENCHMARK(BM_ResidentMemoryOfOneLargeComponent)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
