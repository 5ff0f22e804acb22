#pragma once
// The component parser and the text rules of the component language that other parts of the
// system share (word splitting, key:value separators, hex colours, strings; the headers and
// sections in component/sections.hpp).
// "White space" is Unicode White_Space throughout. All functions are pure and never throw on
// any input; indices are byte indices into the argument.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/model.hpp"
#include "component/sections.hpp"
#include "support/result.hpp"

namespace kovix::component {

// How deep view nodes may nest; deeper input is a ParseError on the line that goes too deep.
// An `else if` is no nesting, but each branch is stored below the one before it, so the branches
// of a chain, counted with those of the chains it lies in, are bounded on their own.
inline constexpr std::size_t kMaxViewDepth = 256;
inline constexpr std::size_t kMaxElseIfBranches = 1024;

// The whole component text (UTF-8) to its tree, or the first problem with its line.
Result<ComponentFile, ParseError> parse_component(std::string_view text);

// A stretch of a component text, in bytes.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The Rust code written in `[view]` and the preview bodies, which the generated module takes over
// as written, in text order: every unquoted attribute value but `transition`'s (handlers
// included), every `let` line, the condition of each `if` and `else if`, the pattern, iterable,
// key, gap and row height of a `for`, the scrutinee, binding and key of a `match`, the pattern
// of each arm, and the literal of a `build` or `widget` element between its quotes (trimmed; no
// other string literal). Each span lies on one line. The parse error when the text does not parse.
Result<std::vector<TextSpan>, ParseError> view_rust_spans(std::string_view text);

// The words of a text between runs of white space; no quote or bracket is special.
std::vector<std::string> split_tokens(std::string_view text);

// The first ':' that is not one of a pair "::" (a final ':' counts): in `a::b: c` the third.
std::optional<std::size_t> find_separator(std::string_view text);

// '#' followed by exactly 3, 6 or 8 ASCII hexadecimal digits.
bool is_hex_color(std::string_view text);

struct QuotedString {
  std::string text;         // the content with its escapes resolved (raw strings: as written)
  std::size_t end = 0;      // index just after the closing quote
  std::size_t content = 0;  // index of the first byte inside the quotes
  // Where `text` is one byte shorter than the source: the index in `text` of each byte that a
  // two-byte escape stands for, in order. Empty for raw strings.
  std::vector<std::size_t> escapes;
};

// The escapes of a double-quoted string: the character after the backslash and the byte it
// stands for. The string reader reads exactly these and the formatter writes exactly these.
struct StringEscape {
  char letter;
  char byte;
};
inline constexpr std::array<StringEscape, 6> kStringEscapes = {
    {{'"', '"'}, {'0', '\0'}, {'\\', '\\'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}}};

// A double-quoted string whose opening quote is at `quote`. Escapes: \" \0 \\ \n \r \t; a
// backslash before any other character keeps both. Nothing when the string is not closed
// (also when the text ends in a backslash) or `quote` is not a double quote.
std::optional<QuotedString> read_quoted_string(std::string_view text, std::size_t quote);

// At `index`, either a quoted string as above or a raw string r"..." (no escapes; it ends at the
// next double quote). Nothing for any other start or an unclosed string.
std::optional<QuotedString> read_attribute_string(std::string_view text, std::size_t index);

}  // namespace kovix::component
