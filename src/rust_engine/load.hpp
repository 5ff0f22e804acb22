#pragma once
// Loading a Cargo workspace into a new analysis host: the project model, every `.rs` file below
// the package roots and the Cargo root (`.kovix/build` included, `target` and `.git` left out),
// parsed in parallel, and the crate graph.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rust_engine/analysis.hpp"
#include "rust_engine/project_model.hpp"
#include "support/result.hpp"

namespace kovix::rust_engine {

struct LoadOptions {
  bool use_cargo = true;  // false: the Cargo root alone as one crate, without running cargo
  std::chrono::milliseconds cargo_time_limit{30000};
  Logger logger;  // the host's log lines and the load's notes
};

struct LoadedWorkspace {
  std::unique_ptr<AnalysisHost> host;
  ProjectModel model;
  std::vector<std::string> notes;  // what the load could not do as asked (cargo failed, unreadable files)
};

Result<LoadedWorkspace, std::string> load_workspace(const std::filesystem::path& cargo_root, const LoadOptions& options);

// The crate graph of a project model over the files a host knows.
CrateGraph build_crate_graph(const ProjectModel& model, const Vfs& vfs);

}  // namespace kovix::rust_engine
