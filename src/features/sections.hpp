#pragma once
// What every markup feature shares: the lines, headers and sections of component/sections.hpp,
// how a protocol column becomes a byte index of a line, the character classes of the markup, and
// the cursor helpers of hover and go to definition.
// All functions are pure and accept any text, valid UTF-8 or not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "component/sections.hpp"
#include "component/vocabulary.hpp"

namespace kovix::features {

using component::Section;

using component::header_text;
using component::is_header_line;
using component::is_header_line_at;
using component::is_section_header;
using component::line_at;
using component::line_sections;
using component::section_at_line;
using component::split_lines;

// A protocol column (UTF-16 units) to a byte index of the line. A column inside a surrogate
// pair rounds down to that character's start; one past the end gives the line's length.
std::size_t column_to_byte(std::string_view line, std::uint32_t column);

// The UTF-16 units of the line before byte index `byte` (clamped to the line).
std::uint32_t byte_to_column(std::string_view line, std::size_t byte);

// ASCII letter, ASCII digit or '_'.
bool is_identifier_char(char c);
// An identifier character or '-'.
bool is_class_name_char(char c);

// Bytes of Unicode white space at the start of the line.
std::size_t indentation(std::string_view line);

// "else", "for", "let", "if" or "match": a view line starting with one is no element line.
bool is_control_flow_keyword(std::string_view word);
// The first word of a `[view]` line names an element (built in or a component) when it is made of
// identifier characters and is no control-flow keyword.
bool is_element_word(std::string_view word);

struct CursorToken {
  std::size_t start = 0;  // byte index in the line
  std::string_view text;  // may be empty
  friend bool operator==(const CursorToken&, const CursorToken&) = default;
};

// The run of characters around the column that holds no white space, '"' or ':'.
CursorToken token_at(std::string_view line, std::uint32_t column);

// The word before the ':' that ends just before byte index `after_colon`, white space between
// the two skipped; "" when there is none.
std::string_view property_before_colon(std::string_view line, std::size_t after_colon);

// The non-empty token under the cursor of a `[view]` line, with that line.
struct ViewCursor {
  std::string_view line;
  CursorToken token;

  // The property whose value the token is, when a ':' comes right before it ("" for a ':' with
  // no word before it); none for a token that is no attribute value.
  std::optional<std::string_view> value_property() const;
  // Only white space before the token: it is the line's first word.
  bool is_first_word() const;
};

// None off `[view]` lines, past the last line and where the token under the cursor is empty.
std::optional<ViewCursor> view_cursor(std::string_view text, std::uint32_t line, std::uint32_t character);

// The properties whose values are colours belong to the component language's vocabulary.
using component::is_color_property;

}  // namespace kovix::features
