#include "support/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "support/unicode.hpp"

namespace kovix {

namespace fs = std::filesystem;

std::optional<std::string_view> file_extension(std::string_view file_name) {
  if (file_name == "..") return std::nullopt;
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string_view file_stem(std::string_view file_name) {
  if (file_name == "..") return file_name;
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return file_name;
  return file_name.substr(0, dot);
}

std::vector<fs::path> path_components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& element : path) {
    const std::string& text = element.native();
    if (text.empty()) continue;
    if (text == "." && !(out.empty() && path.is_relative())) continue;
    out.push_back(element);
  }
  return out;
}

namespace {

fs::path join_components(const std::vector<fs::path>& components, std::size_t from, std::size_t to) {
  fs::path out;
  for (std::size_t i = from; i < to; ++i) out /= components[i];
  return out;
}

}  // namespace

std::optional<fs::path> parent_dir(const fs::path& path) {
  std::vector<fs::path> components = path_components(path);
  if (components.empty()) return std::nullopt;
  if (components.back().has_root_directory()) return std::nullopt;
  return join_components(components, 0, components.size() - 1);
}

bool entry_exists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

std::optional<fs::path> find_dir_holding(const fs::path& path, bool follow_links, std::string_view name,
                                         const std::function<bool(const char* entry)>& holds) {
  if (path.native().size() >= PATH_MAX) return std::nullopt;
  struct stat info {};
  const int status = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  std::optional<fs::path> start = path;
  if (status == 0 && S_ISREG(info.st_mode)) start = parent_dir(path);
  if (!start) return std::nullopt;

  // `buffer` holds a directory and, while it is tested, "/" and the name after it.
  std::string buffer;
  auto test = [&](std::size_t dir_length) {
    buffer.resize(dir_length);
    if (!buffer.empty() && buffer.back() != '/') buffer += '/';
    buffer += name;
    const bool found = holds(buffer.c_str());
    buffer.resize(dir_length);
    return found;
  };
  buffer = start->native();
  if (test(buffer.size())) return fs::path(buffer);

  // The lexical ancestors are the joins of the first k components: prefixes of the join of all.
  const std::vector<fs::path> components = path_components(*start);
  std::vector<std::size_t> ends;
  ends.reserve(components.size() + 1);
  ends.push_back(0);
  fs::path joined;
  for (const fs::path& component : components) {
    joined /= component;
    ends.push_back(joined.native().size());
  }
  buffer = joined.native();
  // A root has no parent, and neither has the empty path that a relative path's walk ends in.
  const std::size_t last = !components.empty() && components.front().has_root_directory() ? 1 : 0;
  for (std::size_t k = components.size(); k-- > last;) {
    if (test(ends[k])) return fs::path(buffer.substr(0, ends[k]));
  }
  return std::nullopt;
}

std::optional<fs::path> strip_path_prefix(const fs::path& path, const fs::path& base) {
  std::vector<fs::path> components = path_components(path);
  std::vector<fs::path> prefix = path_components(base);
  if (prefix.size() > components.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (components[i].native() != prefix[i].native()) return std::nullopt;
  }
  return join_components(components, prefix.size(), components.size());
}

namespace {

std::string os_reason(int error) {
  return std::error_code(error, std::generic_category()).message() + " (os error " + std::to_string(error) +
         ")";
}

}  // namespace

namespace {

Result<std::string, ReadRefusal> read_up_to(const fs::path& path, std::optional<std::uint64_t> max_bytes) {
  auto refused = [](std::string reason) { return Err(ReadRefusal{std::move(reason), std::nullopt}); };
  auto too_large = [&](std::uint64_t size) {
    return Err(ReadRefusal{too_large_text(size, *max_bytes), size});
  };
  // Non-blocking open and the type check keep a FIFO or a device under a watched name from
  // stalling the caller forever; regular files ignore the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(os_reason(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return refused(error == EISDIR ? os_reason(error) : std::string("not a regular file"));
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (max_bytes && size > *max_bytes) {
    ::close(fd);
    return too_large(size);
  }
  std::string text;
  if (max_bytes) text.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return refused(os_reason(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (max_bytes && text.size() > *max_bytes) {  // a file that grows while it is read
      ::close(fd);
      return too_large(text.size());
    }
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return refused("stream did not contain valid UTF-8");
  return text;
}

}  // namespace

Result<std::string, std::string> read_text_file(const fs::path& path) {
  auto text = read_up_to(path, std::nullopt);
  if (!text.ok()) return Err(std::move(text.error().reason));
  return std::move(text).value();
}

Result<std::string, ReadRefusal> read_bounded_text_file(const fs::path& path, std::uint64_t max_bytes) {
  return read_up_to(path, max_bytes);
}

std::string too_large_text(std::uint64_t size, std::uint64_t max_bytes) {
  std::string bound = max_bytes % (std::uint64_t{1} << 20) == 0 ? std::to_string(max_bytes >> 20) + " MiB"
                                                                : std::to_string(max_bytes) + " bytes";
  return std::to_string(size) + " bytes, above the bound of " + bound;
}

std::string display_path(const fs::path& path) { return to_valid_utf8(path.native()); }

}  // namespace kovix
