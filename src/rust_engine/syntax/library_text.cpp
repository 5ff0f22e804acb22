/*
 * Blanks the unstable constructs of a library file in one left-to-right scan that tracks the last
 * token and a stack of open brackets. Literals, comments and lifetimes are stepped over whole by
 * support::rust_text_at, so nothing inside them is changed. Each bracket group records whether its
 * `(` opens an expression and whether it lies in a macro token tree, and only these two flags
 * decide whether an attribute after `(` or `,` is blanked.
 */
#include "rust_engine/syntax/library_text.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

#include "support/rust_text.hpp"

namespace kovix::rust_engine {
namespace {

// Every byte at or above 0x80 counts, so each byte of a multibyte UTF-8 character stays inside its
// word.
bool is_ident_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Line-break bytes are kept and the range is clamped to the text, so lines and offsets never move.
void blank(std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
  }
}

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

std::size_t word_end(std::string_view t, std::size_t i) {
  while (i < t.size() && is_ident_byte(t[i])) ++i;
  return i;
}

// A match needs a non-identifier byte after it, so `constant` is no `const`.
bool word_at(std::string_view t, std::size_t i, std::string_view word) {
  return t.substr(i, word.size()) == word &&
         (i + word.size() >= t.size() || !is_ident_byte(t[i + word.size()]));
}

// After `impl` at `i` (its end), the offset of a `const` that follows its generics, or npos.
std::size_t const_after_impl(std::string_view t, std::size_t i) {
  // Counts angle brackets to the generics' end, ignoring the `>` of `->` and `=>`: in `impl<F:
  // Fn() -> U> const T` only the last `>` closes. A `{` or `;` first means this is no impl header.
  i = skip_space(t, i);
  if (i < t.size() && t[i] == '<') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '<') {
        ++depth;
      } else if (c == '>' && t[i - 1] != '-' && t[i - 1] != '=') {
        if (--depth == 0) break;
      } else if (c == '{' || c == ';') {
        return std::string_view::npos;
      }
    }
    if (i >= t.size()) return std::string_view::npos;
    i = skip_space(t, i + 1);
  }
  // `const` must be followed by whitespace, so `const_fn` or `const{` is left alone.
  if (word_at(t, i, "const") && i + 5 < t.size() && is_space(t[i + 5])) return i;
  return std::string_view::npos;
}

// Keywords after which `(` opens an expression rather than a call's arguments.
bool opens_expression(std::string_view word) {
  return word == "return" || word == "in" || word == "if" || word == "match" || word == "while" ||
         word == "break" || word == "else";
}

struct Group {
  bool expression_parens = false;  // `(` of a parenthesized or tuple expression
  bool token_tree = false;         // the arguments or body of a macro
};

}  // namespace

void blank_unstable_syntax(std::string& text) {
  const std::string_view t = text;  // blanking keeps the size, so the view stays valid
  std::vector<Group> groups;
  // Starting as if after `;` makes the file's start read like the start of a statement.
  char prev = ';';             // the last byte of the last token
  std::string_view prev_word;  // the last token, when it was a word
  bool macro_body_next = false;
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = t[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    // A lifetime counts as a word and a literal as a token ending in `"`, so a `(` right after
    // either is not taken for an expression.
    if (const support::RustTextSpan skipped = support::rust_text_at(t, i, {.lifetimes = true});
        skipped.end != i) {
      // A comment is no token; a lifetime or label is a word, a literal a token of its own.
      if (skipped.kind == support::RustTextKind::kLifetime) {
        prev = 'a', prev_word = {};
      } else if (skipped.kind != support::RustTextKind::kComment) {
        prev = '"', prev_word = {};
      }
      i = skipped.end;
      continue;
    }
    if (is_ident_byte(c)) {
      const std::size_t end = word_end(t, i);
      const std::string_view word = t.substr(i, end - i);
      // After `$`, `.` or `#` a word is a metavariable, field, method or attribute name, never a
      // keyword.
      const bool after_path = prev == '$' || prev == '.' || prev == '#';
      // `box` is blanked only before whitespace and the start of an expression or pattern, so `let
      // box = 1` keeps it.
      if (!after_path && word == "box" && end < n && is_space(t[end])) {
        const std::size_t next = skip_space(t, end);
        if (next < n && (is_ident_byte(t[next]) || t[next] == '(' || t[next] == '[' || t[next] == '&' ||
                         t[next] == '*' || t[next] == '-' || t[next] == '!' || t[next] == '|')) {
          blank(text, i, end);
          i = end;
          continue;
        }
      } else if (!after_path && word == "auto" && word_at(t, skip_space(t, end), "trait")) {
        blank(text, i, end);
        i = end;
        continue;
      } else if (!after_path && word == "impl") {
        if (std::size_t at = const_after_impl(t, end); at != std::string_view::npos) blank(text, at, at + 5);
      } else if (word == "macro_rules" && end < n && t[end] == '!') {
        macro_body_next = true;
      }
      prev = t[end - 1], prev_word = word;
      i = end;
      continue;
    }
    // `~const` is six bytes; blank clamps if the text ends sooner.
    if (c == '~' && word_at(t, i + 1, "const")) {
      blank(text, i, i + 6);
      i += 6;
      continue;
    }
    if (c == '#' && i + 1 < n && t[i + 1] == '[' && (prev == '(' || prev == ',') && !groups.empty() &&
        groups.back().expression_parens && !groups.back().token_tree) {
      // The attribute runs to its matching `]`.
      int depth = 0;
      std::size_t j = i + 1;
      while (j < n) {
        if (std::size_t end = support::skip_literal_or_comment(t, j); end != j) {
          j = end;
          continue;
        }
        if (t[j] == '[' || t[j] == '(' || t[j] == '{') ++depth;
        if ((t[j] == ']' || t[j] == ')' || t[j] == '}') && --depth == 0) break;
        ++j;
      }
      // With no matching bracket the attribute is kept and `#` is scanned as a plain token.
      if (j < n) {
        blank(text, i, j + 1);
        i = j + 1;  // `prev` stays: the next attribute stands after the same `(` or `,`
        continue;
      }
    }
    if (c == '(' || c == '[' || c == '{') {
      Group g;
      // Brackets nested in a token tree are token trees too.
      g.token_tree = (!groups.empty() && groups.back().token_tree) || prev == '!' || macro_body_next;
      // With no word before it, `(` opens an expression unless it follows a closing bracket, `>`
      // or a literal (a call or generic call): `= (` opens one, `f(` does not. After a word, only
      // the keywords of opens_expression open one.
      g.expression_parens = c == '(' && (prev_word.empty() ? !is_ident_byte(prev) && prev != '>' &&
                                                                 prev != ')' && prev != ']' && prev != '"'
                                                           : opens_expression(prev_word));
      macro_body_next = false;
      groups.push_back(g);
    } else if ((c == ')' || c == ']' || c == '}') && !groups.empty()) {
      // A closer with no open group is ignored.
      groups.pop_back();
    }
    prev = c, prev_word = {};
    ++i;
  }
}

std::string library_text_for_parse(std::string text) {
  blank_unstable_syntax(text);
  return text;
}

}  // namespace kovix::rust_engine
