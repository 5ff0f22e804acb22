// The character-level rules of the component language: the shared text functions and the
// reader of one view element line. Scans run over bytes: every byte the rules test for is
// ASCII, and the bytes of a multi-byte UTF-8 character never equal an ASCII byte, so a byte
// index at a tested byte is always a character boundary.

#include <algorithm>
#include <string>

#include "component/parser.hpp"
#include "component/source_lines.hpp"
#include "support/rust_text.hpp"

namespace kovix::component {

namespace {

constexpr std::string_view kUnterminatedLiteral = "unterminated string literal";
constexpr std::string_view kUnterminatedAttributeString = "unterminated string literal in attribute value";
constexpr std::string_view kUnterminatedParen = "unterminated `(` in attribute value";
constexpr std::string_view kMissingTag = "view element is missing a tag";
constexpr std::string_view kTransitionNotLast =
    "transition: must be the last attribute on the line; move the trailing attribute(s) before "
    "it, or wrap the value as transition(...)";

std::string closure_colon_message(std::string_view name) {
  std::string m = "closure attribute `";
  m += name;
  m += "` must use the parenthesized form `";
  m += name;
  m += "(|\u2026| \u2026)`, not `";
  m += name;
  m += ":|\u2026| \u2026` (the colon form runs to end of line and would swallow the attributes "
       "after it)";
  return m;
}

std::string second_literal_message(std::string_view literal) {
  std::string m = "unexpected second string literal `";
  m += literal;
  m += "`: an element line holds one text literal";
  return m;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A string literal of any form starts at `pos`: "..."  r"..."  t"..."  tr"...".
bool starts_literal(std::string_view s, std::size_t pos) {
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  const char c = at(pos);
  if (c == '"') return true;
  if (c == 'r') return at(pos + 1) == '"';
  if (c == 't') return at(pos + 1) == '"' || (at(pos + 1) == 'r' && at(pos + 2) == '"');
  return false;
}

// Where a Rust literal or block comment that starts at `pos` ends, `pos` when none does.
std::size_t skip_rust_literal(std::string_view s, std::size_t pos) {
  return support::skip_literal_or_comment(s, pos, {.line_comments = false});
}

// Whether the text holds a ':' where the bracket depth ( ( [ up, ) ] down ) is exactly 0.
bool has_colon_at_depth_zero(std::string_view s) {
  long depth = 0;
  for (char c : s) {
    if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ':' && depth == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> split_tokens(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view word : split_white_space(text)) out.emplace_back(word);
  return out;
}

std::optional<std::size_t> find_separator(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') continue;
    if (i + 1 < text.size() && text[i + 1] == ':') {
      ++i;
      continue;
    }
    return i;
  }
  return std::nullopt;
}

bool is_hex_color(std::string_view text) {
  if (text.empty() || text[0] != '#') return false;
  if (text.size() != 4 && text.size() != 7 && text.size() != 9) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!is_hex_digit(text[i])) return false;
  }
  return true;
}

std::optional<QuotedString> read_quoted_string(std::string_view text, std::size_t quote) {
  if (quote >= text.size() || text[quote] != '"') return std::nullopt;
  QuotedString out;
  out.content = quote + 1;
  std::size_t i = quote + 1;
  while (i < text.size()) {
    // Copy the run up to the next byte that matters in one go.
    std::size_t run = i;
    while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
    out.text.append(text, i, run - i);
    i = run;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      out.end = i + 1;
      return out;
    }
    if (i + 1 >= text.size()) break;  // a final backslash escapes nothing
    const char next = text[i + 1];
    const auto escape = std::find_if(kStringEscapes.begin(), kStringEscapes.end(),
                                     [&](const StringEscape& e) { return e.letter == next; });
    if (escape != kStringEscapes.end()) {
      out.escapes.push_back(out.text.size());
      out.text += escape->byte;
    } else {
      // Unknown escape: both characters stay. Only the next byte is consumed here; the rest
      // of a multi-byte character is copied unchanged by the next run.
      out.text += '\\';
      out.text += next;
    }
    i += 2;
  }
  return std::nullopt;
}

std::optional<QuotedString> read_attribute_string(std::string_view text, std::size_t index) {
  if (index < text.size() && text[index] == 'r' && index + 1 < text.size() && text[index + 1] == '"') {
    const std::size_t content = index + 2;
    const std::size_t close = text.find('"', content);
    if (close == std::string_view::npos) return std::nullopt;
    return QuotedString{std::string(text.substr(content, close - content)), close + 1, content, {}};
  }
  return read_quoted_string(text, index);
}

namespace detail {

std::optional<ParseError> check_hex_value(const SourceLine& line, std::string_view value) {
  if (value.empty() || value[0] != '#' || is_hex_color(value)) return std::nullopt;
  std::string m = "invalid hex color `";
  m += value;
  m += "`: expected #rgb, #rrggbb or #rrggbbaa";
  return error_at(line, std::move(m));
}

std::optional<ParseError> read_element_line(const SourceLine& line, ViewElement& out) {
  const std::string_view s = line.trimmed;
  const std::size_t n = s.size();
  const std::size_t base = line.offset;
  auto fail = [&](std::string message) {
    return std::optional<ParseError>(error_at(line, std::move(message)));
  };

  bool tag_pending = true;
  out.text_offset = base;
  out.text_escapes.clear();
  out.text_translated = false;
  std::size_t pos = 0;
  while (pos < n) {
    if (std::size_t w = white_space_length(s, pos)) {
      pos += w;
      continue;
    }

    if (starts_literal(s, pos)) {
      const bool translated = s[pos] == 't';
      auto literal = read_attribute_string(s, translated ? pos + 1 : pos);
      if (!literal) return fail(std::string(kUnterminatedLiteral));
      if (out.text) return fail(second_literal_message(s.substr(pos, literal->end - pos)));
      out.text = std::move(literal->text);
      out.text_escapes = std::move(literal->escapes);
      out.text_translated = translated;
      out.text_offset = base + literal->content;
      pos = literal->end;
      continue;
    }

    // A token: up to white space, a single ':' or a '('.
    const std::size_t start = pos;
    std::size_t j = pos;
    char stop = '\0';
    while (j < n) {
      const char c = s[j];
      if (c == ':') {
        if (j + 1 < n && s[j + 1] == ':') {
          j += 2;
          continue;
        }
        stop = ':';
        break;
      }
      if (c == '(') {
        stop = '(';
        break;
      }
      if (white_space_length(s, j) > 0) break;
      ++j;
    }

    if (stop == '\0') {
      const std::string_view token = s.substr(start, j - start);
      if (tag_pending) {
        out.tag = std::string(token);
        tag_pending = false;
      } else if (token[0] == '@') {
        out.classes.emplace_back(token.substr(1));
      } else {
        out.attributes.push_back(ViewAttribute{std::string(token), {}, base + start, false, false});
      }
      pos = j;
      continue;
    }

    const std::string name(trim(s.substr(start, j - start)));
    if (stop == ':') {
      const std::size_t v = j + 1;
      if (v < n && s[v] == '|') return fail(closure_colon_message(name));
      if (name == "transition") {
        const std::string_view rest = s.substr(v);
        if (has_colon_at_depth_zero(rest)) return fail(std::string(kTransitionNotLast));
        out.attributes.push_back(ViewAttribute{name, std::string(trim(rest)), base + v, false, false});
        break;
      }
      if (starts_literal(s, v)) {
        const bool translated = s[v] == 't';
        auto value = read_attribute_string(s, translated ? v + 1 : v);
        if (!value) return fail(std::string(kUnterminatedAttributeString));
        out.attributes.push_back(
            ViewAttribute{name, std::move(value->text), base + value->content, true, translated});
        pos = value->end;
        continue;
      }
      // A bare value ends at white space outside brackets; an unmatched closer keeps the depth
      // below zero, after which white space no longer ends it.
      long depth = 0;
      std::size_t e = v;
      while (e < n) {
        if (std::size_t end = skip_rust_literal(s, e); end != e) {
          e = end;
          continue;
        }
        const char c = s[e];
        if (c == '(' || c == '[') {
          ++depth;
        } else if (c == ')' || c == ']') {
          --depth;
        } else if (depth == 0 && white_space_length(s, e) > 0) {
          break;
        }
        ++e;
      }
      const std::string_view value = s.substr(v, e - v);
      if (auto error = check_hex_value(line, value)) return error;
      out.attributes.push_back(ViewAttribute{name, std::string(value), base + v, false, false});
      pos = e;
      continue;
    }

    // Parenthesized: up to the ')' that closes the opening one; parentheses inside Rust literals
    // and block comments do not count.
    long depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t k = j; k < n;) {
      if (std::size_t end = skip_rust_literal(s, k); end != k) {
        k = end;
        continue;
      }
      if (s[k] == '(') {
        ++depth;
      } else if (s[k] == ')' && --depth == 0) {
        close = k;
        break;
      }
      ++k;
    }
    if (close == std::string_view::npos) return fail(std::string(kUnterminatedParen));
    const std::string_view inner = s.substr(j + 1, close - j - 1);
    const std::string_view value = trim(inner);
    const std::size_t lead = trim_start(inner).data() - inner.data();
    out.attributes.push_back(ViewAttribute{name, std::string(value), base + j + 1 + lead, false, false});
    pos = close + 1;
  }

  if (out.tag.empty()) return fail(std::string(kMissingTag));
  return std::nullopt;
}

}  // namespace detail

}  // namespace kovix::component
