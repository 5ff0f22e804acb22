#pragma once
// The recursive listing of a project's files by extension.

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace kovix {

// Decides, from a subdirectory's name, whether the walk enters it.
using DirFilter = std::function<bool(std::string_view name)>;

// Appends to `out` every file below `dir` whose extension (the text after the last dot of its name,
// compared exactly) equals `extension`, in listing order, depth first: a subdirectory is walked as
// soon as it is met. Links are followed; a directory already open on the way down (a link back to
// an ancestor) is not entered again. The filter is asked about subdirectories only, and only about
// names that are valid UTF-8 (others are always entered). What cannot be listed adds nothing.
void walk_files(const std::filesystem::path& dir, std::string_view extension, const DirFilter& filter,
                std::vector<std::filesystem::path>& out);

// The same walk, its files sorted by path: for callers whose answer must not depend on the order
// in which the file system lists entries.
std::vector<std::filesystem::path> sorted_files(const std::filesystem::path& dir, std::string_view extension,
                                                const DirFilter& filter);

bool accept_all_dirs(std::string_view name);

// Keeps a walk out of build output and hidden directories: false for "target" and for names that
// begin with ".".
bool skip_target_and_dot_dirs(std::string_view name);

}  // namespace kovix
