#pragma once
// Line starts of a text, for converting byte offsets to lines and UTF-16 columns and back.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kovix::rust_engine {

struct LineCol {
  std::uint32_t line = 0;  // 0-based
  std::uint32_t col = 0;   // bytes from the line start
  friend bool operator==(const LineCol&, const LineCol&) = default;
};

struct LineUtf16 {
  std::uint32_t line = 0;       // 0-based
  std::uint32_t character = 0;  // UTF-16 code units from the line start
  friend bool operator==(const LineUtf16&, const LineUtf16&) = default;
};

class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text);

  std::uint32_t line_count() const { return static_cast<std::uint32_t>(starts_.size()); }
  std::uint32_t text_length() const { return length_; }
  // An offset past the end gives line 0, column 0, so callers never see a position outside the text.
  LineCol line_col(std::uint32_t offset) const;
  // The UTF-16 form of a byte position; the text must be the one the index was built from.
  LineUtf16 to_utf16(std::string_view text, std::uint32_t offset) const;
  // The byte offset of a line and UTF-16 column: a column past the line's end gives the end of the
  // line (before its line break); none for a line past the last.
  bool offset_of(std::string_view text, LineUtf16 position, std::uint32_t& offset) const;

 private:
  std::vector<std::uint32_t> starts_{0};
  std::uint32_t length_ = 0;
};

}  // namespace kovix::rust_engine
