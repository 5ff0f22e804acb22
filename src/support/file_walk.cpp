#include "support/file_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix {

namespace fs = std::filesystem;

namespace {

struct DirId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirId&) const = default;
};

std::optional<DirId> dir_id(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
  return DirId{info.st_dev, info.st_ino};
}

struct Frame {
  fs::directory_iterator it;
  std::optional<DirId> id;
};

bool open_frame(const fs::path& dir, std::vector<Frame>& stack) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  stack.push_back(Frame{std::move(it), dir_id(dir)});
  return true;
}

bool on_current_path(const std::vector<Frame>& stack, const std::optional<DirId>& id) {
  if (!id) return false;
  for (const Frame& frame : stack) {
    if (frame.id == id) return true;
  }
  return false;
}

}  // namespace

void walk_files(const fs::path& dir, std::string_view extension, const DirFilter& filter,
                std::vector<fs::path>& out) {
  // An explicit stack rather than recursion: a deep tree cannot exhaust the call stack.
  std::vector<Frame> stack;
  if (!open_frame(dir, stack)) return;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    fs::path path = top.it->path();
    std::error_code ec;
    fs::file_status status = top.it->status(ec);
    top.it.increment(ec);
    if (ec) top.it = fs::directory_iterator();  // a listing that fails midway ends that directory

    const std::string name = path.filename().native();
    if (fs::is_directory(status)) {
      if (is_valid_utf8(name) && !filter(name)) continue;
      std::optional<DirId> id = dir_id(path);
      if (on_current_path(stack, id)) continue;
      open_frame(path, stack);  // `top` is not used after this point
      continue;
    }
    std::optional<std::string_view> ext = file_extension(name);
    if (ext && *ext == extension && is_valid_utf8(*ext)) out.push_back(std::move(path));
  }
}

std::vector<std::filesystem::path> sorted_files(const std::filesystem::path& dir, std::string_view extension,
                                                const DirFilter& filter) {
  std::vector<std::filesystem::path> files;
  walk_files(dir, extension, filter, files);
  std::sort(files.begin(), files.end());
  return files;
}

bool accept_all_dirs(std::string_view) { return true; }

bool skip_target_and_dot_dirs(std::string_view name) { return name != "target" && !name.starts_with('.'); }

}  // namespace kovix
