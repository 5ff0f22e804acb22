#include "support/file_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A directory open on the way down.
struct Frame {
  DIR* dir;
  fs::path path;
  // Only a link can lead back to an ancestor, so ids are looked at only below one.
  bool below_link;
  std::optional<DirId> id;  // fetched when first needed
  bool id_fetched = false;
};

DIR* open_dir_at(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return dir;
}

const std::optional<DirId>& id_of(Frame& frame) {
  if (!frame.id_fetched) {
    frame.id_fetched = true;
    struct stat info {};
    if (::fstat(::dirfd(frame.dir), &info) == 0) frame.id = DirId{info.st_dev, info.st_ino};
  }
  return frame.id;
}

// Closes what is still open however the walk ends.
struct Frames : std::vector<Frame> {
  Frames() = default;
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;
  ~Frames() {
    for (Frame& frame : *this) ::closedir(frame.dir);
  }
};

bool on_current_path(Frames& stack, const DirId& id) {
  return std::ranges::any_of(stack, [&id](Frame& frame) { return id_of(frame) == id; });
}

}  // namespace

void walk_files(const fs::path& dir, std::string_view extension, const DirFilter& filter,
                std::vector<fs::path>& out) {
  // An explicit stack rather than recursion: a deep tree cannot exhaust the call stack. The kind
  // of each entry comes with its listing; only links and entries of unknown kind are examined.
  Frames stack;
  DIR* root = open_dir_at(AT_FDCWD, dir.c_str());
  if (root == nullptr) return;
  stack.push_back(Frame{root, dir, false, std::nullopt, false});
  while (!stack.empty()) {
    Frame& top = stack.back();
    errno = 0;
    const dirent* entry = ::readdir(top.dir);
    if (entry == nullptr) {  // the end, or a listing that fails midway ends that directory
      ::closedir(top.dir);
      stack.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = entry->d_type == DT_DIR;
    const bool is_link = entry->d_type == DT_LNK;
    std::optional<DirId> target;
    if (is_link || entry->d_type == DT_UNKNOWN || (is_directory && top.below_link)) {
      struct stat info {};
      if (::fstatat(::dirfd(top.dir), entry->d_name, &info, 0) == 0) {
        is_directory = S_ISDIR(info.st_mode);
        target = DirId{info.st_dev, info.st_ino};
      } else {
        is_directory = false;  // a dangling link: listed by name
      }
    }
    if (is_directory) {
      if (is_valid_utf8(name) && !filter(name)) continue;
      const bool below_link = top.below_link || is_link;
      if (below_link && target && on_current_path(stack, *target)) continue;
      DIR* sub = open_dir_at(::dirfd(top.dir), entry->d_name);
      if (sub == nullptr) continue;
      fs::path path = top.path / name;
      stack.push_back(Frame{sub, std::move(path), below_link, std::nullopt,
                            false});  // `top` is not used after this point
      continue;
    }
    std::optional<std::string_view> ext = file_extension(name);
    if (ext && *ext == extension && is_valid_utf8(*ext)) out.push_back(top.path / name);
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
