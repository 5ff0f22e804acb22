/*
 * Finds the Rust standard library's source directory, tells which release those sources belong to,
 * and adds their crates to the crate graph. library_source_candidates lists directories in
 * priority order, and find_library_sources picks the first one that holds every required crate
 * root. library_version reads version hints from files around that directory so callers can
 * compare them with rustc_version through versions_differ. add_sysroot_crates appends the library
 * crates after the project's crates and links them in. Each rustc run goes through run_process
 * with a time limit, and a failed, timed-out or non-zero run yields an empty result rather than an
 * error.
 */
#include "rust_engine/project/sysroot.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "rust_engine/def/cfg.hpp"
#include "support/process.hpp"

namespace kovix::rust_engine {

// The order matters because find_library_sources takes the first complete directory: RUST_SRC_PATH
// wins over the rustc sysroot, which wins over the Debian path. An empty RUST_SRC_PATH is treated
// as unset.
std::vector<std::filesystem::path> library_source_candidates(
    const std::optional<std::filesystem::path>& rustc, std::chrono::milliseconds time_limit) {
  std::vector<std::filesystem::path> out;
  if (const char* env = std::getenv("RUST_SRC_PATH"); env && *env) out.emplace_back(env);
  if (rustc) {
    ProcessRequest request;
    request.program = *rustc;
    request.arguments = {"--print", "sysroot"};
    request.time_limit = time_limit;
    auto run = run_process(request);
    if (run && run->exit_code == 0) {
      std::string sysroot = run->output;
      while (!sysroot.empty() && (sysroot.back() == '\n' || sysroot.back() == '\r')) sysroot.pop_back();
      // Empty output is skipped so that a relative "lib/rustlib/src/rust/library" never becomes a
      // candidate.
      if (!sysroot.empty()) out.push_back(std::filesystem::path(sysroot) / "lib/rustlib/src/rust/library");
    }
  }
  // The Debian location is always the last candidate, even when no rustc was given or rustc
  // failed.
  out.emplace_back(kDebianLibrarySources);
  return out;
}

namespace {

// Yields none when the file cannot be opened or is empty, because getline fails on an empty
// stream.
std::optional<std::string> first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::string_view trimmed(std::string_view text) {
  // A text made only of blanks trims to an empty view.
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  // Length runs from the first to the last non-blank character: for "  ab \n", start is 2 and the
  // last is 3, giving substr(2, 2) = "ab".
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

bool starts_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// The quoted value of `version = "..."` on a line, or none.
std::optional<std::string> version_value(std::string_view line) {
  line = trimmed(line);
  if (!line.starts_with("version")) return std::nullopt;
  // Skips the seven letters of "version". A key such as "versions" leaves "s ..." here and is then
  // rejected by the '=' check.
  line = trimmed(line.substr(7));
  if (!line.starts_with('=')) return std::nullopt;
  line = trimmed(line.substr(1));
  // At least two characters are needed: the opening quote and one more.
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  // The first following quote closes the value, so `version = "1.2.3"` gives "1.2.3". Escaped
  // quotes are not recognised.
  const std::size_t end = line.find('"', 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(1, end - 1));
}

// The first `version` of the table `[name]` of a TOML file.
std::optional<std::string> table_version(const std::filesystem::path& path, std::string_view name) {
  std::ifstream in(path);
  std::string line;
  bool inside = false;
  while (in && std::getline(in, line)) {
    std::string_view t = trimmed(line);
    if (t.starts_with('[')) {
      // The header text between '[' and the first ']' is compared whole: "[pkg.rust]" matches
      // "pkg.rust", but "[pkg.rust.target]" does not. Lines before any header are outside every
      // table.
      inside = t.substr(1, t.find(']') - 1) == name;
    } else if (inside) {
      // Only the first parsable version line of the table counts. Later tables are still scanned,
      // but only one that matches can set inside again.
      if (auto found = version_value(t)) return found;
    }
  }
  return std::nullopt;
}

// The first word of a version text, after a leading "rustc ".
std::string_view release_of(std::string_view version) {
  // "rustc 1.70.0 (hash date)" gives "1.70.0", and "1.97.0-nightly (hash date)" gives
  // "1.97.0-nightly".
  version = trimmed(version);
  if (version.starts_with("rustc ")) version = trimmed(version.substr(6));
  return version.substr(0, version.find(' '));
}

}  // namespace

// Sources are tried in the order the header lists, and the first that yields a value wins. library
// is expected to be the ".../src/rust/library" directory itself.
std::optional<std::string> library_version(const std::filesystem::path& library) {
  const std::filesystem::path tree = library.parent_path();  // .../lib/rustlib/src/rust
  // The first line of the version file must start with a digit, so a stray or empty file is
  // ignored.
  if (auto line = first_line(tree / "version"); line && starts_with_digit(trimmed(*line)))
    return std::string(trimmed(*line));
  if (auto line = first_line(tree / "RELEASES.md")) {
    std::string_view t = trimmed(*line);
    // A first line such as "Version 1.63.0 (...)" yields "1.63.0". substr(8) drops "Version ".
    if (t.starts_with("Version ") && starts_with_digit(t.substr(8)))
      return std::string(release_of(t.substr(8)));
  }
  // A rustup toolchain: <toolchain>/lib/rustlib/src/rust/library.
  const std::filesystem::path rustlib = tree.parent_path().parent_path();
  // For <toolchain>/lib/rustlib/src/rust/library, tree is <toolchain>/lib/rustlib/src/rust, and
  // two parents up from tree is <toolchain>/lib/rustlib.
  if (rustlib.filename() == "rustlib") {
    if (auto found = table_version(rustlib / "multirust-channel-manifest.toml", "pkg.rust")) return found;
    // Two parents above rustlib is the toolchain directory. A name such as
    // "1.70.0-x86_64-unknown-linux-gnu" gives "1.70.0", while a channel name like "stable-..."
    // starts with a letter and is skipped.
    const std::string toolchain = rustlib.parent_path().parent_path().filename().string();
    if (starts_with_digit(toolchain)) return toolchain.substr(0, toolchain.find('-'));
  }
  // Release sources carry the placeholder "0.0.0" in core's manifest, so that value is treated as
  // telling nothing.
  if (auto found = table_version(library / "core" / "Cargo.toml", "package"); found && *found != "0.0.0")
    return found;
  return std::nullopt;
}

// Returns only the first line of the trimmed output.
std::optional<std::string> rustc_version(const std::filesystem::path& rustc,
                                         std::chrono::milliseconds time_limit) {
  ProcessRequest request;
  request.program = rustc;
  request.arguments = {"--version"};
  request.time_limit = time_limit;
  auto run = run_process(request);
  if (!run || run->exit_code != 0) return std::nullopt;
  std::string_view out = trimmed(run->output);
  if (out.empty()) return std::nullopt;
  return std::string(out.substr(0, out.find('\n')));
}

// Spawn failure, timeout or a non-zero exit gives an empty vector. Otherwise the whole output is
// handed to parse_target_cfgs.
std::vector<CfgSetting> host_target_cfgs(const std::filesystem::path& rustc,
                                         std::chrono::milliseconds time_limit) {
  ProcessRequest request;
  request.program = rustc;
  request.arguments = {"--print", "cfg"};
  request.time_limit = time_limit;
  auto run = run_process(request);
  if (!run || run->exit_code != 0) return {};
  return parse_target_cfgs(run->output);
}

// "1.63.0" against "rustc 1.63.0 (hash date)" compares "1.63.0" with "1.63.0" and gives false.
bool versions_differ(std::string_view library, std::string_view rustc) {
  return release_of(library) != release_of(rustc);
}

std::filesystem::path sysroot_crate_root(const std::filesystem::path& library, std::string_view crate) {
  // For library "/x/library" and "core", this gives "/x/library/core/src/lib.rs".
  return library / std::string(crate) / "src" / "lib.rs";
}

// Crates in kOptionalSysrootCrates are not required here.
std::optional<std::filesystem::path> find_library_sources(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& dir : candidates) {
    bool complete = true;
    for (const char* crate : kSysrootCrates) {
      // The error_code overload turns filesystem errors into "not a regular file" instead of
      // throwing.
      std::error_code ec;
      // The && stops checking a directory after its first missing crate root.
      complete = complete && std::filesystem::is_regular_file(sysroot_crate_root(dir, crate), ec);
    }
    if (complete) return dir;
  }
  return std::nullopt;
}

void add_sysroot_crates(CrateGraph& graph, const std::filesystem::path& library, const Vfs& vfs) {
  // New crates get ids from the current crate count onward, which assumes a CrateId is an index
  // into graph.crates.
  const auto first = static_cast<CrateId>(graph.crates.size());
  std::vector<std::pair<std::string, CrateId>> added;
  // The required crates come first, in kSysrootCrates order, then any optional crate whose root
  // the vfs holds.
  std::vector<std::string_view> names(std::begin(kSysrootCrates), std::end(kSysrootCrates));
  for (const char* name : kOptionalSysrootCrates) {
    if (vfs.file_id(sysroot_crate_root(library, name))) names.push_back(name);
  }
  for (std::string_view name : names) {
    auto root = vfs.file_id(sysroot_crate_root(library, name));
    // find_library_sources is expected to have checked the required roots. If the vfs lacks one,
    // the method ends here, before any earlier crate gets dependency edges.
    if (!root) return;
    CrateData data;
    data.name = std::string(name);
    data.root_file = *root;
    data.package_root = library / std::string(name);
    data.library = true;
    data.sysroot = true;
    // Each crate depends on every library crate added before it: core on none, alloc on core, std
    // on core and alloc, and proc_macro on all three.
    data.dependencies = added;
    // With three project crates already in the graph, core gets id 3, alloc 4 and std 5.
    added.emplace_back(std::string(name), static_cast<CrateId>(first + added.size()));
    graph.crates.push_back(std::move(data));
  }
  // Only the crates that existed before this call get edges here; the library crates already
  // received theirs above.
  for (CrateId c = 0; c < first; ++c) {
    auto& deps = graph.crates[c].dependencies;
    for (const auto& edge : added) {
      // A crate that already has a dependency with the same name keeps it, and no second edge of
      // that name is added.
      bool named =
          std::any_of(deps.begin(), deps.end(), [&](const auto& d) { return d.first == edge.first; });
      if (!named) deps.push_back(edge);
    }
  }
}

}  // namespace kovix::rust_engine
