/*
 * Finds the names bound by the top-level `let` statements of logic text by scanning bytes rather
 * than parsing Rust. A first pass takes the smallest indentation of any non-blank line. A second
 * pass keeps only `let ` lines at exactly that indentation and cuts words out of the pattern
 * before `=`, using ICU's Unicode alphanumeric test. Each word is then filtered by the ASCII
 * identifier rule from naming, so a word with non-ASCII letters is cut out but never kept.
 */
#include "component/logic_names.hpp"

#include <unicode/uchar.h>

#include <optional>
#include <unordered_set>

#include "component/naming.hpp"
#include "component/sections.hpp"
#include "support/unicode.hpp"

namespace kovix::component {

bool is_unicode_alphanumeric(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::vector<std::string> logic_let_names(std::string_view logic) {
  const std::vector<std::string_view> lines = split_lines(logic);
  std::optional<std::size_t> base;
  for (std::string_view line : lines) {
    const std::string_view text = trim_start(line);
    if (trim(text).empty()) continue;
    const std::size_t indent = line.size() - text.size();
    if (!base || indent < *base) base = indent;
  }
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;  // views into the logic text
  for (std::string_view line : lines) {
    const std::string_view text = trim_start(line);
    if (trim(text).empty() || line.size() - text.size() != base || !text.starts_with("let ")) continue;
    std::string_view pattern = text.substr(4);
    pattern = pattern.substr(0, pattern.find('='));
    while (pattern.ends_with(';')) pattern.remove_suffix(1);
    // Only a pattern with no tuple, slice or struct bracket and no comma loses its `: Type`
    // annotation: `let x: Vec<u8> = ...` gives just `x`.
    if (pattern.find_first_of("(,[{") == std::string_view::npos)
      pattern = pattern.substr(0, pattern.find(':'));

    std::size_t pos = 0;
    while (pos < pattern.size()) {
      Utf8Char c = decode_utf8(pattern, pos);
      if (c.code_point != U'_' && !is_unicode_alphanumeric(c.code_point)) {
        pos += c.length;
        continue;
      }
      std::size_t end = pos;
      while (end < pattern.size()) {
        Utf8Char d = decode_utf8(pattern, end);
        if (d.code_point != U'_' && !is_unicode_alphanumeric(d.code_point)) break;
        end += d.length;
      }
      const std::string_view word = pattern.substr(pos, end - pos);
      pos = end;
      if (word == "mut" || word == "ref" || word == "let" || word == "else") continue;
      // Words starting with an ASCII capital, such as `Some` or a struct name inside a pattern,
      // are skipped along with the keywords above.
      if (!component::is_rust_identifier(word) || (word[0] >= 'A' && word[0] <= 'Z')) continue;
      if (seen.insert(word).second) names.emplace_back(word);
    }
  }
  return names;
}

}  // namespace kovix::component
