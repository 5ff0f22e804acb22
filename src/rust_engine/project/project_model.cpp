/*
 * Builds the project model by running `cargo metadata` offline and turning its JSON into packages,
 * targets, dependencies and enabled features. cargo_project_model first asks for the full resolve.
 * When that fails for any reason but a time-out, it writes a note naming what cargo could not
 * fetch and hands over to path_project_model, which reruns cargo with `--no-deps` at the root and
 * then at each path dependency's directory. parse_cargo_metadata reads the package list first,
 * then lets a resolve, when present, replace each package's dependencies and features.
 * fallback_project_model needs no cargo and picks one root file by probing fixed paths.
 */
#include "rust_engine/project/project_model.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "rust_engine/syntax/vfs.hpp"
#include "support/process.hpp"

namespace kovix::rust_engine {
namespace {

// Path dependencies of path dependencies are followed this many levels below the workspace.
constexpr int kMaxDependencyDepth = 8;
// Cargo's error output kept to explain a failed resolve.
constexpr std::size_t kKeptErrorBytes = 64 * 1024;

// Every hyphen becomes an underscore, so "serde-json" turns into the crate name "serde_json";
// package, target and dependency names all pass through here.
std::string crate_name(std::string name) {
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// A member of an object, or null when absent (operator[] on a const object must not be asked for
// a missing key).
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  // Static so the returned reference outlives the call; callers then test it with is_string or
  // is_array like any other member.
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// When Vfs::normalize gives no path, the path is kept as written rather than dropped.
std::filesystem::path normal(const std::filesystem::path& p) { return Vfs::normalize(p).value_or(p); }

// Anything other than "dev" or "build", including a null or missing kind, counts as a normal
// dependency.
DependencyKind dependency_kind(const nlohmann::json& kind) {
  std::string k = kind.is_string() ? kind.get<std::string>() : "";
  return k == "dev" ? DependencyKind::kDev : k == "build" ? DependencyKind::kBuild : DependencyKind::kNormal;
}

// The features `default` turns on, through the features it names; `dep:x` and `x/y` entries turn
// on dependencies and their features, not features of this package.
std::vector<std::string> default_features(const nlohmann::json& table) {
  // A worklist from "default", with `on` doubling as the visited set so a cycle such as
  // default→a→default ends. Only names that are keys of the table are recorded. Example:
  // {"default":["std","dep:log"],"std":["alloc","serde/std"],"alloc":[]} yields alloc, default,
  // std. A table without "default" yields nothing.
  std::set<std::string> on;
  if (!table.is_object()) return {};
  std::vector<std::string> todo{"default"};
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    auto it = table.find(name);
    if (it == table.end() || !on.insert(name).second || !it->is_array()) continue;
    for (const auto& entry : *it) {
      if (!entry.is_string()) continue;
      std::string e = entry.get<std::string>();
      if (e.starts_with("dep:") || e.find('/') != std::string::npos) continue;
      todo.push_back(std::move(e));
    }
  }
  return {on.begin(), on.end()};
}

// The first recognised string decides; every library flavour, proc-macro included, maps to kLib.
// An array with none recognised gives none, and the caller then drops that target.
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

// PATH is split on ':'. Empty entries are skipped rather than read as the current directory. The
// first regular file the process may execute wins.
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
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::vector<Package>, std::string> parse_cargo_metadata(std::string_view text,
                                                               std::filesystem::path* target_directory) {
  // Parsing with exceptions turned off: malformed text becomes a discarded value and is reported
  // as an error instead of throwing.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return Err(std::string("cargo metadata printed no JSON object"));
  const auto& packages = member(json, "packages");
  if (!packages.is_array()) return Err(std::string("cargo metadata printed no package list"));
  // Left empty when cargo names no target directory or names an empty one.
  if (target_directory) {
    const auto& dir = member(json, "target_directory");
    *target_directory = dir.is_string() && !dir.get<std::string>().empty()
                            ? normal(std::filesystem::path(dir.get<std::string>()))
                            : std::filesystem::path();
  }
  std::set<std::string> members;
  if (member(json, "workspace_members").is_array()) {
    for (const auto& id : member(json, "workspace_members")) {
      if (id.is_string()) members.insert(id.get<std::string>());
    }
  }
  std::vector<Package> out;
  std::map<std::string, std::size_t> by_id;
  std::vector<const nlohmann::json*> source_of;
  for (const auto& p : packages) {
    // A package without a manifest path is skipped, and since it gets no by_id entry, resolve
    // nodes naming it are ignored too.
    if (!p.is_object() || !member(p, "manifest_path").is_string()) continue;
    Package package;
    package.name = p.value("name", "");
    package.manifest_dir =
        normal(std::filesystem::path(member(p, "manifest_path").get<std::string>()).parent_path());
    const std::string id = member(p, "id").is_string() ? member(p, "id").get<std::string>() : "";
    // Without a member list every package counts as one (a fixture or an older cargo).
    package.workspace_member = members.empty() || members.count(id);
    const std::string source = member(p, "source").is_string() ? member(p, "source").get<std::string>() : "";
    package.library = !source.empty() && !source.starts_with("path+");
    // Targets inherit the package's edition, "2015" when the manifest gives none, unless a target
    // states its own.
    std::string package_edition =
        member(p, "edition").is_string() ? member(p, "edition").get<std::string>() : "2015";
    if (member(p, "targets").is_array()) {
      for (const auto& t : member(p, "targets")) {
        if (!t.is_object() || !member(t, "src_path").is_string() || !member(t, "name").is_string()) continue;
        auto kind = target_kind(member(t, "kind"));
        if (!kind) continue;
        PackageTarget target{crate_name(member(t, "name").get<std::string>()), *kind,
                             normal(member(t, "src_path").get<std::string>()), package_edition};
        if (member(t, "edition").is_string()) target.edition = member(t, "edition").get<std::string>();
        if (member(t, "kind").is_array()) {
          // Any "proc-macro" entry in the kind list marks the target, even when an earlier entry
          // already decided its kind.
          for (const auto& k : member(t, "kind")) target.proc_macro = target.proc_macro || k == "proc-macro";
        }
        package.targets.push_back(std::move(target));
      }
    }
    if (member(p, "dependencies").is_array()) {
      for (const auto& d : member(p, "dependencies")) {
        // Only dependencies with a "path" are kept, so without a resolve just the path
        // dependencies appear; registry and git ones have no path.
        if (!d.is_object() || !member(d, "path").is_string() || !member(d, "name").is_string()) continue;
        PackageDependency dep;
        // The rename, when given, is the name the code uses, so it wins over the package name.
        dep.name = crate_name(member(d, "rename").is_string() ? member(d, "rename").get<std::string>()
                                                              : member(d, "name").get<std::string>());
        dep.manifest_dir = normal(member(d, "path").get<std::string>());
        dep.kind = dependency_kind(member(d, "kind"));
        package.dependencies.push_back(std::move(dep));
      }
    }
    package.features = default_features(member(p, "features"));
    // A package with an empty id stays in the list but no resolve node can reach it.
    if (!id.empty()) by_id.emplace(id, out.size());
    out.push_back(std::move(package));
  }

  // The resolve, when cargo printed one, replaces the path dependencies and the default features
  // with what it resolved.
  const auto& nodes = member(member(json, "resolve"), "nodes");
  // Output from `--no-deps` carries no resolve; the path dependencies and default features then
  // stand.
  if (!nodes.is_array()) return out;
  for (const auto& node : nodes) {
    auto at =
        member(node, "id").is_string() ? by_id.find(member(node, "id").get<std::string>()) : by_id.end();
    if (at == by_id.end()) continue;
    Package& package = out[at->second];
    package.dependencies.clear();
    for (const auto& d : member(node, "deps").is_array() ? member(node, "deps") : nlohmann::json::array()) {
      auto to = member(d, "pkg").is_string() ? by_id.find(member(d, "pkg").get<std::string>()) : by_id.end();
      // An edge to a package absent from the list, or without a name, is dropped.
      if (to == by_id.end() || !member(d, "name").is_string()) continue;
      std::vector<DependencyKind> kinds;
      if (member(d, "dep_kinds").is_array()) {
        for (const auto& k : member(d, "dep_kinds")) kinds.push_back(dependency_kind(member(k, "kind")));
      }
      // An entry with no dep_kinds is read as one normal dependency.
      if (kinds.empty()) kinds.push_back(DependencyKind::kNormal);
      // One entry per kind, with exact repeats dropped: dep_kinds
      // [{kind:null},{kind:null,target:"cfg(unix)"}] collapse into a single kNormal entry.
      for (DependencyKind kind : kinds) {
        PackageDependency dep{crate_name(member(d, "name").get<std::string>()), out[to->second].manifest_dir,
                              kind};
        if (std::find(package.dependencies.begin(), package.dependencies.end(), dep) ==
            package.dependencies.end())
          package.dependencies.push_back(std::move(dep));
      }
    }
    package.features.clear();
    if (member(node, "features").is_array()) {
      for (const auto& f : member(node, "features")) {
        if (f.is_string()) package.features.push_back(f.get<std::string>());
      }
    }
    // Sorted so features keep the same order as the default-feature path, which comes out of a
    // std::set.
    std::sort(package.features.begin(), package.features.end());
  }
  return out;
}

// Each marker's occurrences are scanned in turn, so names come grouped by marker, then by
// position, each kept once.
std::vector<std::string> missing_packages(std::string_view errors) {
  std::vector<std::string> out;
  // "no matching package named `x` found" (offline resolution) and "failed to download `x v1.0.0`".
  for (std::string_view marker :
       {"no matching package named `", "failed to download `", "failed to download from `"}) {
    for (std::size_t at = errors.find(marker); at != std::string_view::npos;
         at = errors.find(marker, at + 1)) {
      std::size_t start = at + marker.size();
      std::size_t end = errors.find('`', start);
      // A marker with no closing backtick ends the scan for that marker.
      if (end == std::string_view::npos) break;
      std::string name(errors.substr(start, end - start));
      // The name stops at the first blank, so "failed to download `serde v1.0.0`" gives "serde".
      if (std::size_t blank = name.find(' '); blank != std::string::npos) name.resize(blank);
      if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
        out.push_back(std::move(name));
    }
  }
  return out;
}

namespace {

std::string failure_text(const Result<ProcessOutput, ProcessFailure>& run) {
  // The process ran but exited non-zero; a failure to run is described by its kind instead.
  if (run) return "cargo metadata exited with code " + std::to_string(run->exit_code);
  return run.error() == ProcessFailure::kTimeout ? "cargo metadata did not finish in time"
         : run.error() == ProcessFailure::kSpawn ? "cargo metadata could not be started"
                                                 : "cargo metadata failed";
}

// The first line of cargo's error output that says what went wrong.
std::string first_error_line(std::string_view errors) {
  // Returns the first line that begins with "error", or an empty string when none does, which
  // leaves the note without a reason.
  for (std::size_t at = 0; at < errors.size();) {
    std::size_t end = errors.find('\n', at);
    if (end == std::string_view::npos) end = errors.size();
    std::string_view line = errors.substr(at, end - at);
    if (line.starts_with("error")) return std::string(line);
    at = end + 1;
  }
  return "";
}

ProcessRequest metadata_request(const std::filesystem::path& cargo, const std::filesystem::path& dir,
                                std::chrono::milliseconds time_limit, bool no_deps) {
  ProcessRequest request;
  request.program = cargo;
  // Always offline, so a dependency that has not been downloaded fails the resolve instead of
  // reaching the network.
  request.arguments = {"metadata", "--format-version", "1", "--offline"};
  if (no_deps) request.arguments.push_back("--no-deps");
  request.arguments.insert(request.arguments.end(), {"--manifest-path", (dir / "Cargo.toml").string()});
  request.time_limit = time_limit;
  // Caps the error output kept, which missing_packages and first_error_line later read, at 64 KiB.
  request.error_limit = kKeptErrorBytes;
  // Cargo reads its configuration (source replacement, vendored directories) from the directories
  // above where it runs, as it does for a build started in the project.
  request.working_directory = dir;
  return request;
}

// The workspace and its path dependencies, each manifest read with `--no-deps`.
Result<ProjectModel, std::string> path_project_model(const std::filesystem::path& cargo_program,
                                                     const std::filesystem::path& root,
                                                     std::chrono::milliseconds time_limit) {
  ProjectModel model;
  model.root = root;
  std::set<std::filesystem::path> known;
  // A stack of (directory, depth) pairs, root at depth 0, read depth-first.
  std::vector<std::pair<std::filesystem::path, int>> todo{{model.root, 0}};
  while (!todo.empty()) {
    auto [dir, depth] = todo.back();
    todo.pop_back();
    auto run = run_process(metadata_request(cargo_program, dir, time_limit, true));
    // A failure at the root fails the whole model; at a dependency, only that dependency's
    // packages are lost.
    if (!run || run->exit_code != 0) {
      if (depth == 0) return Err(failure_text(run));
      continue;
    }
    std::filesystem::path target_directory;
    auto packages = parse_cargo_metadata(run->output, &target_directory);
    if (!packages) {
      if (depth == 0) return Err(packages.error());
      continue;
    }
    // A path dependency's own target directory is not where the workspace builds it.
    if (depth == 0) model.target_directory = std::move(target_directory);
    for (Package& p : *packages) {
      // Packages are kept once per manifest directory. A directory queued twice before it is read
      // runs cargo twice, but its packages are kept only once.
      if (!known.insert(p.manifest_dir).second) continue;
      // With --no-deps cargo lists exactly the workspace's members.
      p.workspace_member = depth == 0;
      for (const PackageDependency& d : p.dependencies) {
        // Dependencies are queued only below depth 8, so directories at depth 8 are read but their
        // own dependencies are not.
        if (!known.count(d.manifest_dir) && depth < kMaxDependencyDepth)
          todo.emplace_back(d.manifest_dir, depth + 1);
      }
      model.packages.push_back(std::move(p));
    }
  }
  return model;
}

}  // namespace

Result<ProjectModel, std::string> cargo_project_model(const std::filesystem::path& cargo_program,
                                                      const std::filesystem::path& root,
                                                      std::chrono::milliseconds time_limit,
                                                      std::string* note) {
  const std::filesystem::path dir = normal(root);
  auto run = run_process(metadata_request(cargo_program, dir, time_limit, false));
  if (run && run->exit_code == 0) {
    ProjectModel model;
    auto packages = parse_cargo_metadata(run->output, &model.target_directory);
    if (!packages) return Err(packages.error());
    model.root = dir;
    // Members first, in cargo's order, then the dependencies.
    std::stable_partition(packages->begin(), packages->end(),
                          [](const Package& p) { return p.workspace_member; });
    model.packages = std::move(*packages);
    return model;
  }
  // A time-out would only repeat itself.
  if (!run && run.error() == ProcessFailure::kTimeout) return Err(failure_text(run));
  if (note) {
    std::string why;
    if (run) {
      auto missing = missing_packages(run->error_output);
      for (const std::string& name : missing) why += (why.empty() ? "" : ", ") + name;
      // The reason is either "not available offline: foo, bar", or cargo's first error line when
      // no missing names were found; a process that could not start leaves it empty.
      why = missing.empty() ? first_error_line(run->error_output) : "not available offline: " + why;
    }
    *note = "cargo metadata could not resolve the dependencies" +
            (why.empty() ? std::string() : " (" + why + ")") +
            "; loading the workspace and its path dependencies without them";
  }
  // The note is already written, so a fallback that fails at the root still leaves the note
  // alongside its error.
  return path_project_model(cargo_program, dir, time_limit);
}

ProjectModel fallback_project_model(const std::filesystem::path& root) {
  ProjectModel model;
  model.root = normal(root);
  Package package;
  package.manifest_dir = model.root;
  package.name = crate_name(model.root.filename().string());
  // Only the first candidate that exists becomes a target: lib when it ends in "lib.rs", else bin,
  // with the default edition. When none exists, the package has no targets.
  for (const char* candidate : {"src/lib.rs", "src/main.rs", "lib.rs", "main.rs"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(model.root / candidate, ec)) {
      TargetKind kind = std::string_view(candidate).ends_with("lib.rs") ? TargetKind::kLib : TargetKind::kBin;
      package.targets.push_back(PackageTarget{package.name, kind, model.root / candidate});
      break;
    }
  }
  model.packages.push_back(std::move(package));
  return model;
}

}  // namespace kovix::rust_engine
