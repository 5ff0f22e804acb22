#include "support/rust_text.hpp"

namespace kovix::support {
namespace {

bool is_ident_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

RustTextSpan line_comment(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return {end == std::string_view::npos ? text.size() : end, RustTextKind::kComment};
}

RustTextSpan block_comment(std::string_view text, std::size_t at) {
  const std::size_t n = text.size();
  std::size_t k = at + 2;
  std::size_t level = 1;
  while (k < n && level > 0) {
    if (text[k] == '/' && k + 1 < n && text[k + 1] == '*') {
      ++level;
      k += 2;
    } else if (text[k] == '*' && k + 1 < n && text[k + 1] == '/') {
      --level;
      k += 2;
    } else {
      ++k;
    }
  }
  return {k, RustTextKind::kComment, level == 0};
}

// `quote` is the opening double quote; a backslash takes the byte after it along.
RustTextSpan quoted(std::string_view text, std::size_t quote) {
  std::size_t k = quote + 1;
  while (k < text.size() && text[k] != '"') k += text[k] == '\\' ? 2 : 1;
  if (k >= text.size()) return {text.size(), RustTextKind::kString, false};
  return {k + 1, RustTextKind::kString};
}

// `k` is just past the `r`: the hashes, then the quote they must close with.
RustTextSpan raw_string(std::string_view text, std::size_t at, std::size_t k) {
  const std::size_t n = text.size();
  std::size_t hashes = 0;
  while (k < n && text[k] == '#') ++k, ++hashes;
  if (k >= n || text[k] != '"') return {at};
  for (++k; k < n; ++k) {
    if (text[k] != '"') continue;
    std::size_t closing = 0;
    while (closing < hashes && k + 1 + closing < n && text[k + 1 + closing] == '#') ++closing;
    if (closing == hashes) return {k + 1 + hashes, RustTextKind::kRawString};
  }
  return {n, RustTextKind::kRawString, false};
}

// `quote` is the apostrophe: an escape up to the next apostrophe on the line, or one UTF-8
// character and an apostrophe.
RustTextSpan character(std::string_view text, std::size_t at, std::size_t quote) {
  const std::size_t n = text.size();
  if (quote + 1 >= n) return {at};
  std::size_t k = quote + 1;
  if (text[k] == '\\') {
    // The escaped character comes first, so `'\''` closes at its second apostrophe.
    k += 2;
    while (k < n && text[k] != '\'' && text[k] != '\n') ++k;
  } else {
    k += utf8_length(static_cast<unsigned char>(text[k]));
  }
  if (k < n && text[k] == '\'') return {k + 1, RustTextKind::kCharacter};
  return {at};
}

}  // namespace

namespace detail {

RustTextSpan rust_text_at(std::string_view text, std::size_t at, RustTextOptions options) {
  const std::size_t n = text.size();
  const char c = text[at];
  const char next = at + 1 < n ? text[at + 1] : '\0';
  switch (c) {
    case '/':
      if (next == '/') return options.line_comments ? line_comment(text, at) : RustTextSpan{at};
      if (next == '*') return block_comment(text, at);
      return {at};
    case '"':
      return quoted(text, at);
    case '\'': {
      const RustTextSpan literal = character(text, at, at);
      if (literal.kind != RustTextKind::kNone || !options.lifetimes) return literal;
      std::size_t k = at + 1;
      while (k < n && is_ident_byte(text[k])) ++k;
      return {k, RustTextKind::kLifetime};
    }
    default:
      break;
  }
  // A prefix letter inside an identifier (`for"`, `abc'`) starts nothing.
  if (at > 0 && is_ident_byte(text[at - 1])) return {at};
  if (c == 'r') return raw_string(text, at, at + 1);
  if (c != 'b' && c != 'c') return {at};
  if (next == 'r') return raw_string(text, at, at + 2);
  if (next == '"') return quoted(text, at + 1);
  if (c == 'b' && next == '\'') return character(text, at, at + 1);
  return {at};
}

}  // namespace detail
}  // namespace kovix::support
