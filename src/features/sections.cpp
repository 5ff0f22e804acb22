#include "features/sections.hpp"

#include <algorithm>

#include "support/unicode.hpp"

namespace kovix::features {
namespace {

bool is_token_delimiter(char32_t c) { return c == U'"' || c == U':' || is_white_space(c); }

}  // namespace

std::size_t column_to_byte(std::string_view line, std::uint32_t column) {
  std::size_t budget = column;
  std::size_t byte = 0;
  while (byte < line.size()) {
    const Utf8Char c = decode_utf8(line, byte);
    const std::size_t cost = utf16_length(c.code_point);
    if (cost > budget) break;
    budget -= cost;
    byte += c.length;
  }
  return byte;
}

std::uint32_t byte_to_column(std::string_view line, std::size_t byte) {
  return static_cast<std::uint32_t>(utf16_length(line.substr(0, std::min(byte, line.size()))));
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_class_name_char(char c) { return is_identifier_char(c) || c == '-'; }

std::size_t indentation(std::string_view line) { return line.size() - trim_start(line).size(); }

bool is_control_flow_keyword(std::string_view word) {
  return word == "else" || word == "for" || word == "let" || word == "if" || word == "match";
}

bool is_element_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), is_identifier_char) &&
         !is_control_flow_keyword(word);
}

CursorToken token_at(std::string_view line, std::uint32_t column) {
  const std::size_t b = column_to_byte(line, column);
  // The start follows the last delimiter before the cursor; the end is the first one at or after it.
  std::size_t start = 0;
  std::size_t end = line.size();
  for (const auto [c, offset, length] : Utf8Chars(line)) {
    if (!is_token_delimiter(c)) continue;
    if (offset < b) {
      start = offset + length;
    } else {
      end = offset;
      break;
    }
  }
  return {start, line.substr(start, end - start)};
}

std::string_view property_before_colon(std::string_view line, std::size_t after_colon) {
  if (after_colon <= 1) return {};
  const std::string_view before = line.substr(0, std::min(after_colon - 1, line.size()));
  const std::string_view body = trim_end(before);
  if (body.empty()) return {};
  // The name runs back from the last non-white-space character to the white space before it.
  std::size_t start = 0;
  for (const auto [c, offset, length] : Utf8Chars(body)) {
    if (is_white_space(c)) start = offset + length;
  }
  return body.substr(start);
}

std::optional<std::string_view> ViewCursor::value_property() const {
  if (token.start == 0 || line[token.start - 1] != ':') return std::nullopt;
  return property_before_colon(line, token.start);
}

bool ViewCursor::is_first_word() const { return trim(line.substr(0, token.start)).empty(); }

std::optional<ViewCursor> view_cursor(std::string_view text, std::uint32_t line, std::uint32_t character) {
  if (section_at_line(text, line) != Section::View) return std::nullopt;
  const auto current = line_at(text, line);
  if (!current) return std::nullopt;
  const CursorToken token = token_at(*current, character);
  if (token.text.empty()) return std::nullopt;
  return ViewCursor{*current, token};
}

}  // namespace kovix::features
