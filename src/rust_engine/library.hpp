#pragma once
// Reading the library crates (the standard library's and the dependencies from registries, git or
// vendored sources) behind the load: only the files their module trees reach, round by round (each
// round reads, in parallel, the module files the def maps of the previous round could not find
// yet), so the parts of a library that no `mod` with a holding cfg names are never read.

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "rust_engine/analysis.hpp"

namespace kovix::rust_engine {

struct LibraryInputs {
  std::shared_ptr<const Vfs> vfs;          // holds every library path already
  std::shared_ptr<const CrateGraph> graph;
  std::shared_ptr<TreeCache> trees;        // for the library's syntax trees
  std::uint64_t file_set_version = 0;
};

// Ends early, with what it has read, when `stop` is set.
FilledFiles read_library_files(const LibraryInputs& inputs, const std::atomic<bool>& stop);

// The `.rs` files below the sources of the sysroot crates of a library directory, sorted.
std::vector<std::filesystem::path> sysroot_paths(const std::filesystem::path& library);

}  // namespace kovix::rust_engine
