#pragma once
// The crates of a loaded workspace and the names by which they see each other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

using CrateId = std::uint32_t;

// A cfg set on the compiler's command line: `name`, or `name = "value"` when it has a value.
struct CfgSetting {
  std::string name;
  std::optional<std::string> value;
  friend bool operator==(const CfgSetting&, const CfgSetting&) = default;
};

struct CrateData {
  std::string name;  // as code names it: hyphens become underscores
  FileId root_file = 0;
  std::filesystem::path package_root;
  std::vector<std::pair<std::string, CrateId>> dependencies;  // extern name -> crate
  // Modules that live beside the crate but outside its sources (generated ones): children of the
  // crate root unless the module tree already includes them.
  std::vector<FileId> attached_modules;
  // The features cargo's resolve enables for the crate's package (its default features when cargo
  // gave no resolve), sorted; what `cfg(feature = "...")` tests.
  std::vector<std::string> features{};
  // The cfgs the package's build script printed (`cargo:rustc-cfg`) in a build cargo left on disk,
  // as rustc gets them for every crate of the package but the build script's own.
  std::vector<CfgSetting> build_cfgs{};
  // The cfgs rustc sets for this machine's target (`rustc --print cfg`: `target_feature = "sse2"`
  // among them); empty where rustc was not asked, and the engine's own reading of the machine
  // stands in.
  std::vector<CfgSetting> target_cfgs{};
  std::string edition = "2021";
  // A crate nobody edits here: the standard library's, or a package from a registry, a git
  // repository or a vendored or directory source.
  bool library = false;
  // One of the standard library's crates (kSysrootCrates): its files are read behind the load.
  bool sysroot = false;
  // A test, bench or example target: no crate depends on it.
  bool test_target = false;
  // A proc-macro library: `proc_macro` is in its extern prelude without an `extern crate`.
  bool proc_macro = false;
};

struct CrateGraph {
  std::vector<CrateData> crates;
};

}  // namespace kovix::rust_engine
