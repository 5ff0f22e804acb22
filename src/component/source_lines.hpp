#pragma once
// Working records the component parsers share while reading one text; never part of a result.
// A SourceLine holds views into the text being parsed, so the text must outlive the cursor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/model.hpp"
#include "support/unicode.hpp"

namespace kovix::component::detail {

enum class LineKind : std::uint8_t { None, Logic, Style, View, PreviewHeader };

struct SourceLine {
  std::string_view trimmed;  // without white space at either end
  std::string_view raw;      // as written, without its line terminator
  std::size_t line = 0;
  std::size_t indent = 0;  // leading spaces and tabs, a tab counting one
  // Offset of the first character of `trimmed`; for a blank line, where the line's text ends.
  std::size_t offset = 0;
  LineKind kind = LineKind::None;
  // Counts the headers above the line that changed the kind (preview headers included): the lines
  // of one section share it, and a header that repeats the section it ends does not change it.
  std::size_t section = 0;

  bool blank() const { return trimmed.empty(); }
};

// Every line of the text except the section headers. The view readers move `position`
// forward and may rewrite one line's `trimmed` and `offset` (an `else if` line).
struct LineCursor {
  std::vector<SourceLine> lines;
  std::size_t position = 0;

  bool at_end() const { return position >= lines.size(); }
  const SourceLine* peek() const { return at_end() ? nullptr : &lines[position]; }
  // Steps over blank lines of `kind`.
  void skip_blank(LineKind kind) {
    while (position < lines.size() && lines[position].kind == kind && lines[position].blank()) {
      ++position;
    }
  }
};

inline ParseError error_at(const SourceLine& line, std::string message) {
  return ParseError{std::move(message), line.line};
}

// A style or attribute value that starts with '#' must be a hex colour: the error on `line` when
// it is not.
std::optional<ParseError> check_hex_value(const SourceLine& line, std::string_view value);

// Bytes of the white-space character at `pos`, or 0 when there is none.
inline std::size_t white_space_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  const Utf8Char c = decode_utf8(text, pos);
  return is_white_space(c.code_point) ? c.length : 0;
}

// Whether the text's first word (up to white space or the end) is exactly `word`.
inline bool first_word_is(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word &&
         (text.size() == word.size() || white_space_length(text, word.size()) > 0);
}

// The view of `text` from the start of `first` to the end of `last`; both lie inside it.
inline std::string_view span_of(std::string_view first, std::string_view last) {
  return {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())};
}

// Reads the nodes at exactly `base_indent` (and all nested below them) from the cursor into
// `out`, stopping at the first line that is not a View line or is indented differently. With
// `rust_spans`, the spans of the Rust code read (see view_rust_spans) are appended to it.
std::optional<ParseError> parse_view_block(LineCursor& cursor, std::size_t base_indent, ViewNodes& out,
                                           std::vector<TextSpan>* rust_spans = nullptr);

// The element's own fields of one element line; line, child parameters and children are the
// caller's.
std::optional<ParseError> read_element_line(const SourceLine& line, ViewElement& out);

}  // namespace kovix::component::detail
