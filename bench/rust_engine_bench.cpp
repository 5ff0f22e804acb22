// The Rust engine on real and generated code.
//
//   rust_engine_bench [crate-dir...]
//
// Real crates: every directory given, else every directory below $KOVIX_CRATE_REGISTRY (default:
// Debian's registry of librust-*-dev sources). For each crate: the load time, the diagnostics
// (a crate that builds must get none), the share of identifiers whose definition is found, and
// the number of definitions whose target is named differently from the identifier, a name that
// `use x as y` brings in aside (goal: 0).
//
// Generated project: 1,000 files, about 8 MB, loaded from a temporary directory (goals: under
// 1.5 s and 300 MB resident); then on one of its files definition, hover and completion (goal:
// p50 under 5 ms each) and a one-character change followed by the file's diagnostics (goal: p50
// under 10 ms). Run it pinned to two cores: taskset -c 0,1 rust_engine_bench
//
// Real project with the standard library: copies of the registry's crates (at least 8 MB) below one
// Cargo root, loaded with the library sources the engine finds: the time to ready (goal < 1.5 s),
// the library filled in behind it (goal < 3 s), resident memory once filled and after a minute of
// questions (goal < 300 MB), and completion after `.` on a `Vec` (the first after ready: goal
// < 50 ms; p50 once the library is in: goal < 5 ms). `--no-minute` leaves the minute out,
// `--library-only` measures this project alone, `--ready-only` stops once it is ready (to profile
// the load), `--real-mb N` makes it N MB (34 MiB: 36).
//
// `--growth` measures the same project at 4, 10, 17 and 34 MiB of Rust (`--sizes A,B,...` for
// others), each load in a process of its own: the load's CPU time over its wall time (goal >= 1.7
// on two cores) and its time per MiB (goal: not growing with the size); a completion asked right
// after ready, while the library is still read (goal < 100 ms, marked incomplete); the first
// definition a second after ready and a second after the library's fill ended (goal < 50 ms), each
// with the part of it spent computing its revision's def maps and impls, against its repeats; the
// peak resident of the load, the fill and those answers against the resident once idle (goal <=
// 1.3x).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "measure.hpp"
#include "registry_copies.hpp"
#include "rust_engine/project/load.hpp"
#include "rust_engine/sema/semantics.hpp"
#include "support/memory.hpp"

namespace {

using kovix::bench::ms_since;
using kovix::bench::resident_mb;

using namespace kovix::rust_engine;
using Clock = std::chrono::steady_clock;

constexpr int kGeneratedFiles = 1000;
constexpr std::size_t kGeneratedFileBytes = 8000;
constexpr int kRuns = 200;

// CPU time of this process and of its waited-for children (cargo, rustc), in milliseconds: on a
// shared machine it varies less than wall time.
double cpu_ms() {
  auto ms = [](const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return ms(self) + ms(children);
}

double p50(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

bool in_macro_or_attribute(TSNode n) {
  for (TSNode a = parent_of(n); !is_null(a); a = parent_of(a)) {
    Kind k = kind(a);
    if (k == Kind::kTokenTree || k == Kind::kAttributeItem || k == Kind::kInnerAttributeItem ||
        k == Kind::kMacroDefinition)
      return true;
  }
  return false;
}

void name_tokens(TSNode node, std::vector<TSNode>& out) {
  Kind k = kind(node);
  if (k == Kind::kIdentifier || k == Kind::kTypeIdentifier || k == Kind::kFieldIdentifier ||
      k == Kind::kShorthandFieldIdentifier) {
    out.push_back(node);
    return;
  }
  for (TSNode c : children(node)) name_tokens(c, out);
}

// The crates and the generated project are measured without the standard library, as before it
// was loaded; the real project below has it.
LoadOptions without_library() {
  LoadOptions options;
  options.library_candidates = std::vector<std::filesystem::path>{};
  return options;
}

void real_crate(const std::filesystem::path& dir) {
  LoadOptions options = without_library();
  auto start = Clock::now();
  auto loaded = load_workspace(dir, options);
  double load_ms = ms_since(start);
  if (!loaded) {
    std::printf("%-28s load failed: %s\n", dir.filename().c_str(), loaded.error().c_str());
    return;
  }
  auto analysis = loaded->host->snapshot();
  const Vfs& vfs = loaded->host->vfs();
  std::size_t files = 0, diagnostics = 0, identifiers = 0, found = 0, mismatched = 0;
  std::vector<std::string> examples;
  // Names that `use x as y` brings in: their definition is `x`, named otherwise.
  std::set<std::string> aliases;
  for (FileId f = 0; f < vfs.size(); ++f) {
    if (!analysis.file_text(f)) continue;
    FileView view = view_of(analysis.db(), f);
    std::vector<TSNode> stack{view.root};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (kind(n) == Kind::kUseAsClause)
        aliases.insert(std::string(text_of(field(n, Field::kAlias), view.text)));
      for (TSNode c : named_children(n)) stack.push_back(c);
    }
  }
  for (FileId f = 0; f < vfs.size(); ++f) {
    if (!analysis.file_text(f)) continue;
    ++files;
    auto d = analysis.diagnostics(f);
    if (d.ok()) {
      diagnostics += d->size();
      for (const auto& diag : *d) {
        if (examples.size() < 6)
          examples.push_back("diagnostic " + vfs.path(f).filename().string() + ":" +
                             std::to_string(diag.range.start) + " " + diag.message);
      }
    }
    FileView view = view_of(analysis.db(), f);
    std::vector<TSNode> tokens;
    name_tokens(view.root, tokens);
    for (TSNode t : tokens) {
      if (in_macro_or_attribute(t)) continue;
      std::string_view text = text_of(t, view.text);
      if (text == "Self" || text == "self") continue;
      ++identifiers;
      auto def = analysis.goto_definition(FilePosition{f, range_of(t).start});
      if (!def.ok() || !def->has_value() || (*def)->empty()) continue;
      ++found;
      std::string name = (**def)[0].name;
      if (!name.empty() && name.front() == '\'') name.erase(0, 1);
      if (name != text && !aliases.count(std::string(text))) {
        ++mismatched;
        if (examples.size() < 12)
          examples.push_back("mismatch " + vfs.path(f).filename().string() + ":" +
                             std::to_string(range_of(t).start) + " `" + std::string(text) + "` -> `" + name +
                             "`");
      }
    }
  }
  std::printf(
      "%-28s %4zu files %7.0f ms load  %3zu diagnostics  %6zu identifiers  %5.1f%% found  %zu mismatched\n",
      dir.filename().c_str(), files, load_ms, diagnostics, identifiers,
      identifiers ? 100.0 * found / identifiers : 0.0, mismatched);
  for (const auto& e : examples) std::printf("    %s\n", e.c_str());
}

std::string generated_module(int i) {
  int next = (i + 1) % kGeneratedFiles;
  std::string n = std::to_string(i), m = std::to_string(next);
  std::string text = "//! Module " + n + ".\nuse crate::m" + m + "::Item" + m +
                     ";\n\n/// A record.\npub struct Item" + n +
                     " {\n    pub id: u64,\n    pub weight: f64,\n}\n\nimpl Item" + n +
                     " {\n    pub fn new(id: u64) -> Self {\n        Item" + n +
                     " { id, weight: 0.5 }\n    }\n\n    /// The weighted score.\n    pub fn score(&self, "
                     "factor: f64) -> f64 {\n"
                     "        let base = self.weight * factor;\n        base + 1.0\n    }\n}\n";
  for (int k = 0; text.size() < kGeneratedFileBytes; ++k) {
    std::string kk = std::to_string(k);
    text += "\npub fn work_" + kk + "(input: u64) -> u64 {\n    let item = Item" + n + "::new(input);\n" +
            "    let score = item.score(2.0);\n    let other = Item" + m + "::new(input + " + kk + ");\n" +
            "    let total = input + other.id;\n    if score > 1.5 {\n        return total;\n    }\n    "
            "total * 2\n}\n";
  }
  return text;
}

void generated_project() {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kovix-engine-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "src");
  std::ofstream(root / "Cargo.toml")
      << "[package]\nname = \"generated\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
  std::string lib;
  std::size_t bytes = 0;
  for (int i = 0; i < kGeneratedFiles; ++i) {
    lib += "pub mod m" + std::to_string(i) + ";\n";
    std::string text = generated_module(i);
    bytes += text.size();
    std::ofstream(root / "src" / ("m" + std::to_string(i) + ".rs")) << text;
  }
  std::ofstream(root / "src" / "lib.rs") << lib;

  long rss_before = resident_mb();
  auto start = Clock::now();
  auto loaded = load_workspace(root, without_library());
  double load_ms = ms_since(start);
  if (!loaded) {
    std::printf("generated project: load failed: %s\n", loaded.error().c_str());
    return;
  }
  std::printf(
      "generated project: %d files, %.1f MB: load %.0f ms (goal < 1500), resident %ld MB (+%ld MB; goal < "
      "300)\n",
      kGeneratedFiles + 1, bytes / 1e6, load_ms, resident_mb(), resident_mb() - rss_before);

  AnalysisHost& host = *loaded->host;
  FileId file = *host.vfs().file_id(root / "src" / "m500.rs");
  std::string text = *host.snapshot().file_text(file);
  auto at = [&](std::string_view needle, std::size_t delta) {
    return static_cast<std::uint32_t>(text.rfind(needle) + delta);
  };
  std::uint32_t method = at("item.score(", 6);
  std::uint32_t dot = at("item.score(", 5);
  std::map<std::string, std::vector<double>> samples;
  for (int r = 0; r < kRuns; ++r) {
    auto a = host.snapshot();
    auto t = Clock::now();
    auto def = a.goto_definition({file, method});
    samples["definition"].push_back(ms_since(t));
    t = Clock::now();
    auto hov = a.hover({file, method});
    samples["hover"].push_back(ms_since(t));
    t = Clock::now();
    auto comp = a.completions({file, dot});
    samples["completion"].push_back(ms_since(t));
    if (r == 0 &&
        (!def.ok() || !def->has_value() || !hov.ok() || !hov->has_value() || !comp.ok() || comp->empty()))
      std::printf("  (a query found nothing: the figures below are not representative)\n");
  }
  std::uint32_t edit = at("base + 1.0", 7);
  for (int r = 0; r < kRuns; ++r) {
    text[edit] = static_cast<char>('1' + r % 8);
    auto t = Clock::now();
    host.set_file_text(file, text);
    auto d = host.snapshot().diagnostics(file);
    samples["change + diagnostics"].push_back(ms_since(t));
    if (!d.ok() || !d->empty()) std::printf("  (unexpected diagnostics after an edit)\n");
  }
  for (const char* name : {"definition", "hover", "completion"})
    std::printf("  %-22s p50 %.3f ms (goal < 5)\n", name, p50(samples[name]));
  std::printf("  %-22s p50 %.3f ms (goal < 10)\n", "change + diagnostics",
              p50(samples["change + diagnostics"]));
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// The real project's size; `--real-mb N` makes it larger.
std::uintmax_t real_project_bytes = 8'000'000;
constexpr const char* kVecModule =
    "pub fn lengths(v: Vec<u8>, s: String) -> usize {\n    v.len() + s.len()\n}\n"
    "pub fn squared(n: usize) -> usize {\n    n.pow(2)\n}\n";

// The real project: a Cargo root whose own crate holds kVecModule, with `bytes` of copies of the
// registry's crates below it; returns the bytes of Rust copied.
std::uintmax_t make_real_project(const std::filesystem::path& root,
                                 const std::vector<std::filesystem::path>& crates, std::uintmax_t bytes) {
  std::filesystem::create_directories(root / "src");
  std::ofstream(root / "Cargo.toml")
      << "[package]\nname = \"copies\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
  std::ofstream(root / "src" / "lib.rs") << "pub mod vec_use;\n";
  std::ofstream(root / "src" / "vec_use.rs") << kVecModule;
  return kovix::bench::copy_crates(crates, root / "copies", bytes, 32);
}

void real_project_with_library(const std::vector<std::filesystem::path>& crates, bool minute,
                               bool ready_only) {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kovix-engine-bench-real-" + std::to_string(::getpid()));
  const std::uintmax_t bytes = make_real_project(root, crates, real_project_bytes);
  long rss_before = resident_mb();
  double cpu_before = cpu_ms();
  auto start = Clock::now();
  auto loaded = load_workspace(root, LoadOptions{});
  double ready_ms = ms_since(start);
  double ready_cpu_ms = cpu_ms() - cpu_before;
  if (!loaded) {
    std::printf("real project: load failed: %s\n", loaded.error().c_str());
    return;
  }
  std::error_code ec;
  if (ready_only) {
    std::printf(
        "real project: %.1f MB: ready %.0f ms (%.0f ms of CPU with cargo and rustc), resident %ld MB\n",
        bytes / 1e6, ready_ms, ready_cpu_ms, resident_mb());
    loaded->host.reset();
    std::filesystem::remove_all(root, ec);
    return;
  }
  AnalysisHost& host = *loaded->host;
  FileId file = *host.vfs().file_id(root / "src" / "vec_use.rs");
  auto dot = static_cast<std::uint32_t>(std::string_view(kVecModule).find("v.len") + 2);
  auto t = Clock::now();
  auto first = host.snapshot().completions({file, dot});
  double first_ms = ms_since(t);
  t = Clock::now();
  host.finish_fill();
  double fill_ms = ms_since(t);
  std::printf("real project: %.1f MB of registry crates, library %s\n", bytes / 1e6,
              loaded->library ? loaded->library->c_str() : "not found");
  std::printf(
      "  ready %.0f ms (goal < 1500; %.0f ms of CPU with cargo and rustc), library filled in %.0f ms after "
      "ready "
      "(goal < 3000), resident %ld MB (+%ld)\n",
      ready_ms, ready_cpu_ms, fill_ms, resident_mb(), resident_mb() - rss_before);
  std::printf("  first completion after ready %.2f ms (goal < 50), %zu items\n", first_ms,
              first.ok() ? first->size() : 0);
  std::vector<double> samples;
  std::size_t items = 0;
  for (int r = 0; r < kRuns; ++r) {
    auto a = host.snapshot();
    t = Clock::now();
    auto comp = a.completions({file, dot});
    samples.push_back(ms_since(t));
    if (comp.ok()) items = comp->size();
  }
  std::printf("  completion after . on a Vec with the library: p50 %.3f ms (goal < 5), %zu items\n",
              p50(samples), items);
  // The integer types' methods are written by the library's macros.
  auto int_dot = static_cast<std::uint32_t>(std::string_view(kVecModule).find("n.pow") + 2);
  samples.clear();
  std::vector<CompletionItem> int_items;
  for (int r = 0; r < kRuns; ++r) {
    auto a = host.snapshot();
    t = Clock::now();
    auto comp = a.completions({file, int_dot});
    samples.push_back(ms_since(t));
    if (comp.ok()) int_items = std::move(*comp);
  }
  auto offered = [&](std::string_view name) {
    return std::any_of(int_items.begin(), int_items.end(), [&](const auto& i) { return i.lookup == name; });
  };
  std::printf(
      "  completion after . on a usize: p50 %.3f ms, %zu items (pow %s, checked_add %s, to_string %s)\n",
      p50(samples), int_items.size(), offered("pow") ? "yes" : "no", offered("checked_add") ? "yes" : "no",
      offered("to_string") ? "yes" : "no");
  if (minute) {
    auto until = Clock::now() + std::chrono::seconds(60);
    std::size_t asked = 0;
    while (Clock::now() < until) {
      auto a = host.snapshot();
      (void)a.completions({file, dot});
      (void)a.hover({file, dot + 1});
      ++asked;
    }
    std::printf("  resident after a minute of questions (%zu rounds): %ld MB (goal < 300)\n", asked,
                resident_mb());
  }
  std::filesystem::remove_all(root, ec);
}

// A field of /proc/self/status in MiB (VmRSS, VmHWM), or -1.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::atof(line.c_str() + field.size() + 1) / 1024.0;
  }
  return -1;
}

// Runs `work` in a child process, so that its peak resident and its allocator are its own.
void in_child(const std::function<void()>& work) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
}

// The figures of --growth at one size: a load whose first question is a completion during the
// fill, then a load left a second idle before its first definition.
void growth_at(const std::filesystem::path& root, double mib) {
  const auto dot = static_cast<std::uint32_t>(std::string_view(kVecModule).find("v.len") + 2);
  const auto method = dot + 1;
  in_child([&] {
    kovix::keep_freed_memory_for_reuse();
    const double cpu_before = cpu_ms();
    const auto start = Clock::now();
    auto loaded = load_workspace(root, LoadOptions{});
    const double ready_ms = ms_since(start);
    const double ready_cpu_ms = cpu_ms() - cpu_before;
    if (!loaded) {
      std::printf("%5.0f MiB: load failed: %s\n", mib, loaded.error().c_str());
      return;
    }
    const FileId file = *loaded->host->vfs().file_id(root / "src" / "vec_use.rs");
    const auto t = Clock::now();
    auto list = loaded->host->snapshot().completion_list({file, dot});
    const double completion_ms = ms_since(t);
    std::printf(
        "%5.0f MiB: ready %6.0f ms (%5.0f ms/MiB), CPU %6.0f ms, CPU/wall %.2f (goal >= 1.7); completion "
        "during the fill %7.1f ms (goal < 100), %zu items%s\n",
        mib, ready_ms, ready_ms / mib, ready_cpu_ms, ready_cpu_ms / ready_ms, completion_ms,
        list.ok() ? list->items.size() : 0, list.ok() && list->incomplete ? ", incomplete" : "");
    loaded->host.reset();
  });
  in_child([&] {
    kovix::keep_freed_memory_for_reuse();
    auto loaded = load_workspace(root, LoadOptions{});
    if (!loaded) return;
    AnalysisHost& host = *loaded->host;
    const FileId file = *host.vfs().file_id(root / "src" / "vec_use.rs");
    // The first definition on a fresh snapshot, with the part of it that computes the revision's
    // def maps and impls, and the p50 of its repeats.
    auto first_definition = [&](const char* when) {
      auto t = Clock::now();
      Analysis first = host.snapshot();
      const auto t_semantic = Clock::now();
      first.db().semantic();
      const double semantic_ms = ms_since(t_semantic);
      auto def = first.goto_definition({file, method});
      const double first_ms = ms_since(t);
      const bool found = def.ok() && def->has_value() && !(*def)->empty();
      std::vector<double> repeats;
      for (int r = 0; r < 20; ++r) {
        Analysis again = host.snapshot();
        t = Clock::now();
        (void)again.goto_definition({file, method});
        repeats.push_back(ms_since(t));
      }
      std::printf(
          "%5.0f MiB: first definition %-26s %7.1f ms (goal < 50; %.1f ms of it its revision's def maps and "
          "impls)%s, repeats p50 %.2f ms\n",
          mib, when, first_ms, semantic_ms, found ? "" : " (nothing found)", p50(repeats));
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    first_definition("1 s after ready");
    auto t = Clock::now();
    host.finish_fill();
    const double fill_wait_ms = ms_since(t);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    first_definition("1 s after the fill ended");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double peak = status_mib("VmHWM");
    const double idle = status_mib("VmRSS");
    std::printf(
        "%5.0f MiB: the fill ended %.0f ms after the first definition; peak resident %.0f MiB, idle %.0f MiB "
        "(%.2fx; goal <= 1.3)\n",
        mib, fill_wait_ms, peak, idle, idle > 0 ? peak / idle : 0.0);
  });
}

void growth_by_size(const std::vector<std::filesystem::path>& crates, const std::vector<double>& sizes) {
  std::printf("the real project with the standard library, by size of the copies (MiB of Rust)\n");
  for (double mib : sizes) {
    const std::filesystem::path root = kovix::bench::scratch_dir("kovix-engine-bench-growth");
    const std::uintmax_t bytes = make_real_project(root, crates, static_cast<std::uintmax_t>(mib * 1048576));
    growth_at(root, static_cast<double>(bytes) / 1048576.0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the server sets it up.
  kovix::keep_freed_memory_for_reuse();
  std::vector<std::filesystem::path> crates;
  bool minute = true, library_only = false, ready_only = false, growth = false;
  std::vector<double> sizes = {4, 10, 17, 34};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--no-minute") {
      minute = false;
      continue;
    }
    if (std::string_view(argv[i]) == "--real-mb" && i + 1 < argc) {
      real_project_bytes = static_cast<std::uintmax_t>(std::max(1, std::atoi(argv[++i]))) * 1'000'000;
      continue;
    }
    if (std::string_view(argv[i]) == "--growth") {
      growth = true;
      continue;
    }
    if (std::string_view(argv[i]) == "--sizes" && i + 1 < argc) {
      sizes.clear();
      for (std::string_view list = argv[++i]; !list.empty();) {
        const std::size_t comma = std::min(list.find(','), list.size());
        sizes.push_back(std::max(1.0, std::atof(std::string(list.substr(0, comma)).c_str())));
        list.remove_prefix(std::min(comma + 1, list.size()));
      }
      continue;
    }
    if (std::string_view(argv[i]) == "--library-only") {
      library_only = true;
      continue;
    }
    if (std::string_view(argv[i]) == "--ready-only") {
      library_only = ready_only = true;
      continue;
    }
    crates.emplace_back(argv[i]);
  }
  if (crates.empty()) crates = kovix::bench::registry_crates();
  if (growth) {
    growth_by_size(crates, sizes);
    return 0;
  }
  if (!library_only) {
    std::printf("real crates\n");
    for (const auto& dir : crates) real_crate(dir);
    generated_project();
  }
  real_project_with_library(crates, minute, ready_only);
  return 0;
}
