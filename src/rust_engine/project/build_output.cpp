#include "rust_engine/project/build_output.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "support/paths.hpp"

namespace kovix::rust_engine {
namespace fs = std::filesystem;
namespace {

// Cargo's fingerprint of running a package's build script, and of compiling it.
constexpr const char* kRunFingerprint = "run-build-script-build-script-build";
constexpr const char* kCompileFingerprint = "build-script-build-script-build";
// A fingerprint record or a build script's dependency list: a few hundred bytes.
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_identifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "proc-macro2" of a unit's directory "proc-macro2-328d080062ee0258"; none for another name.
std::optional<std::string_view> unit_package(std::string_view dir_name) {
  std::size_t dash = dir_name.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == dir_name.size()) return std::nullopt;
  std::string_view hash = dir_name.substr(dash + 1);
  if (!std::all_of(hash.begin(), hash.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return dir_name.substr(0, dash);
}

// Links are not followed: what is read stays below the target directory.
bool is_real_directory(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

std::vector<std::string> entry_names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

// The directories cargo builds a profile in: `<profile>` and `<triple>/<profile>`, each holding a
// `build` directory.
std::vector<fs::path> profile_dirs(const fs::path& target) {
  std::vector<fs::path> out;
  for (const std::string& name : entry_names(target)) {
    fs::path dir = target / name;
    if (name.starts_with('.') || !is_real_directory(dir)) continue;
    if (is_real_directory(dir / "build")) {
      out.push_back(dir);
    } else if (name.find('-') != std::string::npos) {
      for (const std::string& inner : entry_names(dir)) {
        if (!inner.starts_with('.') && is_real_directory(dir / inner / "build")) out.push_back(dir / inner);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> read_record(const fs::path& p) {
  auto text = read_bounded_text_file(p, kMaxRecordBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// A fingerprint file holds the hash's little-endian bytes in hex.
std::optional<std::uint64_t> fingerprint_hash(std::string_view hex) {
  hex = trim(hex);
  if (hex.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t byte = 0; byte < 8; ++byte) {
    unsigned v = 0;
    for (char c : hex.substr(byte * 2, 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                             ? c - '0'
                                             : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    value |= std::uint64_t{v} << (8 * byte);
  }
  return value;
}

// One build script run that left an output.
struct Run {
  fs::path profile;
  std::string unit;  // "<package>-<hash>", the same below build/ and .fingerprint/
  fs::file_time_type written;
  // What the fingerprints tell of the compile of its build script, once looked at.
  bool examined = false;
  std::optional<std::string> sources{};  // the dependency list of the compiled build script
  std::optional<std::vector<std::string>> features{};
};

class Reader {
 public:
  explicit Reader(const fs::path& target) : profiles_(profile_dirs(target)) {}

  // The runs that left an output for packages of these names.
  std::map<std::string, std::vector<Run>> runs(const std::set<std::string>& names) {
    std::map<std::string, std::vector<Run>> out;
    for (const fs::path& profile : profiles_) {
      for (std::string& unit : entry_names(profile / "build")) {
        auto package = unit_package(unit);
        if (!package || !names.count(std::string(*package))) continue;
        fs::path dir = profile / "build" / unit;
        std::error_code ec;
        if (!is_real_directory(dir) ||
            fs::symlink_status(dir / "output", ec).type() != fs::file_type::regular)
          continue;
        fs::file_time_type written = fs::last_write_time(dir / "output", ec);
        out[std::string(*package)].push_back(Run{profile, std::move(unit), written});
      }
    }
    return out;
  }

  // Links the run to the compile of its build script: the run's fingerprint lists the compile's
  // fingerprint hash among its dependencies, and the compile's directory has that hash in a file.
  void examine(Run& run, std::string_view package) {
    if (run.examined) return;
    run.examined = true;
    auto record =
        read_record(run.profile / ".fingerprint" / run.unit / (std::string(kRunFingerprint) + ".json"));
    if (!record) return;
    nlohmann::json json = nlohmann::json::parse(*record, nullptr, false);
    if (!json.is_object() || !json.contains("deps") || !json["deps"].is_array()) return;
    std::set<std::uint64_t> hashes;
    for (const auto& dep : json["deps"]) {
      if (dep.is_array() && !dep.empty() && dep.back().is_number_unsigned())
        hashes.insert(dep.back().get<std::uint64_t>());
    }
    const auto& compiles = compiled_build_scripts(run.profile, package);
    for (std::uint64_t h : hashes) {
      auto it = compiles.find(h);
      if (it == compiles.end()) continue;
      const std::string& unit = it->second;
      if (auto compile = read_record(run.profile / ".fingerprint" / unit /
                                     (std::string(kCompileFingerprint) + ".json"))) {
        nlohmann::json c = nlohmann::json::parse(*compile, nullptr, false);
        // "features" is a list written into a string: "[\"default\", \"std\"]".
        if (c.is_object() && c.contains("features") && c["features"].is_string()) {
          nlohmann::json list = nlohmann::json::parse(c["features"].get<std::string>(), nullptr, false);
          if (list.is_array() &&
              std::all_of(list.begin(), list.end(), [](const auto& f) { return f.is_string(); })) {
            std::vector<std::string> features = list.get<std::vector<std::string>>();
            std::sort(features.begin(), features.end());
            run.features = std::move(features);
          }
        }
      }
      std::string hash = unit.substr(unit.rfind('-') + 1);
      if (auto deps = read_record(run.profile / "build" / unit / ("build_script_build-" + hash + ".d"))) {
        std::string_view first(*deps);
        first = first.substr(0, first.find('\n'));
        if (std::size_t colon = first.find(": "); colon != std::string_view::npos)
          run.sources = std::string(trim(first.substr(colon + 2)));
      }
      return;
    }
  }

 private:
  // By fingerprint hash, the units in which the package's build script was compiled.
  const std::map<std::uint64_t, std::string>& compiled_build_scripts(const fs::path& profile,
                                                                     std::string_view package) {
    auto key = std::make_pair(profile, std::string(package));
    auto [it, fresh] = compiles_.try_emplace(key);
    if (!fresh) return it->second;
    auto listed = fingerprint_dirs_.try_emplace(profile);
    if (listed.second) listed.first->second = entry_names(profile / ".fingerprint");
    for (const std::string& unit : listed.first->second) {
      if (unit_package(unit) != package) continue;
      if (auto text = read_record(profile / ".fingerprint" / unit / kCompileFingerprint)) {
        if (auto hash = fingerprint_hash(*text)) it->second.emplace(*hash, unit);
      }
    }
    return it->second;
  }

  std::vector<fs::path> profiles_;
  std::map<fs::path, std::vector<std::string>> fingerprint_dirs_;
  std::map<std::pair<fs::path, std::string>, std::map<std::uint64_t, std::string>> compiles_;
};

// 1 where what cargo left says the run is of this package's build, -1 where it says otherwise, 0
// where it says nothing.
int source_match(const Run& run, const Package& package) {
  if (!run.sources) return 0;
  // Make writes a blank in a path as "\ ".
  std::string dir;
  for (char c : package.manifest_dir.string()) {
    if (c == ' ') dir += '\\';
    dir += c;
  }
  if (run.sources->starts_with(dir + "/")) return 1;
  // A workspace member's build script is named relative to the workspace: no version to tell.
  return run.sources->starts_with('/') ? -1 : 0;
}

int features_match(const Run& run, const Package& package) {
  if (!run.features) return 0;
  return *run.features == package.features ? 1 : -1;
}

}  // namespace

std::vector<CfgSetting> parse_build_script_cfgs(std::string_view output) {
  std::vector<CfgSetting> out;
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    std::string_view rest;
    for (std::string_view prefix : {"cargo::rustc-cfg=", "cargo:rustc-cfg="}) {
      if (line.starts_with(prefix)) {
        rest = trim(line.substr(prefix.size()));
        break;
      }
    }
    if (rest.empty()) continue;
    CfgSetting cfg;
    std::size_t equals = rest.find('=');
    cfg.name = std::string(trim(rest.substr(0, equals)));
    if (!is_identifier(cfg.name)) continue;
    if (equals != std::string_view::npos) {
      std::string_view value = trim(rest.substr(equals + 1));
      // A value with an escape is one the cfg predicates never compare equal to.
      if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
      value = value.substr(1, value.size() - 2);
      if (value.find_first_of("\"\\") != std::string_view::npos) continue;
      cfg.value = std::string(value);
    }
    if (std::find(out.begin(), out.end(), cfg) == out.end()) out.push_back(std::move(cfg));
  }
  return out;
}

void read_build_script_cfgs(const fs::path& target_directory, std::vector<Package>& packages,
                            std::vector<std::string>* notes) {
  auto has_build_script = [](const Package& p) {
    return std::any_of(p.targets.begin(), p.targets.end(),
                       [](const PackageTarget& t) { return t.kind == TargetKind::kBuildScript; });
  };
  std::set<std::string> names;
  for (const Package& p : packages) {
    if (has_build_script(p)) names.insert(p.name);
  }
  if (names.empty() || target_directory.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(target_directory, ec)) return;
  Reader reader(target_directory);
  std::map<std::string, std::vector<Run>> runs = reader.runs(names);
  for (Package& package : packages) {
    auto found = runs.find(package.name);
    if (found == runs.end() || !has_build_script(package)) continue;
    std::vector<Run>& candidates = found->second;
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (candidates.size() > 1) {
      for (Run& run : candidates) reader.examine(run, package.name);
    }
    // The build of this package's version with its features first, then the latest written; the
    // unit's name makes the order the same on every load.
    std::vector<std::tuple<int, int, fs::file_time_type, std::string_view>> rank;
    for (const Run& r : candidates)
      rank.emplace_back(source_match(r, package), features_match(r, package), r.written, r.unit);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank[a] > rank[b]; });
    for (std::size_t i : order) {
      fs::path output = candidates[i].profile / "build" / candidates[i].unit / "output";
      auto text = read_bounded_text_file(output, kMaxBuildOutputBytes);
      if (text) {
        package.build_cfgs = parse_build_script_cfgs(*text);
        break;
      }
      if (notes) {
        notes->push_back((text.error().too_large ? "left out " : "cannot read ") + display_path(output) +
                         ": " + text.error().reason);
      }
    }
  }
}

}  // namespace kovix::rust_engine
