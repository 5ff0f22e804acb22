#pragma once
// Path helpers that read paths the way Rust's `Path` does: as components, with extensions and stems
// taken from the final name by its last dot, so that every subsystem agrees on what a path holds.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kovix {

// The text after the last dot of a file name; none when the name has no dot, when its only dot is
// its first character (".rsx"), and for "..". "a." has the empty extension.
std::optional<std::string_view> file_extension(std::string_view file_name);

// The file name without its extension (".rsx" stays ".rsx", "a.b.rsx" gives "a.b").
std::string_view file_stem(std::string_view file_name);

// The components of a path with empty ones and "." dropped (a leading "." of a relative path is
// kept), so "a//b/", "a/./b" and "a/b" have the same components.
std::vector<std::filesystem::path> path_components(const std::filesystem::path& path);

// The lexical parent: "a/b" and "a/b/" give "a", "a" gives the empty path (the current directory);
// none for the empty path and for a root.
std::optional<std::filesystem::path> parent_dir(const std::filesystem::path& path);

// The nearest directory holding an entry `name` that passes `holds`, searched from the parent of
// `path` when `path` names a regular file (through a link only when `follow_links`), otherwise from
// `path` itself as given, then through the lexical ancestors that `parent_dir` gives one after
// another; the directory comes back as reached. `holds` gets the entry's path as a NUL-terminated
// text. One path is shortened in place, so the walk costs the length of the path, not its square;
// a path longer than PATH_MAX names no file that a system call can reach, so nothing is found.
std::optional<std::filesystem::path> find_dir_holding(const std::filesystem::path& path, bool follow_links,
                                                      std::string_view name,
                                                      const std::function<bool(const char* entry)>& holds);

// Whether an entry of that name can be examined, links followed (a directory counts too).
bool entry_exists(const char* path);

// The path below base, compared component by component; none when base is not a prefix. A path
// equal to base gives the empty path.
std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& base);

// The whole file as UTF-8 text; on failure, the reason as the system or the UTF-8 check gives it.
Result<std::string, std::string> read_text_file(const std::filesystem::path& path);

// A path for messages: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace kovix
