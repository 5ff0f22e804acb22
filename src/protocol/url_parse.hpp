#pragma once
// The part of the WHATWG URL parser that document URIs need: an absolute URL without a base,
// its scheme, host and path segments. Query, fragment, credentials and port are checked as the
// parser demands but not kept. Works on bytes: a byte outside ASCII in a path is percent-encoded
// as it stands, so invalid UTF-8 survives to the caller's decoding, which rejects it.
// Internal to the protocol library; uri.hpp is the interface the rest of the server uses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::lsp::url {

enum class HostKind {
  kNone,    // no authority at all ("foo:/x")
  kEmpty,   // an empty authority ("file:///x", "foo:///x"); file URLs never have kNone
  kDomain,  // ASCII, lower-cased, after domain-to-ASCII
  kIpv4,
  kIpv6,
  kOpaque,  // the host of a non-special scheme, percent-encoded
};

struct Host {
  HostKind kind = HostKind::kNone;
  std::string text;  // as the URL serializes it: dotted IPv4, bracketed and compressed IPv6
};

struct Url {
  std::string scheme;  // lower case, without ':'
  Host host;
  bool opaque_path = false;
  std::vector<std::string> path;  // segments as serialized: percent-encoded, dot segments resolved
};

// Parses an absolute URL; none when the standard's parser returns failure (a relative reference
// included, since there is no base to resolve it against).
std::optional<Url> parse_url(std::string_view input);

// The host parser. `is_opaque` is true for the host of a non-special scheme.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// Every '%' followed by two hexadecimal digits becomes the byte they give; any other '%' stays.
std::string percent_decode(std::string_view text);

// "%" and the byte in two upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, unsigned char byte);

}  // namespace kovix::lsp::url
