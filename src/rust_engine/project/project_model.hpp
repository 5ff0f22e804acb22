#pragma once
// The Cargo project at a root: its packages, their targets, their resolved dependencies and
// enabled features, as `cargo metadata` reports them, or the root alone as one crate when cargo
// cannot tell.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "support/result.hpp"

namespace kovix::rust_engine {

enum class TargetKind { kLib, kBin, kTest, kExample, kBench, kBuildScript };

struct PackageTarget {
  std::string name;  // the crate name: hyphens already underscores
  TargetKind kind = TargetKind::kLib;
  std::filesystem::path root_file;
  std::string edition = "2015";
  bool proc_macro = false;  // a library of kind "proc-macro"
};

enum class DependencyKind { kNormal, kDev, kBuild };

struct PackageDependency {
  std::string name;  // as the code names it: the rename, else the package name, hyphens underscores
  std::filesystem::path manifest_dir;
  DependencyKind kind = DependencyKind::kNormal;
  friend bool operator==(const PackageDependency&, const PackageDependency&) = default;
};

struct Package {
  std::string name;
  std::filesystem::path manifest_dir;
  std::vector<PackageTarget> targets;
  // With cargo's resolve: every dependency it resolved, one entry per kind. Without it: the path
  // dependencies only.
  std::vector<PackageDependency> dependencies;
  bool workspace_member = true;  // false for a dependency outside the workspace
  // From a registry, a git repository, a vendored or a directory source: code nobody edits here.
  bool library = false;
  std::vector<std::string> features{};  // enabled, sorted: from the resolve, else the default ones
  // What its build script printed with `cargo:rustc-cfg` in an earlier build (build_output.hpp).
  std::vector<CfgSetting> build_cfgs{};
};

struct ProjectModel {
  std::filesystem::path root;
  std::vector<Package> packages;  // workspace members, then path dependencies outside them
  // Where cargo builds the workspace (`target_directory`); empty when cargo did not say.
  std::filesystem::path target_directory;
};

// The program of `name` on PATH, as run_process needs a path; none when PATH has none.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Reads `cargo metadata --format-version 1 --offline` at the root, with the resolved dependency
// graph. When that fails (a dependency not downloaded), falls back to `--no-deps` at the root and
// again for every path dependency outside the workspace, to a bounded depth, and says so in
// `note`, naming the packages cargo could not find. The error says why cargo failed.
Result<ProjectModel, std::string> cargo_project_model(const std::filesystem::path& cargo_program,
                                                      const std::filesystem::path& root,
                                                      std::chrono::milliseconds time_limit,
                                                      std::string* note = nullptr);

// The packages that cargo's error output says it could not find offline, in order, each once.
std::vector<std::string> missing_packages(std::string_view cargo_errors);

// The root as one package: src/lib.rs, else src/main.rs, else lib.rs or main.rs at the root.
ProjectModel fallback_project_model(const std::filesystem::path& root);

// Parses the JSON that `cargo metadata` prints, with or without its resolve; exposed for tests.
// With `target_directory`, sets it to the directory cargo builds in, or empty when it names none.
Result<std::vector<Package>, std::string> parse_cargo_metadata(
    std::string_view json, std::filesystem::path* target_directory = nullptr);

}  // namespace kovix::rust_engine
