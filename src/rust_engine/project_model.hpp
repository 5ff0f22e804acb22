#pragma once
// The Cargo project at a root: its packages, their targets and their path dependencies, as
// `cargo metadata` reports them, or the root alone as one crate when cargo cannot tell.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace kovix::rust_engine {

enum class TargetKind { kLib, kBin, kTest, kExample, kBench, kBuildScript };

struct PackageTarget {
  std::string name;  // the crate name: hyphens already underscores
  TargetKind kind = TargetKind::kLib;
  std::filesystem::path root_file;
};

enum class DependencyKind { kNormal, kDev, kBuild };

struct PackageDependency {
  std::string name;  // as the code names it: the rename, else the package name, hyphens underscores
  std::filesystem::path manifest_dir;
  DependencyKind kind = DependencyKind::kNormal;
};

struct Package {
  std::string name;
  std::filesystem::path manifest_dir;
  std::vector<PackageTarget> targets;
  std::vector<PackageDependency> dependencies;  // path dependencies only
  bool workspace_member = true;                 // false for a path dependency outside the workspace
};

struct ProjectModel {
  std::filesystem::path root;
  std::vector<Package> packages;  // workspace members, then path dependencies outside them
};

// The program of `name` on PATH, as run_process needs a path; none when PATH has none.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Reads `cargo metadata --format-version 1 --offline --no-deps` at the root (and again for every
// path dependency outside the workspace, to a bounded depth). The error says why cargo failed.
Result<ProjectModel, std::string> cargo_project_model(const std::filesystem::path& cargo_program,
                                                      const std::filesystem::path& root,
                                                      std::chrono::milliseconds time_limit);

// The root as one package: src/lib.rs, else src/main.rs, else lib.rs or main.rs at the root.
ProjectModel fallback_project_model(const std::filesystem::path& root);

// Parses the JSON that `cargo metadata` prints; exposed for tests.
Result<std::vector<Package>, std::string> parse_cargo_metadata(std::string_view json);

}  // namespace kovix::rust_engine
