#pragma once
// The crates of a loaded workspace and the names by which they see each other.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rust_engine/text_range.hpp"

namespace kovix::rust_engine {

using CrateId = std::uint32_t;

struct CrateData {
  std::string name;  // as code names it: hyphens become underscores
  FileId root_file = 0;
  std::filesystem::path package_root;
  std::vector<std::pair<std::string, CrateId>> dependencies;  // extern name -> crate
  // Modules that live beside the crate but outside its sources (generated ones): children of the
  // crate root unless the module tree already includes them.
  std::vector<FileId> attached_modules;
  // The enabled features, sorted, as cargo resolves them for the package; `cfg(feature = "...")`
  // reads them. Empty when unknown: then only `default` counts as enabled.
  std::vector<std::string> features;
};

struct CrateGraph {
  std::vector<CrateData> crates;
};

}  // namespace kovix::rust_engine
