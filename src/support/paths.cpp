#include "support/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

Result<std::string, std::string> read_text_file(const fs::path& path) {
  // Non-blocking open and the type check keep a FIFO or a device under a watched name from
  // stalling the caller forever; regular files ignore the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Err(os_reason(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return Err(error == EISDIR ? os_reason(error) : std::string("not a regular file"));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return Err(os_reason(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return Err(std::string("stream did not contain valid UTF-8"));
  return text;
}

std::string display_path(const fs::path& path) { return to_valid_utf8(path.native()); }

}  // namespace kovix
