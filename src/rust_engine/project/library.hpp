#pragma once
// The standard library's sources and the files `std`'s prelude leads to, which the load reads before
// the workspace is ready; the rest of the library is read behind it (def/library_files.hpp).

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "rust_engine/def/database.hpp"
#include "rust_engine/def/library_files.hpp"

namespace kovix::rust_engine {

// The `.rs` files below the sources of the sysroot crates of a library directory, sorted.
std::vector<std::filesystem::path> sysroot_paths(const std::filesystem::path& library);

// The files that the names of `std`'s edition prelude lead to (the crates' roots, the prelude
// modules, the modules their imports go through and the items' own), read and parsed: what nearly
// every question about the library needs first. `paths`: the sysroot's (sysroot_paths). A file
// left out for its size comes back empty, and `log` gets its line.
std::vector<std::pair<std::filesystem::path, std::shared_ptr<const ParsedFile>>> read_prelude_files(
    const std::filesystem::path& library, const std::vector<std::filesystem::path>& paths,
    const std::shared_ptr<TreeCache>& trees, const Logger& log = {});

}  // namespace kovix::rust_engine
