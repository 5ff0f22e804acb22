/*
 * Builds the project model from `cargo metadata` output and follows path dependencies that lie
 * outside the workspace. cargo_project_model runs cargo once per manifest directory,
 * parse_cargo_metadata turns each JSON output into packages that keep only recognised targets and
 * path dependencies, and a set of manifest directories records each package once. A failure at the
 * workspace root is returned as an error, while failures on deeper dependencies are skipped.
 * fallback_project_model builds a single package from conventional file names when cargo cannot be
 * used, and find_program locates an executable on PATH.
 */
#include "rust_engine/project_model.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "rust_engine/vfs.hpp"
#include "support/process.hpp"

namespace kovix::rust_engine {
namespace {

// Path dependencies of path dependencies are followed this many levels below the workspace.
constexpr int kMaxDependencyDepth = 8;

// Cargo allows hyphens in names but Rust code does not, so "my-crate" becomes "my_crate".
std::string crate_name(std::string name) {
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// A member of an object, or null when absent (operator[] on a const object must not be asked for
// a missing key).
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  // The null value is static so the returned reference stays valid after the call.
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// When Vfs::normalize gives nothing, the path is kept as it was given.
std::filesystem::path normal(const std::filesystem::path& p) { return Vfs::normalize(p).value_or(p); }

// The first recognised string decides: ["cdylib", "rlib"] gives kLib. A list with only unknown
// strings gives none, and the caller then drops that target.
std::optional<TargetKind> target_kind(const nlohmann::json& kinds) {
  if (!kinds.is_array()) return std::nullopt;
  for (const auto& k : kinds) {
    if (!k.is_string()) continue;
    std::string s = k.get<std::string>();
    if (s == "lib" || s == "rlib" || s == "dylib" || s == "cdylib" || s == "staticlib" || s == "proc-macro")
      return TargetKind::kLib;
    if (s == "bin") return TargetKind::kBin;
    if (s == "test") return TargetKind::kTest;
    if (s == "example") return TargetKind::kExample;
    if (s == "bench") return TargetKind::kBench;
    if (s == "custom-build") return TargetKind::kBuildScript;
  }
  return std::nullopt;
}

}  // namespace

// Splits PATH on ':' and returns the first directory's entry that is a regular file executable by
// this process. Empty entries are skipped rather than read as the current directory.
std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
      std::error_code ec;
      // access with X_OK checks the execute permission. A directory with that name fails the
      // is_regular_file test.
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // The last entry has no colon after it, so find gives npos and the loop ends after checking
    // it.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::vector<Package>, std::string> parse_cargo_metadata(std::string_view text) {
  // With allow_exceptions false, malformed text yields a discarded value instead of throwing.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Err(std::string("cargo metadata printed no JSON object"));
  const auto& packages = member(json, "packages");
  if (!packages.is_array()) return Err(std::string("cargo metadata printed no package list"));
  std::vector<Package> out;
  for (const auto& p : packages) {
    // A package without a string manifest_path is skipped without an error.
    if (!p.is_object() || !member(p, "manifest_path").is_string()) continue;
    Package package;
    package.name = p.value("name", "");
    package.manifest_dir = normal(std::filesystem::path(member(p, "manifest_path").get<std::string>()).parent_path());
    if (member(p, "targets").is_array()) {
      for (const auto& t : member(p, "targets")) {
        // Targets missing src_path or name, or of an unknown kind, are dropped.
        if (!t.is_object() || !member(t, "src_path").is_string() || !member(t, "name").is_string()) continue;
        auto kind = target_kind(member(t, "kind"));
        if (!kind) continue;
        package.targets.push_back(
            PackageTarget{crate_name(member(t, "name").get<std::string>()), *kind, normal(member(t, "src_path").get<std::string>())});
      }
    }
    if (member(p, "dependencies").is_array()) {
      for (const auto& d : member(p, "dependencies")) {
        // Registry and git dependencies carry no "path", so only path dependencies are kept.
        if (!d.is_object() || !member(d, "path").is_string() || !member(d, "name").is_string()) continue;
        PackageDependency dep;
        // A renamed dependency is named as the code uses it: a dependency with package "foo-core"
        // and rename "foo" is recorded as "foo".
        dep.name = crate_name(member(d, "rename").is_string() ? member(d, "rename").get<std::string>() : member(d, "name").get<std::string>());
        dep.manifest_dir = normal(member(d, "path").get<std::string>());
        std::string k = member(d, "kind").is_string() ? member(d, "kind").get<std::string>() : "";
        // A missing or null kind means a normal dependency.
        dep.kind = k == "dev" ? DependencyKind::kDev : k == "build" ? DependencyKind::kBuild : DependencyKind::kNormal;
        package.dependencies.push_back(std::move(dep));
      }
    }
    out.push_back(std::move(package));
  }
  return out;
}

Result<ProjectModel, std::string> cargo_project_model(const std::filesystem::path& cargo_program,
                                                      const std::filesystem::path& root,
                                                      std::chrono::milliseconds time_limit) {
  ProjectModel model;
  model.root = normal(root);
  std::set<std::filesystem::path> known;
  std::vector<std::pair<std::filesystem::path, int>> todo{{model.root, 0}};
  while (!todo.empty()) {
    auto [dir, depth] = todo.back();
    todo.pop_back();
    ProcessRequest request;
    request.program = cargo_program;
    // --no-deps lists only the workspace's own packages, so dependencies are discovered by running
    // cargo again at each path dependency's manifest. --offline keeps cargo from reaching the
    // network.
    request.arguments = {"metadata", "--format-version", "1", "--offline", "--no-deps", "--manifest-path",
                         (dir / "Cargo.toml").string()};
    request.time_limit = time_limit;
    auto run = run_process(request);
    if (!run) {
      std::string why = run.error() == ProcessFailure::kTimeout ? "did not finish in time"
                        : run.error() == ProcessFailure::kSpawn ? "could not be started"
                                                                 : "failed";
      // Only the root's failure is fatal. A dependency that cargo cannot read is left out.
      if (depth == 0) return Err("cargo metadata " + why);
      continue;
    }
    if (run->exit_code != 0) {
      if (depth == 0) return Err("cargo metadata exited with code " + std::to_string(run->exit_code));
      continue;
    }
    auto packages = parse_cargo_metadata(run->output);
    if (!packages) {
      if (depth == 0) return Err(packages.error());
      continue;
    }
    for (Package& p : *packages) {
      // A package already recorded is skipped, so the first visit fixes its workspace_member flag.
      if (!known.insert(p.manifest_dir).second) continue;
      // With --no-deps cargo lists exactly the workspace's members.
      p.workspace_member = depth == 0;
      for (const PackageDependency& d : p.dependencies) {
        // Directories at depth 8 are still read, but their own dependencies are not queued. A
        // directory queued twice before it is recorded makes cargo run again, and its packages are
        // then skipped at the known check.
        if (!known.count(d.manifest_dir) && depth < kMaxDependencyDepth) todo.emplace_back(d.manifest_dir, depth + 1);
      }
      model.packages.push_back(std::move(p));
    }
  }
  return model;
}

// Only the first existing candidate becomes a target, named after the package. If none exists, the
// package has no targets.
ProjectModel fallback_project_model(const std::filesystem::path& root) {
  ProjectModel model;
  model.root = normal(root);
  Package package;
  package.manifest_dir = model.root;
  package.name = crate_name(model.root.filename().string());
  for (const char* candidate : {"src/lib.rs", "src/main.rs", "lib.rs", "main.rs"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(model.root / candidate, ec)) {
      // "src/lib.rs" and "lib.rs" give a library target; the main.rs files give a binary.
      TargetKind kind = std::string_view(candidate).ends_with("lib.rs") ? TargetKind::kLib : TargetKind::kBin;
      package.targets.push_back(PackageTarget{package.name, kind, model.root / candidate});
      break;
    }
  }
  model.packages.push_back(std::move(package));
  return model;
}

}  // namespace kovix::rust_engine
