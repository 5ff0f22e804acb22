/*
 * Builds a sorted table of the byte offsets where lines start, then maps offsets to lines by
 * binary search over it. UTF-16 columns are counted by decoding the line's UTF-8 from its start,
 * in both directions. The text given to `to_utf16` and `offset_of` must be the one the index was
 * built from.
 */
#include "rust_engine/syntax/line_index.hpp"

#include <algorithm>
#include <cstring>

#include "support/unicode.hpp"

namespace kovix::rust_engine {

LineIndex::LineIndex(std::string_view text) : length_(static_cast<std::uint32_t>(text.size())) {
  // Generated modules run to hundreds of kilobytes: find the breaks a word at a time.
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* at = begin; at < end;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (!found) break;
    at = static_cast<const char*>(found) + 1;
    // Each start is the byte after a '\n', so "a\nb" gives starts {0, 2}, and a trailing '\n' adds
    // an empty last line.
    starts_.push_back(static_cast<std::uint32_t>(at - begin));
  }
}

LineCol LineIndex::line_col(std::uint32_t offset) const {
  if (offset > length_) return {};
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  auto line = static_cast<std::uint32_t>(it - starts_.begin() - 1);
  return {line, offset - starts_[line]};
}

LineUtf16 LineIndex::to_utf16(std::string_view text, std::uint32_t offset) const {
  if (offset > length_ || offset > text.size()) return {};
  LineCol lc = line_col(offset);
  std::uint32_t start = starts_[lc.line];
  std::uint32_t units = 0;
  for (std::uint32_t i = start; i < offset;) {
    Utf8Char c = decode_utf8(text, i);
    if (i + c.length > offset) break;  // a column inside a character counts up to its start
    units += static_cast<std::uint32_t>(utf16_length(c.code_point));
    i += static_cast<std::uint32_t>(c.length);
  }
  return {lc.line, units};
}

bool LineIndex::offset_of(std::string_view text, LineUtf16 position, std::uint32_t& offset) const {
  if (position.line >= starts_.size()) return false;
  std::uint32_t i = starts_[position.line];
  bool last = position.line + 1 == starts_.size();
  std::uint32_t end = last ? length_ : starts_[position.line + 1] - 1;  // before the '\n'
  // Drops the '\r' of a CRLF, so columns past the end stop before it.
  if (!last && end > i && text[end - 1] == '\r') --end;
  std::uint32_t units = 0;
  while (i < end && units < position.character) {
    Utf8Char c = decode_utf8(text, i);
    units += static_cast<std::uint32_t>(utf16_length(c.code_point));
    i += static_cast<std::uint32_t>(c.length);
  }
  // Clamps when a decoded character's length carries `i` past the line's end.
  offset = std::min(i, end);
  return true;
}

}  // namespace kovix::rust_engine
