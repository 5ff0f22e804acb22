// The server's resident memory through the binary, as an editor drives it inside a Cargo project:
// after opening 200 components and after 10,000 edits spread over them (the goal: within 1.5x the
// figure after opening plus the 64 MiB the allocator keeps for reuse), and what one 2,000-line
// component costs once it is open and the engine holds its module (the goal: under 1 MiB). Each
// edit waits for its first publish, as an editor that types; the figures are read once the server
// has finished the work the edits started. Build the binary without sanitizers for figures.
// BM_BytesOfOneLargeComponent counts, in this process, the heap bytes that each structure kept for
// that component holds: resident memory also holds what the allocator keeps free for reuse.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/generate.hpp"
#include "lsp_server.hpp"
#include "rust_engine/ide/analysis.hpp"
#include "rust_engine/syntax/syntax.hpp"
#include "server/documents.hpp"
#include "server/project_index.hpp"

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
// diagnostics): a request is answered, then resident memory has stopped moving (by less than
// `tolerance` MiB) for `quiet_rounds` tenths of a second.
double settled_resident_mib(Server& server, int quiet_rounds = 5, double tolerance = 0.25) {
  server.call("shutdown", nullptr);
  double last = server.resident_mib();
  for (int quiet = 0, rounds = 0; quiet < quiet_rounds && rounds < 300; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double now = server.resident_mib();
    quiet = now - last < tolerance && last - now < tolerance ? quiet + 1 : 0;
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

// Reads messages until the publish of the change just sent and the engine's "workspace ready" (of
// the load that change started) have both come.
void wait_for_publish_and_ready(Server& server) {
  bool published = false;
  bool ready = false;
  while (!published || !ready) {
    const std::string body = server.receive_body();
    published = published || body.find(R"("method":"textDocument/publishDiagnostics")") != std::string::npos;
    ready = ready || body.find("workspace ready") != std::string::npos;
  }
}

// Resident memory once it has not moved for a second: the engine reads the standard library
// behind its "ready" for about a second more.
double quiet_resident_mib(Server& server) { return settled_resident_mib(server, 10, 0.1); }

// Opens a component and waits until the engine holds its module: a module the engine does not
// know yet queues a reload, which the next change (of `poked`, its text unchanged) starts once
// the reload is due.
double open_into_engine(Server& server, const std::string& uri, const std::string& text,
                        const std::string& poked, const std::string& poked_text, int& version) {
  server.send(did_open(uri, text));
  server.receive_publish();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  server.send(did_change(poked, ++version, poked_text));
  wait_for_publish_and_ready(server);
  return quiet_resident_mib(server);
}

void BM_ResidentMemoryOfOneLargeComponent(benchmark::State& state) {
  TempProject project("large");
  for (auto _ : state) {
    Server server;
    // A small component first, so that what every server pays once (the engine with the standard
    // library, the caches) is paid before the figure is taken; then a second one brought into the
    // engine as the large one will be, so that both figures are taken after a reload.
    const std::string small = component_text(20, 0);
    server.send(did_open(project.uri("small.rsx"), small));
    wait_for_publish_and_ready(server);
    quiet_resident_mib(server);
    int version = 1;
    const double before = open_into_engine(server, project.uri("tiny.rsx"), component_text(20, 1),
                                           project.uri("small.rsx"), small, version);
    const double after = open_into_engine(server, project.uri("large.rsx"), component_text(2000, 0),
                                          project.uri("small.rsx"), small, version);
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = after;
    state.counters["component_mib"] = after - before;
  }
}
BENCHMARK(BM_ResidentMemoryOfOneLargeComponent)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap bytes in use in this process; -1 where the C library cannot tell.
double heap_in_use() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
#else
  return -1;
#endif
}

constexpr double kMiB = 1024.0 * 1024.0;

// What one 2,000-line component costs, structure by structure, as the server keeps it: the
// document (its text and parse), its entry in the project's component index, the generated module with its
// line map and spans (held while the engine's diagnostics are computed, then dropped), and the engine's side
// of the module (its text, line index, item tree and syntax tree, with what the diagnostics left cached);
// then the engine's side once the module's tree has gone unused for a while and is let go (after 30 s in the
// server, here after 0.2 s), and what the component then costs in all (`idle_total_mib`).
void BM_BytesOfOneLargeComponent(benchmark::State& state) {
  TempProject project("bytes");
  const std::string text = component_text(2000, 0);
  const fs::path path = project.root / "src" / "large.rsx";
  for (auto _ : state) {
    double at = heap_in_use();
    auto step = [&at](const char* counter, benchmark::State& s) {
      const double now = heap_in_use();
      s.counters[counter] = (now - at) / kMiB;
      at = now;
    };
    kovix::server::Documents documents;
    kovix::server::update_document(documents, "file://" + path.string(), text);
    step("document_mib", state);
    auto index = kovix::server::index_component_file(path, text);
    step("project_index_mib", state);
    auto generated = kovix::bridge::generate_component(
        path, documents.get_component("file://" + path.string())->component, std::nullopt);
    step("generated_mib", state);
    {
      // The second parse: the first also sets up this thread's parser.
      kovix::rust_engine::SyntaxTree::parse(generated->text);
      const double before = heap_in_use();
      const kovix::rust_engine::SyntaxTree tree = kovix::rust_engine::SyntaxTree::parse(generated->text);
      state.counters["module_tree_mib"] = (heap_in_use() - before) / kMiB;
    }
    at = heap_in_use();
    const double engine_start = at;
    constexpr std::chrono::milliseconds kIdle{200};
    kovix::rust_engine::AnalysisHost host(nullptr, kovix::rust_engine::kTreeCacheBudget, kIdle);
    const auto file = host.set_file_text(generated->path, generated->text);
    {
      auto diagnostics = host.snapshot().diagnostics(*file);
      benchmark::DoNotOptimize(diagnostics);
    }
    step("engine_mib", state);
    std::this_thread::sleep_for(3 * kIdle);
    state.counters["engine_idle_mib"] = (heap_in_use() - engine_start) / kMiB;
    state.counters["idle_total_mib"] = state.counters["document_mib"] + state.counters["project_index_mib"] +
                                       state.counters["engine_idle_mib"];
    state.counters["component_kib"] = static_cast<double>(text.size()) / 1024.0;
    state.counters["module_kib"] = static_cast<double>(generated->text.size()) / 1024.0;
  }
}
BENCHMARK(BM_BytesOfOneLargeComponent)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
