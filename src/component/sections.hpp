#pragma once
// The top-level grammar of a component text: how it is cut into lines, which lines are section
// and preview headers, and which section a line lies in. The parser, the formatter and the markup
// features all read headers through these functions, so that they cannot disagree on where a
// section starts. All functions are pure and accept any text, valid UTF-8 or not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::component {

// The top-level section of a line.
enum class Section : std::uint8_t { None = 0, Logic = 1, Style = 2, View = 3 };

// What a header line opens.
enum class Header : std::uint8_t { Logic, Style, View, Preview };

// The section whose lines follow the header. A preview header leaves the section as it was: its
// body is view markup to the parser, but the lines stay in the section they follow.
std::optional<Section> section_of(Header header);

// Walks the lines of a text as split_lines cuts them, without building the list.
class LineWalker {
 public:
  explicit LineWalker(std::string_view text) : text_(text) {}

  // The next line, or none after the last.
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The lines of a text: cut after every '\n', each without its "\n" and then one "\r" before
// it. A text ending with '\n' has no empty last line; an empty text has no lines. A '\r' that is
// not followed by '\n' stays in the line.
std::vector<std::string_view> split_lines(std::string_view text);

// 0-based line `line` of the text (as split_lines cuts it), or none past the last line.
std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line);

// Line `index` of a text as the header tests read it: the first line without the byte-order mark
// that a file may start with (columns still count it). On any later line the mark is content.
std::string_view header_text(std::string_view line, std::size_t index);

// For a line without its surrounding white space: when it is a preview header, the text after
// the word `preview`, without its leading white space ("" for `[preview]`); otherwise nothing.
// `[preview "Card" surface:360x240]` gives `"Card" surface:360x240`; `[previews]` is no header.
// White space inside the brackets is allowed here (`[ preview ]`), unlike in a section header.
std::optional<std::string> preview_header(std::string_view trimmed_line);

// The header a line is, white space around it allowed: exactly "[logic]", "[style]" or "[view]"
// (case-sensitive, nothing else inside the brackets), or a preview header. The line is taken as
// it stands: pass header_text of it for the first line of a text.
std::optional<Header> header_of(std::string_view line);

// header_of the 0-based line `index` of a text, the byte-order mark of the first line skipped.
std::optional<Header> header_at(std::string_view line, std::size_t index);

// A "[logic]", "[style]" or "[view]" header.
bool is_section_header(std::string_view line);
// A section header or a preview header.
bool is_header_line(std::string_view line);

// Whether 0-based line `line` of the text is a header line; false past the last line.
bool is_header_line_at(std::string_view text, std::uint32_t line);

// The section of 0-based line `line`: the one opened by the last header at or above it. A line
// past the end of the text gets the section in force at the end.
Section section_at_line(std::string_view text, std::uint32_t line);

// The section of every line of the text, in one pass (index = 0-based line).
std::vector<Section> line_sections(std::string_view text);

}  // namespace kovix::component
