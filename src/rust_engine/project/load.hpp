#pragma once
// The project layer (project/): the Cargo project model, the workspace load, the standard
// library's sources and the library crates read behind the load.
//
// Loading a Cargo workspace into a new analysis host: the project model, every `.rs` file below
// the package roots and the Cargo root (`.kovix/build` included, `target` and `.git` left out),
// parsed in parallel, and the crate graph.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rust_engine/ide/analysis.hpp"
#include "rust_engine/project/project_model.hpp"
#include "support/result.hpp"

namespace kovix::rust_engine {

struct LoadOptions {
  bool use_cargo = true;  // false: the Cargo root alone as one crate, without running cargo
  std::chrono::milliseconds cargo_time_limit{30000};
  Logger logger;  // the host's log lines and the load's notes
  // The progress lines (what was read behind the load, and in how long); none: they go to `logger`.
  Logger progress;
  // Where the standard library's sources are looked for, in order; none: the places Rust tools
  // look (sysroot.hpp).
  std::optional<std::vector<std::filesystem::path>> library_candidates;
  // The library's files are read behind the load (the workspace is ready first), or before it returns.
  bool library_behind = true;
  // Whether the library is read behind the load at all: without, only the files questions reach
  // are read, on the spot.
  bool library_fill = true;
  // Called on the fill's own thread once it has read the library's files (not when it fails or is
  // stopped): the next snapshot takes them in, and answers that went without them can say more.
  std::function<void()> library_read;
  // How long one question may spend reading library files on the spot; one about a whole file.
  std::chrono::milliseconds on_the_spot_budget = kOnTheSpotBudget;
  std::chrono::milliseconds whole_file_budget = kWholeFileBudget;
  // How long a syntax tree nobody uses stays cached (AnalysisHost).
  std::chrono::milliseconds tree_idle_time = kTreeIdleTime;
};

struct LoadedWorkspace {
  std::unique_ptr<AnalysisHost> host;
  ProjectModel model;
  std::vector<std::string> notes;  // what the load could not do as asked (cargo failed, unreadable files)
  std::optional<std::filesystem::path> library;  // the standard library's sources, when found
  // The version those sources carry (library_version), when they carry one.
  std::optional<std::string> library_version;
  // What `rustc --print cfg` gave for the target, set on every crate (none: the engine's reading).
  std::vector<CfgSetting> target_cfgs;
};

Result<LoadedWorkspace, std::string> load_workspace(const std::filesystem::path& cargo_root,
                                                    const LoadOptions& options);

// The crate graph of a project model over the files a host knows; with `present`, only the
// generated modules it holds are attached to their packages' crates.
CrateGraph build_crate_graph(const ProjectModel& model, const Vfs& vfs,
                             const std::function<bool(FileId)>& present = nullptr);

// The crate graph of a loaded workspace over the files its host holds now, the standard library's
// crates included: a generated module written since the load joins its package's crate and one
// that left the host leaves it. The crates keep their ids while their root files stay known.
CrateGraph workspace_crate_graph(const LoadedWorkspace& workspace);

}  // namespace kovix::rust_engine
