#pragma once
// The cfgs that packages' build scripts printed in an earlier build, read from what cargo left in
// the target directory: `<profile>/build/<package>-<hash>/output`, or the same below a target
// triple's directory. Nothing here runs a build script, a procedural macro or cargo: a project
// never built has no such output, and its packages keep no build-script cfgs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/project/project_model.hpp"

namespace kovix::rust_engine {

// The most bytes of one build script's output that are read: cfg lines are short, and a larger
// output is lines of other kinds (`rerun-if-changed` for every file of a bundled C library).
inline constexpr std::uint64_t kMaxBuildOutputBytes = std::uint64_t{1} << 20;

// The cfgs of the `cargo:rustc-cfg=` and `cargo::rustc-cfg=` lines, `NAME` or `KEY="VALUE"`, in
// order and each once; a line whose cfg rustc would not take is left out.
std::vector<CfgSetting> parse_build_script_cfgs(std::string_view output);

// Sets `build_cfgs` of each package with a build script from one output below `target_directory`
// of a build of that package. Of several, it takes the one whose build script was compiled from the
// package's directory with its enabled features, as cargo's fingerprints beside them tell, and
// among equals the latest written. An output it cannot read, or above kMaxBuildOutputBytes, is
// passed over with a note; a missing directory or output changes nothing and says nothing.
void read_build_script_cfgs(const std::filesystem::path& target_directory, std::vector<Package>& packages,
                            std::vector<std::string>* notes = nullptr);

}  // namespace kovix::rust_engine
