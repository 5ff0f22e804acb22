#pragma once
// Document URIs and file paths.
//
// `uri_to_path` makes the paths of the system it runs on. On a POSIX system, which has neither
// drives nor shares, a `file` URI without host (or with host "localhost") maps to the absolute
// path of its percent-decoded segments, a drive letter included ("file:///C:/x" gives "/C:/x"),
// and every other URI gives none: no URI ever becomes a relative path. Where paths have drives,
// the drive ("C:\dir\app.rsx", for any scheme) and share ("\\server\share\app.rsx") forms are
// made instead. A segment that decodes to something holding "/", "\" or NUL, or to "." or "..",
// gives no path.
//
// `path_to_uri` takes an absolute POSIX path, or the text of a drive ("C:\dir\app.rsx"), share or
// verbatim path; the URI it gives passes `uri_syntax_error`, or there is none.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kovix::lsp {

// The path forms of a file system: POSIX paths, or drive letters and shares.
enum class PathStyle { kPosix, kDrives };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::kDrives;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::kPosix;
#endif

std::optional<std::filesystem::path> uri_to_path(std::string_view uri, PathStyle style = kHostPathStyle);
std::optional<std::string> path_to_uri(const std::filesystem::path& path);

// None when the text is a URI reference by the syntax of RFC 3986, else a short description of the
// fault naming its 0-based byte: "invalid URI: unexpected character at byte 5".
std::optional<std::string> uri_syntax_error(std::string_view text);

}  // namespace kovix::lsp
