#pragma once
// Conversions between protocol positions (0-based line, UTF-16 column) and byte offsets of a text,
// and the small line helpers the handlers share. The functions keep no line index, every call walks
// its text from the start; PositionIndex keeps one for many conversions on one text. Only a line feed ends a
// line; a carriage return is an ordinary character of its line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/position.hpp"

namespace kovix::lsp {

std::optional<std::size_t> position_to_offset(std::string_view text, std::uint32_t line,
                                              std::uint32_t character);
std::optional<std::uint32_t> position_to_offset32(std::string_view text, std::uint32_t line,
                                                  std::uint32_t character);
inline std::optional<std::size_t> position_to_offset(std::string_view text, Position p) {
  return position_to_offset(text, p.line, p.character);
}

// The offset is clamped to the text; the offset just past a final line feed lies on the line after it.
Position offset_to_position(std::string_view text, std::size_t offset);

// The range of the byte span [start, start + length) of one line's text, clamped to that text.
Range line_range(std::uint32_t line, std::string_view line_text, std::size_t start, std::size_t length);

Range full_text_range(std::string_view text);

// The text of line n without its line feed (a carriage return before it stays), or none when the
// text has n lines or fewer.
std::optional<std::string_view> line_text(std::string_view text, std::size_t n);

struct Word {
  std::size_t offset;  // bytes from the start of the line
  std::string_view text;
};

// The first run of non-white-space characters of a line.
std::optional<Word> first_word(std::string_view line_text);

// The ASCII identifier ([A-Za-z0-9_]+) touching the column.
std::optional<Word> word_at(std::string_view line_text, std::uint32_t character);

// Converts many byte offsets of one text, as `offset_to_position` would, at a cost that does not
// grow with the number of offsets: the line starts are found once, and an offset at or after the
// one converted before it on the same line is counted on from there, so offsets given in order
// cost one pass over the text. Positions and line numbers go the other way, as
// `position_to_offset` and `line_text` would, by a look-up of their line. The text must outlive
// the index.
class PositionIndex {
 public:
  explicit PositionIndex(std::string_view text);
  Position position(std::size_t offset);
  std::optional<std::size_t> offset(Position p) const;
  std::optional<std::string_view> line(std::size_t n) const;
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> line_starts_;  // the offset after every line feed, 0 first
  // Where the last conversion stopped: a character boundary and its column.
  std::size_t last_line_ = 0;
  std::size_t last_offset_ = 0;
  std::uint32_t last_column_ = 0;
};

}  // namespace kovix::lsp
