#pragma once
// Path helpers that read paths the way Rust's `Path` does: as components, with extensions and stems
// taken from the final name by its last dot, so that every subsystem agrees on what a path holds.

#include <cstdint>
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

// The most bytes of a source file (Rust or component) that the analysis reads: a larger file is
// almost surely generated data, and parsing it would hold every question for many seconds and take
// gigabytes.
inline constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t{8} << 20;

// Why read_bounded_text_file refused a file.
struct ReadRefusal {
  std::string reason;                      // as read_text_file gives it, or the size against the bound
  std::optional<std::uint64_t> too_large;  // the file's size, when it is above the bound
};

// read_text_file for a file of at most `max_bytes`; a larger one is not read (its size is checked
// before, and again while it is read, as it may grow).
Result<std::string, ReadRefusal> read_bounded_text_file(const std::filesystem::path& path,
                                                        std::uint64_t max_bytes = kMaxSourceFileBytes);

// "{size} bytes, above the bound of 8 MiB": why a file was left out, for its log line.
std::string too_large_text(std::uint64_t size, std::uint64_t max_bytes = kMaxSourceFileBytes);

// A path for messages: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace kovix
