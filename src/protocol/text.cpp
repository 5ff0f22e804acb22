#include "protocol/text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "support/unicode.hpp"

namespace kovix::lsp {
namespace {

// Bytes of the leading characters of a line that fit in a budget of `character` UTF-16 units: a
// column inside a surrogate pair stops before that character, one past the end stops at the end.
std::size_t column_walk(std::string_view line, std::uint32_t character) {
  std::size_t offset = 0;
  std::size_t budget = character;
  while (offset < line.size()) {
    const Utf8Char c = decode_utf8(line, offset);
    const std::size_t cost = utf16_length(c.code_point);
    if (cost > budget) break;
    budget -= cost;
    offset += c.length;
  }
  return offset;
}

// Steps over the characters of `text` from byte `offset` that end at or before byte `bytes`, adding
// their UTF-16 units to `units`; a byte inside a character counts as the start of that character.
// The offset it stops at is a character boundary.
std::size_t walk_units(std::string_view text, std::size_t offset, std::size_t bytes, std::size_t& units) {
  while (offset < bytes) {
    if (offset < text.size() && static_cast<unsigned char>(text[offset]) < 0x80) {  // one unit, undecoded
      ++units;
      ++offset;
      continue;
    }
    const Utf8Char c = decode_utf8(text, offset);
    if (offset + c.length > bytes) break;
    units += utf16_length(c.code_point);
    offset += c.length;
  }
  return offset;
}

// UTF-16 units of the characters that end at or before byte `bytes` of the text.
std::uint32_t utf16_units_before(std::string_view text, std::size_t bytes) {
  std::size_t units = 0;
  walk_units(text, 0, bytes, units);
  return static_cast<std::uint32_t>(units);
}

// Start of line n and the end of its text (before its line feed), or none when the text has n
// lines or fewer. A final line feed starts no line.
std::optional<std::pair<std::size_t, std::size_t>> find_line(std::string_view text, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return std::nullopt;
    start = lf + 1;
  }
  if (start >= text.size()) return std::nullopt;
  const std::size_t lf = text.find('\n', start);
  return std::pair{start, lf == std::string_view::npos ? text.size() : lf};
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::size_t> position_to_offset(std::string_view text, std::uint32_t line,
                                              std::uint32_t character) {
  auto found = find_line(text, line);
  if (!found) return std::nullopt;
  const auto [start, end] = *found;
  return start + column_walk(text.substr(start, end - start), character);
}

std::optional<std::uint32_t> position_to_offset32(std::string_view text, std::uint32_t line,
                                                  std::uint32_t character) {
  auto offset = position_to_offset(text, line, character);
  if (!offset || *offset > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*offset);
}

Position offset_to_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::uint32_t line = 0;
  std::size_t line_start = 0;
  for (const char* p = text.data(); offset > line_start;) {
    const void* lf = std::memchr(p + line_start, '\n', offset - line_start);
    if (lf == nullptr) break;
    ++line;
    line_start = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
  }
  return {line, utf16_units_before(text.substr(line_start), offset - line_start)};
}

Range line_range(std::uint32_t line, std::string_view line_text, std::size_t start, std::size_t length) {
  const std::size_t end = length > std::numeric_limits<std::size_t>::max() - start
                              ? std::numeric_limits<std::size_t>::max()
                              : start + length;
  const std::size_t s = std::min(start, line_text.size());
  const std::size_t e = std::min(end, line_text.size());
  return {{line, utf16_units_before(line_text, s)}, {line, utf16_units_before(line_text, e)}};
}

Range full_text_range(std::string_view text) { return {{0, 0}, offset_to_position(text, text.size())}; }

std::optional<std::string_view> line_text(std::string_view text, std::size_t n) {
  auto found = find_line(text, n);
  if (!found) return std::nullopt;
  return text.substr(found->first, found->second - found->first);
}

std::optional<Word> first_word(std::string_view line_text) {
  const std::string_view rest = trim_start(line_text);
  if (rest.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < rest.size()) {
    const Utf8Char c = decode_utf8(rest, end);
    if (is_white_space(c.code_point)) break;
    end += c.length;
  }
  return Word{line_text.size() - rest.size(), rest.substr(0, end)};
}

std::optional<Word> word_at(std::string_view line_text, std::uint32_t character) {
  const std::size_t at = column_walk(line_text, character);
  std::size_t start = at;
  std::size_t end = at;
  while (start > 0 && is_identifier_byte(line_text[start - 1])) --start;
  while (end < line_text.size() && is_identifier_byte(line_text[end])) ++end;
  if (start == end) return std::nullopt;
  return Word{start, line_text.substr(start, end - start)};
}

PositionIndex::PositionIndex(std::string_view text) : text_(text), line_starts_{0} {
  for (const char *p = text.data(), *end = p + text.size(); p != end;) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
    line_starts_.push_back(static_cast<std::size_t>(p - text.data()));
  }
}

Position PositionIndex::position(std::size_t offset) {
  offset = std::min(offset, text_.size());
  // The line holding the offset: the last one starting at or before it.
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const auto line = static_cast<std::size_t>(after - line_starts_.begin()) - 1;
  std::size_t from = line_starts_[line];
  std::size_t units = 0;
  if (line == last_line_ && last_offset_ <= offset) {
    from = last_offset_;
    units = last_column_;
  }
  last_offset_ = walk_units(text_, from, offset, units);
  last_line_ = line;
  last_column_ = static_cast<std::uint32_t>(units);
  return {static_cast<std::uint32_t>(line), last_column_};
}

std::optional<std::string_view> PositionIndex::line(std::size_t n) const {
  // A final line feed starts no line, as in find_line.
  if (n >= line_starts_.size() || line_starts_[n] >= text_.size()) return std::nullopt;
  const std::size_t end = n + 1 < line_starts_.size() ? line_starts_[n + 1] - 1 : text_.size();
  return text_.substr(line_starts_[n], end - line_starts_[n]);
}

std::optional<std::size_t> PositionIndex::offset(Position p) const {
  const std::optional<std::string_view> text = line(p.line);
  if (!text) return std::nullopt;
  return line_starts_[p.line] + column_walk(*text, p.character);
}

}  // namespace kovix::lsp
