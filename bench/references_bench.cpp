// Find all references in the engine, on the real project of rust_engine_bench: copies of the
// registry's crates (Debian's librust-*-dev sources, or $KOVIX_CRATE_REGISTRY) below one Cargo root,
// loaded with the standard library and filled in. Asks for the references of two types the project
// declares and uses in its own files (goal < 10 ms): `Probe`, a name no copy holds, and `Parser`, a
// name of types of the copied crates too; and of `String`, whose name most files hold (goal < 500 ms);
// prints the time of each search's first round (the first search of a name finds nothing kept from
// earlier ones) with the CPU time the process spent in it (steadier than the wall time on a busy
// machine), p50 and p90 of all rounds, a digest of the uses found (a change that keeps the answers
// keeps it), how many files each search parsed that had no cached tree, and the resident memory
// before the first search and after the last (goal: within 10%).
//
//   references_bench [MB] [ROUNDS]   (default 34 MB of copies, 20 rounds of each)
//   references_bench --growth [ROUNDS]   the types' references at 4, 10, 17 and 34 MiB, each size
//                                        in a process of its own: their uses do not grow, their
//                                        times must not either
//   references_bench --small [ROUNDS]    a five-file project with the standard library: references
//                                        and highlights of a method named `new` (goal < 100 ms) and
//                                        of the type that declares it
//
// Run it pinned to two cores: taskset -c 0,1 references_bench

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "measure.hpp"
#include "registry_copies.hpp"
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/project/load.hpp"
#include "support/memory.hpp"

namespace {

using kovix::bench::ms_since;
using kovix::bench::resident_mb;

namespace fs = std::filesystem;
using namespace kovix::rust_engine;
using Clock = std::chrono::steady_clock;

constexpr int kMaxCopies = 8;

// The workspace's own module: a type, its uses, and uses of `String`.
constexpr std::string_view kProbeModule =
    "pub struct Probe {\n    pub name: String,\n}\n\n"
    "impl Probe {\n    pub fn new(name: String) -> Probe {\n        Probe { name }\n    }\n}\n\n"
    "pub fn probes(names: Vec<String>) -> Vec<Probe> {\n"
    "    names.into_iter().map(Probe::new).collect()\n}\n";

// The CPU time of the process so far, its threads together, in milliseconds.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double at(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
}

// The files of the snapshot's revision whose syntax tree is not cached: what a search that
// reaches them must parse.
std::size_t uncached_files(const Analysis& analysis) {
  std::size_t count = 0;
  for (FileId f = 0; f < analysis.db().file_count(); ++f) {
    const ParsedFile* parsed = analysis.db().file(f);
    if (parsed && !parsed->cached_tree()) ++count;
  }
  return count;
}

// Runs the search `rounds` times on fresh snapshots; prints its times, how many uses it found in
// how many files, and how many files without a cached tree it went through (the parses it made).
void measure(AnalysisHost& host, const char* name, FilePosition position, int rounds,
             ReferenceScope scope = ReferenceScope::kWorkspace) {
  std::vector<double> samples;  // in order: the first one found nothing kept
  double first_cpu = 0;
  std::size_t uses = 0, files = 0, candidates = 0, parsed = 0;
  std::uint64_t digest = 0;  // of the last round's uses, files, ranges and forms
  {
    // What a search reads: the candidates its name index gives, and the parses they need.
    Analysis analysis = host.snapshot();
    if (auto target = kovix::rust_engine::reference_target(analysis.db(), position)) {
      for (FileId f : kovix::rust_engine::reference_candidates(analysis.db(), *target, position, scope)) {
        const ParsedFile* p = analysis.db().file(f);
        parsed += p && !p->cached_tree() ? 1 : 0;
        ++candidates;
      }
    }
  }
  for (int r = 0; r < rounds; ++r) {
    Analysis analysis = host.snapshot();
    const double cpu = process_cpu_ms();
    const auto t = Clock::now();
    auto found = analysis.find_all_references(position, scope);
    samples.push_back(ms_since(t));
    if (r == 0) first_cpu = process_cpu_ms() - cpu;
    uses = files = 0;
    digest = 14695981039346656037ull;
    auto mix = [&](std::uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
    if (found.ok() && found.value()) {
      for (const auto& result : *found.value()) {
        for (const auto& [file, ranges] : result.references) {
          uses += ranges.size();
          ++files;
          mix(file);
          for (const TextRange& range : ranges) mix((std::uint64_t{range.start} << 32) | range.end);
        }
        for (const auto& [file, range, form] : result.forms) {
          mix(file);
          mix((std::uint64_t{range.start} << 32) | range.end);
          mix(static_cast<std::uint64_t>(form));
        }
      }
    }
  }
  std::printf(
      "  %-10s of %-6s first %8.2f ms (CPU %6.0f ms)   p50 %8.2f ms   p90 %8.2f ms   (%zu uses in %zu "
      "files, digest %016llx; %zu candidate files, %zu of them without a cached tree; %d rounds)\n",
      scope == ReferenceScope::kFile ? "highlights" : "references", name, samples.empty() ? 0.0 : samples[0],
      first_cpu, at(samples, 0.5), at(samples, 0.9), uses, files, static_cast<unsigned long long>(digest),
      candidates, parsed, rounds);
}

// A Cargo root below `root` holding `modules` (name, text) in src/, `lib.rs` declaring them.
void write_cargo_project(const fs::path& root,
                         const std::vector<std::pair<std::string, std::string>>& modules) {
  fs::create_directories(root / "src");
  std::ofstream(root / "Cargo.toml")
      << "[package]\nname = \"copies\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
  std::string lib;
  for (const auto& [name, text] : modules) {
    lib += "pub mod " + name + ";\n";
    std::ofstream(root / "src" / (name + ".rs")) << text;
  }
  std::ofstream(root / "src" / "lib.rs") << lib;
}

// Loads the project with the standard library, filled in; no host when it fails.
LoadedWorkspace load_filled(const fs::path& root) {
  auto loaded = load_workspace(root, LoadOptions{});
  if (!loaded) {
    std::printf("load failed: %s\n", loaded.error().c_str());
    return {};
  }
  loaded->host->finish_fill();
  return std::move(loaded).value();
}

// The five-file project: `Probe::new` used in three files beside the library's `new`s.
int small_project(int rounds) {
  const fs::path root = kovix::bench::scratch_dir("kovix-references-bench-small");
  write_cargo_project(
      root,
      {{"probe", std::string(kProbeModule)},
       {"first", "use crate::probe::Probe;\n\npub fn first() -> Probe {\n    Probe::new(String::new())\n}\n"},
       {"second",
        "use crate::probe::Probe;\n\npub fn second(names: Vec<String>) -> Vec<Probe> {\n"
        "    let mut out = Vec::new();\n    for n in names {\n        out.push(Probe::new(n));\n    }\n"
        "    out\n}\n"},
       {"third",
        "use std::collections::HashMap;\n\npub fn third() -> HashMap<String, crate::probe::Probe> {\n"
        "    let mut map = HashMap::new();\n    map.insert(String::new(), "
        "crate::probe::Probe::new(String::from(\"x\")));\n"
        "    map\n}\n"}});
  std::unique_ptr<AnalysisHost> host = load_filled(root).host;
  if (!host) return 1;
  const FileId probe = *host->vfs().file_id(root / "src" / "probe.rs");
  const auto new_at = static_cast<std::uint32_t>(kProbeModule.find("fn new") + 3);
  const auto type_at = static_cast<std::uint32_t>(kProbeModule.find("Probe"));
  std::printf("references: a five-file project, %zu files with the library\n", host->vfs().size());
  (void)host->snapshot().hover({probe, type_at});
  measure(*host, "new", {probe, new_at}, rounds);
  measure(*host, "new", {probe, new_at}, rounds, ReferenceScope::kFile);
  measure(*host, "Probe", {probe, type_at}, rounds);
  host.reset();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

// A workspace type named as types of the copied crates are (syn's, regex-syntax's): its uses stay in
// the workspace's own seven files, its name is in files of every copy.
constexpr std::string_view kParserModule =
    "pub struct Parser {\n    pub name: String,\n}\n\n"
    "impl Parser {\n    pub fn new(name: String) -> Parser {\n        Parser { name }\n    }\n}\n";

std::string parser_user(int k) {
  const std::string n = std::to_string(k);
  return "use crate::parser::Parser;\n\npub fn run_" + n +
         "(p: &mut Parser) -> Parser {\n    let q = Parser::new(p.name.clone());\n"
         "    let r: Parser = Parser { name: q.name.clone() };\n    let all: Vec<Parser> = vec![q, r];\n"
         "    take(all.into_iter().next().unwrap_or(Parser::new(String::new())))\n}\n\n"
         "fn take(p: Parser) -> Parser {\n    p\n}\n";
}

// The real project: the probe module, the parser module with its six users, and `mib` MiB of
// copies; returns the MiB copied.
double make_real_project(const fs::path& root, const std::vector<fs::path>& crates, double mib) {
  std::vector<std::pair<std::string, std::string>> modules = {{"probe", std::string(kProbeModule)},
                                                              {"parser", std::string(kParserModule)}};
  for (int k = 0; k < 6; ++k) modules.emplace_back("parse_" + std::to_string(k), parser_user(k));
  write_cargo_project(root, modules);
  const auto wanted = static_cast<std::uintmax_t>(mib * 1024 * 1024);
  return static_cast<double>(kovix::bench::copy_crates(crates, root / "copies", wanted, kMaxCopies)) /
         1048576.0;
}

// The type's references at each size, each load in a process of its own.
int growth(const std::vector<fs::path>& crates, int rounds) {
  std::printf("references of the workspace types by project size (their uses stay the same)\n");
  for (double mib : {4.0, 10.0, 17.0, 34.0}) {
    const fs::path root = kovix::bench::scratch_dir("kovix-references-bench-growth");
    const double copied = make_real_project(root, crates, mib);
    std::fflush(stdout);
    if (::fork() == 0) {
      kovix::keep_freed_memory_for_reuse();
      std::unique_ptr<AnalysisHost> host = load_filled(root).host;
      if (host) {
        const FileId probe = *host->vfs().file_id(root / "src" / "probe.rs");
        const auto type_at = static_cast<std::uint32_t>(kProbeModule.find("Probe"));
        (void)host->snapshot().hover({probe, type_at});
        const FileId parser = *host->vfs().file_id(root / "src" / "parser.rs");
        const auto parser_at = static_cast<std::uint32_t>(kParserModule.find("Parser"));
        std::printf("%5.1f MiB, %zu files:\n", copied, host->vfs().size());
        measure(*host, "Probe", {probe, type_at}, rounds);
        measure(*host, "Parser", {parser, parser_at}, rounds);
      }
      std::fflush(stdout);
      ::_exit(0);
    }
    int status = 0;
    ::wait(&status);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the server sets it up.
  kovix::keep_freed_memory_for_reuse();
  const std::vector<fs::path> crates = kovix::bench::registry_crates();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--small") return small_project(argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
  if (crates.empty()) {
    std::printf("no crates below %s\n", kovix::bench::kDefaultRegistry);
    return 1;
  }
  if (mode == "--growth") return growth(crates, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
  const double megabytes = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 34.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

  const fs::path root = fs::temp_directory_path() / ("kovix-references-bench-" + std::to_string(::getpid()));
  const double mib = make_real_project(root, crates, megabytes);
  std::error_code ec;
  LoadedWorkspace loaded = load_filled(root);
  std::unique_ptr<AnalysisHost>& host = loaded.host;
  if (!host) {
    fs::remove_all(root, ec);
    return 1;
  }
  const FileId probe = *host->vfs().file_id(root / "src" / "probe.rs");
  const auto type_at = static_cast<std::uint32_t>(kProbeModule.find("Probe"));
  const auto string_at = static_cast<std::uint32_t>(kProbeModule.find("String"));
  std::printf(
      "references: %.1f MiB of Rust below the root, %zu files (%zu without a cached tree), library %s\n", mib,
      host->vfs().size(), uncached_files(host->snapshot()),
      loaded.library ? loaded.library->c_str() : "not found");
  // A question first, as an editor asks before any search: what it keeps counts as before.
  (void)host->snapshot().hover({probe, type_at});
  kovix::return_freed_memory();
  const long before = resident_mb();
  const FileId parser = *host->vfs().file_id(root / "src" / "parser.rs");
  const auto parser_at = static_cast<std::uint32_t>(kParserModule.find("Parser"));
  measure(*host, "Probe", {probe, type_at}, rounds);
  measure(*host, "Parser", {parser, parser_at}, rounds);
  measure(*host, "String", {probe, string_at}, rounds);
  const long after = resident_mb();
  std::printf("  resident before the searches %ld MB, after %ld MB (%+.0f%%)\n", before, after,
              before > 0 ? 100.0 * static_cast<double>(after - before) / static_cast<double>(before) : 0.0);
  host.reset();
  fs::remove_all(root, ec);
  return 0;
}
