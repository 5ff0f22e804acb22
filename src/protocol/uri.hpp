#pragma once
// Document URIs and file paths.
//
// On Linux a `file` URI without host (or with host "localhost") whose first segment is not a drive
// maps to the POSIX path of its percent-decoded segments. The drive ("C:\dir\app.rsx") and share
// ("\\server\share\app.rsx") forms are kept for URIs that spell them. A segment that decodes to
// something holding "/", "\" or NUL, or to "." or "..", gives no path.
//
// `path_to_uri` takes an absolute POSIX path, or the text of a drive ("C:\dir\app.rsx"), share or
// verbatim path; the URI it gives passes `uri_syntax_error`, or there is none.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kovix::lsp {

std::optional<std::filesystem::path> uri_to_path(std::string_view uri);
std::optional<std::string> path_to_uri(const std::filesystem::path& path);

// None when the text is a URI reference by the syntax of RFC 3986, else a short description of the
// fault naming its 0-based byte: "invalid URI: unexpected character at byte 5".
std::optional<std::string> uri_syntax_error(std::string_view text);

}  // namespace kovix::lsp
