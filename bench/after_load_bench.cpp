// What the server does once its workspace is loaded, through the binary over pipes, on a Cargo
// project holding copies of the registry's crates (rust_engine_bench's real project) with the
// standard library:
// - the first engine diagnostics of a component opened after the library was read behind the load
//   (goal < 100 ms from its didOpen to the publication that holds the engine's findings), beside
//   the same for a component opened while the library is still read;
// - the workspace loads that one edit of Cargo.toml starts (goal: one), typing in a component
//   meanwhile: with the editor telling the server of Cargo.toml and of every later change of
//   Cargo.lock, as editors with file watchers do, and with no such events (the server's own check
//   of the disk finds the changes).
// With --growth, the first answers as an editor meets them, at 4, 10, 17 and 34 MiB of copies (or
// the sizes listed), each size in two servers of its own: the load's CPU time (cargo's and rustc's
// included) over its wall time from the didOpen to "workspace ready" (goal >= 1.7 on two cores)
// and its time per MiB; a completion inside [logic] asked right after ready, while the library is
// read (goal < 100 ms, marked incomplete); the first definition inside [logic] a second after
// ready and ten seconds after (once the library's fill has ended: goal < 50 ms), each against its
// repeats; the server's peak resident against its resident once idle (goal <= 1.3x).
// Build the binary without sanitizers for figures and pin it: taskset -c 0,1 after_load_bench.
//
//   after_load_bench [MiB] [ROUNDS]   (default 10 MiB of copies, 3 rounds of each)
//   after_load_bench --growth [MiB,MiB,...]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lsp_server.hpp"
#include "registry_copies.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

constexpr const char* kReady = "workspace ready";
constexpr const char* kLibraryRead = "library crates read behind the workspace";
constexpr const char* kLoading = "loading workspace at";

std::string component_text(int marker) {
  return "[logic]\nlet count = signal(0);\nlet names = vec![String::new()];\n[view]\ncol gap:4\n"
         "    text \"edit " +
         std::to_string(marker) + "\"\n    text \"{$count}\"\n";
}

struct Project {
  fs::path root;
  explicit Project(double mib) {
    root = scratch_dir("kovix-after-load-bench");
    fs::remove_all(root);
    fs::create_directories(root / "src/ui");
    std::ofstream(root / "Cargo.toml") << manifest("");
    std::ofstream(root / "kovix.toml") << "[kovix]\n";
    std::ofstream(root / "src/lib.rs") << "pub mod ui {}\npub fn size(v: &[u8]) -> usize {\n    v.len()\n}\n";
    copied_mib = static_cast<double>(copy_crates(registry_crates(), root / "copies",
                                                 static_cast<std::uintmax_t>(mib * 1048576), 8)) /
                 1048576.0;
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;
  static std::string manifest(const std::string& dependencies) {
    return "[package]\nname = \"bench\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[dependencies]\n" +
           dependencies;
  }
  std::string uri(const std::string& relative) const { return "file://" + (root / relative).string(); }
  double copied_mib = 0;
};

// The modification time of a file in nanoseconds, or 0 when it is not there.
long long mtime_ns(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Starts a server with `first.rsx` open and waits for its workspace to be ready.
bool open_and_load(Server& server, const Project& project) {
  server.send(did_open(project.uri("src/ui/first.rsx"), component_text(0)));
  return server.wait_for_log(kReady, 180'000);
}

// Edits `first.rsx` every half second until the engine has taken in the library read behind the
// load, which it does at its next change or question after the reading ends.
bool wait_for_library(Server& server, const Project& project) {
  const auto until = Clock::now() + std::chrono::minutes(2);
  for (int version = 2; !server.logged(kLibraryRead); ++version) {
    if (Clock::now() > until) return false;
    server.send(did_change(project.uri("src/ui/first.rsx"), version, component_text(version)));
    const auto next = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < next) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      server.receive_publish_within(static_cast<int>(std::max<long long>(left, 1)));
    }
  }
  return true;
}

// From the didOpen of a new component to the publication after its first one: the one that holds
// the engine's findings. Negative when it does not come within 30 s.
double first_engine_publication_ms(Server& server, const Project& project, const std::string& name) {
  const std::string uri = project.uri("src/ui/" + name);
  const std::string quoted = "\"" + uri + "\"";
  const auto start = Clock::now();
  server.send(did_open(uri, component_text(1)));
  for (int publications = 0; publications < 2;) {
    const std::optional<std::string> body = server.receive_publish_within(30'000);
    if (!body) return -1;
    if (body->find(quoted) != std::string::npos) ++publications;
  }
  return elapsed_ms(start);
}

// The loads one Cargo.toml edit starts within `seconds`, while a component is edited every 300 ms:
// the edit adds a dependency, or with `back` removes it again. With `tell`, the editor sends the
// watched-file events of Cargo.toml and of each later change of Cargo.lock; without, the server's
// own check of the disk finds them.
std::size_t loads_after_manifest_edit(Server& server, const Project& project, int seconds, bool back,
                                      bool tell) {
  const std::size_t before = server.count_logged(kLoading);
  const fs::path lock = project.root / "Cargo.lock";
  long long lock_seen = mtime_ns(lock);
  // A path dependency on one of the copies: cargo's resolve, and so Cargo.lock, changes with it.
  fs::path dependency;
  for (const auto& e : fs::directory_iterator(project.root / "copies")) {
    if (e.path().filename().string().starts_with("either-")) dependency = e.path();
  }
  const std::string dependency_line =
      "either = { path = \"" + fs::relative(dependency, project.root).string() + "\" }\n";
  std::ofstream(project.root / "Cargo.toml") << Project::manifest(back ? "" : dependency_line);
  if (tell) server.send(did_change_watched(project.uri("Cargo.toml"), 2));
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (int version = back ? 1000 : 100; Clock::now() < until; ++version) {
    if (const long long now = mtime_ns(lock); now != lock_seen) {
      lock_seen = now;
      if (tell) server.send(did_change_watched(project.uri("Cargo.lock"), 2));
    }
    server.send(did_change(project.uri("src/ui/first.rsx"), version, component_text(version)));
    server.receive_publish_within(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Whatever came meanwhile, log lines included.
  while (server.receive_publish_within(200)) {
  }
  return server.count_logged(kLoading) - before;
}

// The component the growth figures ask about: a Vec in [logic], a completion after `v.`, a
// definition of `len`.
constexpr std::string_view kProbe =
    "[logic]\nlet v: Vec<u8> = Vec::new();\nlet n = v.len();\n[view]\ncol\n    text \"{n}\"\n";

double p50_of(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

// The first definition of `len` and the p50 of 20 repeats.
std::pair<double, double> definitions(Server& server, const json& position) {
  auto start = Clock::now();
  const std::string first = server.call("textDocument/definition", position);
  const double first_ms = elapsed_ms(start);
  if (json::parse(first)["result"].is_null()) std::fprintf(stderr, "warning: no definition of len\n");
  std::vector<double> repeats;
  for (int i = 0; i < 20; ++i) {
    start = Clock::now();
    server.call("textDocument/definition", position);
    repeats.push_back(elapsed_ms(start));
  }
  return {first_ms, p50_of(repeats)};
}

void growth_at(double mib) {
  Project project(mib);
  const std::string uri = project.uri("src/ui/probe.rsx");
  const std::string text(kProbe);
  const json at_dot = at_text(uri, text, "v.len", 2);
  const json at_len = at_text(uri, text, "v.len", 3);
  {
    Server server;
    const double cpu_before = server.cpu_ms();
    const auto start = Clock::now();
    server.send(did_open(uri, text));
    if (!server.wait_for_log(kReady, 300'000)) {
      std::printf("%5.1f MiB: the workspace did not load\n", project.copied_mib);
      return;
    }
    const double ready_ms = elapsed_ms(start);
    const double cpu = server.cpu_ms() - cpu_before;
    const auto t = Clock::now();
    const std::string answer = server.call("textDocument/completion", at_dot);
    const double completion_ms = elapsed_ms(t);
    const json result = json::parse(answer)["result"];
    const bool incomplete = result.is_object() && result.value("isIncomplete", false);
    const std::size_t items = result.is_array()    ? result.size()
                              : result.is_object() ? result["items"].size()
                                                   : 0;
    const std::string& logs = server.logs();
    const std::size_t said = logs.find("workspace ready in ");
    const std::string ready_line =
        said == std::string::npos ? "" : logs.substr(said, logs.find('"', said) - said);
    std::printf(
        "%5.1f MiB: ready %6.0f ms (%4.0f ms/MiB; the server says \"%s\"), CPU %6.0f ms, CPU/wall %.2f (goal "
        ">= "
        "1.7); completion during the fill %7.1f ms (goal < 100), %zu items%s\n",
        project.copied_mib, ready_ms, ready_ms / project.copied_mib, ready_line.c_str(), cpu, cpu / ready_ms,
        completion_ms, items, incomplete ? ", incomplete" : "");
  }
  Server server;
  server.send(did_open(uri, text));
  if (!server.wait_for_log(kReady, 300'000)) return;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto [soon, soon_p50] = definitions(server, at_len);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const bool read_before = server.logged(kLibraryRead);
  const auto [later, later_p50] = definitions(server, at_len);
  while (server.receive_publish_within(200)) {
  }
  const bool read_after = server.logged(kLibraryRead);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double peak = server.peak_resident_mib();
  const double idle = server.resident_mib();
  std::printf(
      "%5.1f MiB: first definition 1 s after ready %7.1f ms (repeats p50 %.2f), 10 s later %7.1f ms (repeats "
      "p50 "
      "%.2f; goal < 50)%s; peak resident %.0f MiB, idle %.0f MiB (%.2fx; goal <= 1.3)\n",
      project.copied_mib, soon, soon_p50, later, later_p50,
      read_before  ? " (the library was taken in before it)"
      : read_after ? " (it took the library in)"
                   : " (the library was not read yet)",
      peak, idle, idle > 0 ? peak / idle : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--growth") {
    std::vector<double> sizes = {4, 10, 17, 34};
    if (argc > 2) {
      sizes.clear();
      for (std::string_view list = argv[2]; !list.empty();) {
        const std::size_t comma = std::min(list.find(','), list.size());
        sizes.push_back(std::max(0.5, std::atof(std::string(list.substr(0, comma)).c_str())));
        list.remove_prefix(std::min(comma + 1, list.size()));
      }
    }
    std::printf("first answers through the server, by MiB of copies below the Cargo root\n");
    for (double size : sizes) {
      growth_at(size);
      std::fflush(stdout);
    }
    return 0;
  }
  const double mib = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 10.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<double> before_fill, after_fill;
  std::vector<std::size_t> loads, quiet_loads;
  double copied = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      Project project(mib);
      copied = project.copied_mib;
      Server server;
      if (!open_and_load(server, project)) {
        std::printf("the workspace did not load\n");
        return 1;
      }
      before_fill.push_back(first_engine_publication_ms(server, project, "early.rsx"));
    }
    Project project(mib);
    Server server;
    if (!open_and_load(server, project) || !wait_for_library(server, project)) {
      std::printf("the workspace or its library did not load\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    after_fill.push_back(first_engine_publication_ms(server, project, "late.rsx"));
    loads.push_back(loads_after_manifest_edit(server, project, 20, false, true));
    quiet_loads.push_back(loads_after_manifest_edit(server, project, 20, true, false));
    std::fflush(stdout);
  }
  auto row = [&](const char* name, const std::vector<double>& samples) {
    std::printf("  %-66s", name);
    for (double s : samples) std::printf(" %9.1f", s);
    std::printf("  ms\n");
  };
  std::printf("a Cargo project with %.1f MiB of copies and the standard library, %d rounds\n", copied,
              rounds);
  row("first engine diagnostics of a component opened during the fill", before_fill);
  row("first engine diagnostics of a component opened after it (goal < 100)", after_fill);
  auto counts = [](const char* name, const std::vector<std::size_t>& samples) {
    std::printf("  %-66s", name);
    for (std::size_t n : samples) std::printf(" %9zu", n);
    std::printf("\n");
  };
  counts("workspace loads after one Cargo.toml edit, events told (goal 1)", loads);
  counts("the same with no watched-file events (goal 1)", quiet_loads);
  return 0;
}
