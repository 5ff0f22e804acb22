#pragma once
// Byte-level scanning helpers shared by the generator's text operations. Identifier characters
// are ASCII letters, digits and '_' unless a function says otherwise.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "component/logic_names.hpp"

namespace kovix::codegen {

inline bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ident_byte(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

using component::is_unicode_alphanumeric;

// A bare name or a field path (`a`, `row.id`): a place of Rust, which a method call can follow
// without parentheses.
bool is_place(std::string_view code);

// The lines of a text cut at "\n", each without a "\r" before its "\n"; a final line end adds no
// empty last line, and the empty text has no line.
std::vector<std::string_view> split_code_lines(std::string_view text);

// The lines joined with "\n".
std::string join_lines(const std::vector<std::string_view>& lines);

// Replaces every occurrence of `from` (not empty) by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Fills a template: "{}" takes the next argument, "{#N}" argument N (counted from 0), and a "{}"
// after a "{#N}" takes argument N+1. Every other character, other braces included, is literal.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);
// The same, appended to `out`.
void append_fill(std::string& out, std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kovix::codegen
