#include "rust_engine/syntax/vfs.hpp"

#include "support/unicode.hpp"

namespace kovix::rust_engine {

std::optional<std::filesystem::path> Vfs::normalize(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (!path.is_absolute() || !is_valid_utf8(native)) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < native.size()) {
    std::size_t end = native.find('/', i);
    if (end == std::string::npos) end = native.size();
    std::string part = native.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out = "/";
  return std::filesystem::path(out);
}

std::optional<FileId> Vfs::file_id(const std::filesystem::path& path) const {
  auto normal = normalize(path);
  if (!normal) return std::nullopt;
  auto it = ids_.find(normal->native());
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

std::optional<FileId> Vfs::intern(const std::filesystem::path& path) {
  auto normal = normalize(path);
  if (!normal) return std::nullopt;
  auto [it, added] = ids_.emplace(normal->native(), static_cast<FileId>(paths_.size()));
  if (added) paths_.push_back(*normal);
  return it->second;
}

}  // namespace kovix::rust_engine
