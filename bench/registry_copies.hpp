#pragma once
// Copies of real crates, the sources of Debian's librust-*-dev packages (or $KOVIX_CRATE_REGISTRY),
// for the benchmarks that measure the engine on a project of a given size: each crate directory
// copied whole, round after round, until the copies hold the bytes of Rust asked for.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kovix::bench {

inline constexpr const char* kDefaultRegistry = "/usr/share/cargo/registry";

// The crate directories of the registry, sorted.
inline std::vector<std::filesystem::path> registry_crates() {
  const char* env = std::getenv("KOVIX_CRATE_REGISTRY");
  const std::filesystem::path registry = env != nullptr && *env != '\0' ? env : kDefaultRegistry;
  std::vector<std::filesystem::path> crates;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(registry, ec)) {
    if (entry.is_directory()) crates.push_back(entry.path());
  }
  std::sort(crates.begin(), crates.end());
  return crates;
}

// The bytes of the .rs files below `dir`.
inline std::uintmax_t rs_bytes(const std::filesystem::path& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().extension() == ".rs") total += e.file_size();
  }
  return total;
}

// Copies the crates into `into` as NAME-ROUND directories until at least `bytes` of Rust are there
// (or `max_rounds` rounds are done); returns the bytes of Rust copied.
inline std::uintmax_t copy_crates(const std::vector<std::filesystem::path>& crates,
                                  const std::filesystem::path& into, std::uintmax_t bytes, int max_rounds) {
  std::filesystem::create_directories(into);
  std::uintmax_t copied = 0;
  for (int round = 0; copied < bytes && !crates.empty() && round < max_rounds; ++round) {
    for (const auto& dir : crates) {
      if (copied >= bytes) break;
      const auto to = into / (dir.filename().string() + "-" + std::to_string(round));
      std::error_code ec;
      std::filesystem::copy(dir, to, std::filesystem::copy_options::recursive, ec);
      copied += rs_bytes(to);
    }
  }
  return copied;
}

// A directory of the temporary area named `name` and the process id, as an absolute path with no
// link in it (the server and the engine see the paths they are given).
inline std::filesystem::path scratch_dir(const std::string& name) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::canonical(std::filesystem::temp_directory_path(), ec);
  if (ec) base = std::filesystem::absolute(std::filesystem::temp_directory_path());
  return base / (name + "-" + std::to_string(::getpid()));
}

}  // namespace kovix::bench
