#include "protocol/uri.hpp"

#include <uriparser/Uri.h>

#include <vector>

#include "protocol/url_parse.hpp"
#include "support/unicode.hpp"

namespace kovix::lsp {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" or "C%3A" (either case of the hexadecimal letter), as the first segment of a URL's path.
bool is_drive_segment(std::string_view segment) {
  if (segment.empty() || !is_ascii_alpha(segment[0])) return false;
  if (segment.size() == 2) return segment[1] == ':';
  return segment.size() == 4 && segment[1] == '%' && segment[2] == '3' &&
         (segment[3] == 'A' || segment[3] == 'a');
}

// A segment percent-decoded, when it is valid UTF-8 and names exactly one file: a separator or a
// NUL inside it, or a dot segment, would let the URI reach a file its text does not spell.
std::optional<std::string> decode_segment(std::string_view segment) {
  std::string decoded = url::percent_decode(segment);
  if (!is_valid_utf8(decoded)) return std::nullopt;
  if (decoded == "." || decoded == "..") return std::nullopt;
  if (decoded.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
  return decoded;
}

// Appends `separator` and each decoded segment of `segments` to `out`.
bool append_segments(std::string& out, char separator, const std::vector<std::string>& segments,
                     std::size_t first) {
  for (std::size_t i = first; i < segments.size(); ++i) {
    auto decoded = decode_segment(segments[i]);
    if (!decoded) return false;
    out += separator;
    out += *decoded;
  }
  return true;
}

// Controls, bytes outside ASCII and every character that a URI path may not hold as it is, so
// that a folder such as "[id]" has a URI too. The backslash alone stays: no decoded name may hold
// one, so a name with a backslash has no URI.
bool in_encode_set(unsigned char b) {
  return b < 0x20 || b >= 0x7F ||
         std::string_view(" \"#%/<>?`{}[]^|").find(static_cast<char>(b)) != std::string_view::npos;
}

// Appends "/" and the percent-encoded name; false when the name is not valid UTF-8.
bool append_component(std::string& out, std::string_view name) {
  if (!is_valid_utf8(name)) return false;
  out += '/';
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_encode_set(b)) {
      url::append_percent_encoded(out, b);
    } else {
      out += ch;
    }
  }
  return true;
}

// The names after a root, cut at any of `separators`. Empty names (doubled separators) are
// dropped, and so are "." names where the path syntax gives them no meaning.
std::vector<std::string_view> split_components(std::string_view rest, std::string_view separators,
                                               bool drop_dots) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of(separators, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view name = rest.substr(start, end - start);
    if (!name.empty() && !(drop_dots && name == ".")) names.push_back(name);
    start = end + 1;
  }
  return names;
}

std::optional<std::string> finish(std::string text, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    if (!append_component(text, name)) return std::nullopt;
  }
  if (uri_syntax_error(text)) return std::nullopt;
  return text;
}

std::optional<std::string> drive_uri(char letter, std::string_view rest, std::string_view separators,
                                     bool verbatim) {
  std::vector<std::string_view> names = split_components(rest, separators, !verbatim);
  // A verbatim path takes "." and ".." as names; a URL cannot spell those.
  if (verbatim) {
    for (std::string_view name : names) {
      if (name == "." || name == "..") return std::nullopt;
    }
  }
  std::string text = "file:///";
  text += letter;
  text += ':';
  if (names.empty()) text += '/';
  return finish(std::move(text), names);
}

std::optional<std::string> share_uri(std::string_view rest, std::string_view separators, bool verbatim) {
  const std::size_t server_end = rest.find_first_of(separators);
  if (server_end == std::string_view::npos || server_end == 0) return std::nullopt;
  const std::string_view server = rest.substr(0, server_end);
  std::size_t share_end = rest.find_first_of(separators, server_end + 1);
  if (share_end == std::string_view::npos) share_end = rest.size();
  const std::string_view share = rest.substr(server_end + 1, share_end - server_end - 1);
  if (share.empty()) return std::nullopt;
  auto host = url::parse_host(server, false);
  if (!host) return std::nullopt;
  std::vector<std::string_view> names = {share};
  const std::string_view tail = share_end < rest.size() ? rest.substr(share_end + 1) : std::string_view();
  for (std::string_view name : split_components(tail, separators, !verbatim)) {
    if (verbatim && (name == "." || name == "..")) return std::nullopt;
    names.push_back(name);
  }
  return finish("file://" + host->text, names);
}

}  // namespace

std::optional<std::filesystem::path> uri_to_path(std::string_view uri, PathStyle style) {
  auto url = url::parse_url(uri);
  if (!url || url->opaque_path || url->path.empty()) return std::nullopt;
  const std::vector<std::string>& segments = url->path;
  const url::HostKind kind = url->host.kind;
  const bool local =
      kind == url::HostKind::kNone || kind == url::HostKind::kEmpty ||
      ((kind == url::HostKind::kDomain || kind == url::HostKind::kOpaque) && url->host.text == "localhost");
  std::string path;
  if (style == PathStyle::kPosix) {
    // No drives and no shares: such a path would be relative here, resolved against the working
    // directory. A URI of another host or another scheme names no file of this system.
    if (!local || url->scheme != "file") return std::nullopt;
    if (!append_segments(path, '/', segments, 0)) return std::nullopt;
  } else if (local) {
    if (!is_drive_segment(segments[0])) return std::nullopt;
    path += segments[0][0];
    path += ':';
    if (!append_segments(path, '\\', segments, 1)) return std::nullopt;
  } else {
    if (url->scheme != "file") return std::nullopt;
    path = "\\\\" + url->host.text;
    if (!append_segments(path, '\\', segments, 0)) return std::nullopt;
  }
  return std::filesystem::path(std::move(path));
}

std::optional<std::string> path_to_uri(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty()) return std::nullopt;
  if (text[0] == '/') {
    std::vector<std::string_view> names = split_components(std::string_view(text).substr(1), "/", true);
    return finish(names.empty() ? "file:///" : "file://", names);
  }
  const std::string_view view(text);
  if (view.starts_with("\\\\?\\")) {
    const std::string_view rest = view.substr(4);
    if (rest.starts_with("UNC\\")) return share_uri(rest.substr(4), "\\", true);
    if (rest.size() >= 3 && is_ascii_alpha(rest[0]) && rest[1] == ':' && rest[2] == '\\') {
      return drive_uri(rest[0], rest.substr(3), "\\", true);
    }
    return std::nullopt;
  }
  if (view.starts_with("\\\\.\\")) return std::nullopt;  // a device
  if (view.starts_with("\\\\")) return share_uri(view.substr(2), "\\/", false);
  if (view.size() >= 3 && is_ascii_alpha(view[0]) && view[1] == ':' && (view[2] == '\\' || view[2] == '/')) {
    return drive_uri(view[0], view.substr(3), "\\/", false);
  }
  return std::nullopt;
}

std::optional<std::string> uri_syntax_error(std::string_view text) {
  UriUriA uri;
  const char* error_pos = nullptr;
  const char* first = text.empty() ? "" : text.data();
  const int status = uriParseSingleUriExA(&uri, first, first + text.size(), &error_pos);
  if (status == URI_SUCCESS) {
    uriFreeUriMembersA(&uri);
    return std::nullopt;
  }
  if (status != URI_ERROR_SYNTAX || error_pos == nullptr) return "invalid URI";
  const auto at = static_cast<std::size_t>(error_pos - first);
  if (at >= text.size()) return "invalid URI: unexpected end at byte " + std::to_string(at);
  return "invalid URI: unexpected character at byte " + std::to_string(at);
}

}  // namespace kovix::lsp
