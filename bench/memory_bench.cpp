// The server's resident memory through the binary, as an editor drives it inside a Cargo project:
// after opening 200 components and after 10,000 edits spread over them (the goal: within 1.5x the
// figure after opening plus the 64 MiB the allocator keeps for reuse), and what one 2,000-line
// component costs once it is open and the engine holds its module (the goal: under 1 MiB). Each
// edit waits for its first publish, as an editor that types; the figures are read once the server
// has finished the work the edits started. Build the binary without sanitizers for figures.
// BM_BytesOfOneLargeComponent counts, in this process, the heap bytes that each structure kept for
// that component holds: resident memory also holds what the allocator keeps free for reuse.
//
// A long day: BM_ResidentMemoryOverADay opens 200 components in a Cargo project that holds copies of
// the registry's crates (rust_engine_bench's real project, some 5 MiB), waits for the engine, then
// makes 10,000 edits (KOVIX_MEMORY_EDITS) and reads the settled resident after each thousand, and
// once more after a minute idle (goals: at most +32 MiB from the first thousand to the last, and
// back within 10% of the figure after opening). BM_ResidentMemoryUnderChurn keeps changing the
// project's .rs files (its own crate's and the copies'), rewriting, adding and deleting component
// files on disk and editing open components for five minutes (KOVIX_CHURN_SECONDS), each change
// told by a watched-file event as an editor sends it, and reads the resident every thirty seconds
// (goal: it levels off).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/generate.hpp"
#include "lsp_server.hpp"
#include "registry_copies.hpp"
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

// A Cargo project for the long runs: its own crate (lib.rs and `modules` small modules), copies of
// the registry's crates below it, and the components in src/ui; every path absolute, with no link.
struct DayProject {
  fs::path root;
  int modules = 0;
  explicit DayProject(const std::string& name, int module_count) : modules(module_count) {
    root = scratch_dir("kovix-memory-bench-" + name);
    fs::remove_all(root);
    fs::create_directories(root / "src/ui");
    std::ofstream(root / "Cargo.toml")
        << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
    std::ofstream(root / "kovix.toml") << "[kovix]\n";
    std::string lib = "pub mod ui {}\n";
    for (int m = 0; m < modules; ++m) {
      lib += "pub mod module_" + std::to_string(m) + ";\n";
      write_module(m, 0);
    }
    std::ofstream(root / "src/lib.rs") << lib;
    copy_crates(registry_crates(), root / "copies", std::uintmax_t{5} << 20, 1);
  }
  ~DayProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  DayProject(const DayProject&) = delete;
  DayProject& operator=(const DayProject&) = delete;
  // Module `m` of the project's own crate, its items named after `revision` (a change of its item tree).
  fs::path write_module(int m, int revision) const {
    const fs::path path = root / "src" / ("module_" + std::to_string(m) + ".rs");
    std::string text = "pub struct Record" + std::to_string(m) + " {\n    pub id: u64,\n}\n";
    for (int f = 0; f < 20; ++f) {
      text += "pub fn work_" + std::to_string(revision) + "_" + std::to_string(f) + "(r: &Record" +
              std::to_string(m) + ") -> u64 {\n    r.id + " + std::to_string(f) + "\n}\n";
    }
    std::ofstream(path) << text;
    return path;
  }
  std::string uri(const std::string& name) const { return "file://" + (root / "src/ui" / name).string(); }
};

// Reads messages until the engine's "workspace ready"; false after two minutes without it.
bool wait_until_ready(Server& server) {
  return server.logged("workspace ready") || server.wait_for_log("workspace ready", 120'000);
}

// Opens `count` components named STEM_N.rsx and waits for the engine's load; their URIs.
std::vector<std::string> open_components(Server& server, const DayProject& project, const std::string& stem,
                                         int count, benchmark::State& state) {
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    uris.push_back(project.uri(stem + "_" + std::to_string(i) + ".rsx"));
    server.send(did_open(uris.back(), component_text(100, 0)));
    server.receive_publish();
  }
  if (!wait_until_ready(server)) state.SkipWithError("the workspace did not load");
  return uris;
}

int env_or(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void BM_ResidentMemoryOverADay(benchmark::State& state) {
  constexpr int kComponents = 200;
  const int edits = env_or("KOVIX_MEMORY_EDITS", 10'000);
  DayProject project("day", 10);
  for (auto _ : state) {
    Server server;
    const std::vector<std::string> uris = open_components(server, project, "component", kComponents, state);
    const double opened = settled_resident_mib(server, 10, 0.1);
    state.counters["rss_opened_mib"] = opened;
    double first_thousand = opened, last = opened;
    for (int edit = 1; edit <= edits; ++edit) {
      const std::size_t which = static_cast<std::size_t>(edit) % uris.size();
      server.send(did_change(uris[which], edit + 1, component_text(100, edit)));
      server.receive_publish();
      if (edit % 1000 == 0 || edit == edits) {
        last = settled_resident_mib(server);
        if (edit == std::min(1000, edits)) first_thousand = last;
        char name[32];
        std::snprintf(name, sizeof name, "rss_edit_%05d_mib", edit);
        state.counters[name] = last;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    const double idle = settled_resident_mib(server);
    state.counters["rss_idle_minute_mib"] = idle;
    state.counters["growth_after_1k_mib"] = last - first_thousand;
    state.counters["growth_within_goal"] = last - first_thousand <= 32 ? 1 : 0;
    state.counters["idle_within_10pct"] = idle <= 1.1 * opened ? 1 : 0;
  }
}
BENCHMARK(BM_ResidentMemoryOverADay)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ResidentMemoryUnderChurn(benchmark::State& state) {
  constexpr int kOpen = 50;
  constexpr int kModules = 20;
  const int seconds = env_or("KOVIX_CHURN_SECONDS", 300);
  DayProject project("churn", kModules);
  // The copies' files that a churn step rewrites in turn, each with a function added at its end.
  std::vector<fs::path> copied;
  for (const auto& e : fs::recursive_directory_iterator(project.root / "copies")) {
    if (e.is_regular_file() && e.path().extension() == ".rs" && e.file_size() < 50'000)
      copied.push_back(e.path());
  }
  std::sort(copied.begin(), copied.end());
  std::vector<std::string> originals;
  for (const fs::path& path : copied) {
    std::ifstream in(path);
    originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto file_uri = [](const fs::path& path) { return "file://" + path.string(); };
  for (auto _ : state) {
    Server server;
    const std::vector<std::string> uris = open_components(server, project, "open", kOpen, state);
    state.counters["rss_opened_mib"] = settled_resident_mib(server, 10, 0.1);
    const auto start = Clock::now();
    auto next_reading = start + std::chrono::seconds(30);
    int reading = 0;
    for (int step = 1; Clock::now() - start < std::chrono::seconds(seconds); ++step) {
      switch (step % 4) {
        case 0: {  // a module of the project's own crate
          const fs::path path = project.write_module(step % kModules, step);
          server.send(did_change_watched(file_uri(path), 2));
          break;
        }
        case 1: {  // a file of a copied crate
          if (copied.empty()) break;
          const std::size_t which = static_cast<std::size_t>(step / 4) % copied.size();
          std::ofstream(copied[which]) << originals[which] << "\npub fn churn_" << step << "() {}\n";
          server.send(did_change_watched(file_uri(copied[which]), 2));
          break;
        }
        case 2: {  // a component file on disk: written, rewritten, deleted in turn
          const fs::path path = project.root / "src/ui" / ("disk_" + std::to_string(step / 4 % 30) + ".rsx");
          const bool existed = fs::exists(path);
          if (existed && step / 120 % 2 == 1) {
            fs::remove(path);
            server.send(did_change_watched(file_uri(path), 3));
          } else {
            std::ofstream(path) << component_text(60, step);
            server.send(did_change_watched(file_uri(path), existed ? 2 : 1));
          }
          break;
        }
        default: {  // an open component
          server.send(did_change(uris[static_cast<std::size_t>(step / 4) % uris.size()], step + 1,
                                 component_text(100, step)));
          server.receive_publish();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (Clock::now() >= next_reading) {
        reading += 30;
        char name[32];
        std::snprintf(name, sizeof name, "rss_churn_%03ds_mib", reading);
        state.counters[name] = server.resident_mib();
        next_reading += std::chrono::seconds(30);
      }
    }
    state.counters["rss_end_settled_mib"] = settled_resident_mib(server);
  }
}
BENCHMARK(BM_ResidentMemoryUnderChurn)->Iterations(1)->Unit(benchmark::kSecond);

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
