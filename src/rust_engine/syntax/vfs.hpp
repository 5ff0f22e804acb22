#pragma once
// The engine's virtual file system: absolute, normalised paths and their 32-bit file ids.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

class Vfs {
 public:
  // The engine's form of a path: absolute, valid UTF-8, "." and "name/.." folded away and no
  // trailing separator. None for a relative or non-UTF-8 path. No link is resolved, so the form of a
  // path never depends on the disk.
  static std::optional<std::filesystem::path> normalize(const std::filesystem::path& path);

  std::optional<FileId> file_id(const std::filesystem::path& path) const;
  // The id of a path, adding it when new; none when the path has no normalised form.
  std::optional<FileId> intern(const std::filesystem::path& path);
  // An id no path has (a macro expansion's) gives the empty path.
  const std::filesystem::path& path(FileId file) const {
    return file < paths_.size() ? paths_[file] : no_path_;
  }
  std::size_t size() const { return paths_.size(); }

 private:
  std::vector<std::filesystem::path> paths_;
  std::unordered_map<std::string, FileId> ids_;
  std::filesystem::path no_path_;
};

}  // namespace kovix::rust_engine
