#pragma once
// UTF-8 text helpers: decoding, Unicode White_Space, trimming and splitting, UTF-16 lengths.
// Every function here takes text that may be invalid UTF-8 and never reads past its end.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kovix {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One decoded character: its code point and how many bytes it took. An invalid or truncated
// sequence decodes as U+FFFD of length 1, so a walk always makes progress.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};

Utf8Char decode_utf8(std::string_view text, std::size_t offset);

// Bytes the UTF-8 form of a code point takes (1 to 4).
std::size_t utf8_length(char32_t code_point);
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// True when offset is 0, the text's length, or the first byte of a character.
bool is_char_boundary(std::string_view text, std::size_t offset);

// Equal when the ASCII letters of both are lower-cased; other bytes compare exactly.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The non-empty pieces between runs of Unicode white space, as views into the text.
std::vector<std::string_view> split_white_space(std::string_view text);

// Bytes of the byte-order mark (U+FEFF, "\xEF\xBB\xBF") that some editors save at the start of a
// file: 3 when the text starts with it, else 0.
inline std::size_t byte_order_mark_length(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// UTF-16 code units of a text: 1 per character up to U+FFFF, 2 above.
std::size_t utf16_length(std::string_view text);
inline std::size_t utf16_length(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Iteration over the characters of a text: `for (auto [c, offset, len] : Utf8Chars(text))`.
class Utf8Chars {
 public:
  struct Item {
    char32_t code_point;
    std::size_t offset;
    std::size_t length;
  };
  class Iterator {
   public:
    Iterator(std::string_view text, std::size_t offset) : text_(text), offset_(offset) {}
    Item operator*() const {
      Utf8Char c = decode_utf8(text_, offset_);
      return {c.code_point, offset_, c.length};
    }
    Iterator& operator++() {
      offset_ += decode_utf8(text_, offset_).length;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return offset_ != other.offset_; }
    bool operator==(const Iterator& other) const { return offset_ == other.offset_; }

   private:
    std::string_view text_;
    std::size_t offset_;
  };
  explicit Utf8Chars(std::string_view text) : text_(text) {}
  Iterator begin() const { return {text_, 0}; }
  Iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

}  // namespace kovix
