#pragma once
// Where generated modules live: ROOT/.kovix/build mirrors the tree of ROOT/src, ROOT being the
// component's Cargo root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kovix::bridge {

// The nearest directory holding an entry named Cargo.toml, searched from the path's parent when the
// path is a regular file (not through a link), otherwise from the path itself.
std::optional<std::filesystem::path> find_cargo_root(const std::filesystem::path& path);

// ROOT/.kovix/build/R with R the component's path below ROOT/src and its extension replaced by "rs";
// none without a Cargo root, outside ROOT/src, for ROOT/src itself, or when R holds "..", so that
// nothing is ever placed outside the build directory.
std::optional<std::filesystem::path> generated_path(const std::filesystem::path& component_path);
// The same below a Cargo root already found.
std::optional<std::filesystem::path> generated_path_below(const std::filesystem::path& cargo_root,
                                                          const std::filesystem::path& component_path);

// For a path inside a build directory, the directory above its first ".kovix/build" pair and the
// path below "build"; none when no component follows "build".
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> split_build_path(
    const std::filesystem::path& path);

// True for a file with the extension "rs" below a directory .kovix/build (the line-map files, with the
// extension "map", are not).
bool is_generated_rs(const std::filesystem::path& path);

// The name of the new file a write of `name` fills before it is renamed over `name`: hidden, and
// distinct per process and per write.
std::string temporary_write_name(std::string_view name, std::uint64_t process, std::uint64_t serial);
// True for such a file below a directory .kovix/build: it comes and goes with every write.
bool is_temporary_write(const std::filesystem::path& path);

}  // namespace kovix::bridge
