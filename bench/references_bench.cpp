// Find all references in the engine, on the real project of rust_engine_bench: copies of the
// registry's crates (Debian's librust-*-dev sources, or $KOVIX_CRATE_REGISTRY) below one Cargo root,
// loaded with the standard library and filled in. Asks for the references of a type the project
// declares and uses, and of `String`, whose name most files hold; prints p50 and p90 of each and
// the resident memory before the first search and after the last (goal: within 10%).
//
//   references_bench [MB] [ROUNDS]   (default 34 MB of copies, 20 rounds of each)
//
// Run it pinned to two cores: taskset -c 0,1 references_bench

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
#include "rust_engine/project/load.hpp"
#include "support/memory.hpp"

namespace {

using kovix::bench::ms_since;
using kovix::bench::resident_mb;

namespace fs = std::filesystem;
using namespace kovix::rust_engine;
using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultRegistry = "/usr/share/cargo/registry";
constexpr int kMaxCopies = 8;

// The workspace's own module: a type, its uses, and uses of `String`.
constexpr std::string_view kProbeModule =
    "pub struct Probe {\n    pub name: String,\n}\n\n"
    "impl Probe {\n    pub fn new(name: String) -> Probe {\n        Probe { name }\n    }\n}\n\n"
    "pub fn probes(names: Vec<String>) -> Vec<Probe> {\n"
    "    names.into_iter().map(Probe::new).collect()\n}\n";

std::uintmax_t rs_bytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().extension() == ".rs") total += e.file_size();
  }
  return total;
}

double at(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
}

// Runs the search `rounds` times on fresh snapshots; prints its times and how many uses it found.
void measure(AnalysisHost& host, const char* name, FilePosition position, int rounds) {
  std::vector<double> samples;
  std::size_t uses = 0;
  for (int r = 0; r < rounds; ++r) {
    Analysis analysis = host.snapshot();
    const auto t = Clock::now();
    auto found = analysis.find_all_references(position);
    samples.push_back(ms_since(t));
    uses = 0;
    if (found.ok() && found.value()) {
      for (const auto& result : *found.value()) {
        for (const auto& [file, ranges] : result.references) uses += ranges.size();
      }
    }
  }
  std::printf("  references of %-8s p50 %8.2f ms   p90 %8.2f ms   (%zu uses, %d rounds)\n", name,
              at(samples, 0.5), at(samples, 0.9), uses, rounds);
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the server sets it up.
  kovix::keep_freed_memory_for_reuse();
  const double megabytes = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 34.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const char* env = std::getenv("KOVIX_CRATE_REGISTRY");
  const fs::path registry = env ? env : kDefaultRegistry;
  std::vector<fs::path> crates;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(registry, ec)) {
    if (entry.is_directory()) crates.push_back(entry.path());
  }
  std::sort(crates.begin(), crates.end());
  if (crates.empty()) {
    std::printf("no crates below %s\n", registry.c_str());
    return 1;
  }

  const fs::path root = fs::temp_directory_path() / ("kovix-references-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "src");
  std::ofstream(root / "Cargo.toml")
      << "[package]\nname = \"copies\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
  std::ofstream(root / "src" / "lib.rs") << "pub mod probe;\n";
  std::ofstream(root / "src" / "probe.rs") << kProbeModule;
  fs::create_directories(root / "copies");
  const auto wanted = static_cast<std::uintmax_t>(megabytes * 1024 * 1024);
  std::uintmax_t bytes = 0;
  for (int copy = 0; bytes < wanted && copy < kMaxCopies; ++copy) {
    for (const auto& dir : crates) {
      if (bytes >= wanted) break;
      const fs::path to = root / "copies" / (dir.filename().string() + "-" + std::to_string(copy));
      fs::copy(dir, to, fs::copy_options::recursive, ec);
      bytes += rs_bytes(to);
    }
  }

  auto loaded = load_workspace(root, LoadOptions{});
  if (!loaded) {
    std::printf("load failed: %s\n", loaded.error().c_str());
    fs::remove_all(root, ec);
    return 1;
  }
  AnalysisHost& host = *loaded->host;
  host.finish_fill();
  const FileId probe = *host.vfs().file_id(root / "src" / "probe.rs");
  const auto type_at = static_cast<std::uint32_t>(kProbeModule.find("Probe"));
  const auto string_at = static_cast<std::uint32_t>(kProbeModule.find("String"));
  std::printf("references: %.1f MiB of Rust below the root, %zu files, library %s\n", bytes / 1048576.0,
              host.vfs().size(), loaded->library ? loaded->library->c_str() : "not found");
  // A question first, as an editor asks before any search: what it keeps counts as before.
  (void)host.snapshot().hover({probe, type_at});
  kovix::return_freed_memory();
  const long before = resident_mb();
  measure(host, "Probe", {probe, type_at}, rounds);
  measure(host, "String", {probe, string_at}, rounds);
  const long after = resident_mb();
  std::printf("  resident before the searches %ld MB, after %ld MB (%+.0f%%)\n", before, after,
              before > 0 ? 100.0 * static_cast<double>(after - before) / static_cast<double>(before) : 0.0);
  loaded->host.reset();
  fs::remove_all(root, ec);
  return 0;
}
