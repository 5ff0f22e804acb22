/*
 * Naming helpers that walk text with ASCII-only letter and digit tests and drop every other byte.
 * They turn file stems and constant names into Rust identifiers, test identifiers, and find whole
 * words in Rust text while jumping over literals and comments with
 * support::skip_literal_or_comment. They also scan logic lines for signal and memo declarations
 * and flatten a path below a base into one underscore-joined name.
 */
#include "component/naming.hpp"

#include <algorithm>

#include "support/paths.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::component {
namespace {

// Only ASCII counts as a letter or digit here; non-ASCII bytes are never either, so the
// naming rules can walk bytes: every byte of a multi-byte character is simply dropped.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_byte(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '_'; }

char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_normal_component(const std::filesystem::path& component) {
  return component != "." && component != ".." && !component.has_root_name() &&
         !component.has_root_directory();
}

}  // namespace

std::string to_snake_case(std::string_view text) {
  std::string out;
  bool pending_separator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_separator(c)) {
      // A separator before any output is dropped, and a run of them only sets the flag, so "a--b"
      // gives "a_b", "-a" gives "a", and trailing separators add nothing.
      if (!out.empty()) pending_separator = true;
    } else if (is_letter(c) || is_digit(c)) {
      // Only a digit at byte 0 gets the prefix: in " 3d" a space comes first, so the result is
      // "3d" with no '_'.
      if (i == 0 && is_digit(c)) out += '_';
      if (pending_separator) {
        out += '_';
        pending_separator = false;
      }
      out += to_lower(c);
    }
  }
  return out;
}

std::string to_pascal_case(std::string_view text) {
  std::string out;
  bool word_start = true;
  for (char c : text) {
    if (is_separator(c)) {
      word_start = true;
    } else if (is_letter(c) || is_digit(c)) {
      // The first character written decides the prefix, unlike to_snake_case, so " 3d" gives "_3d"
      // here.
      if (out.empty()) {
        if (is_digit(c)) {
          out += '_';
          out += c;
        } else {
          out += to_upper(c);
        }
      } else {
        // Only a letter right after a separator is raised; a digit clears the flag, so "a_2b"
        // gives "A2b".
        out += (word_start && is_letter(c)) ? to_upper(c) : c;
      }
      word_start = false;
    }
  }
  return out;
}

std::string prefixed_const_name(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  for (char c : to_snake_case(name)) out += to_upper(c);
  return out;
}

bool is_rust_identifier(std::string_view text) {
  if (text.empty() || !(is_letter(text[0]) || text[0] == '_')) return false;
  for (char c : text.substr(1)) {
    if (!is_word_byte(c)) return false;
  }
  return true;
}

bool contains_word(std::string_view text, std::string_view word) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Literals and comments are jumped over whole, so a word inside a string or comment is never
    // matched.
    if (std::size_t end = support::skip_literal_or_comment(text, pos); end != pos) {
      pos = end;
      continue;
    }
    if (text.substr(pos).starts_with(word)) {
      std::size_t end = pos + word.size();
      // A non-ASCII neighbour byte is not a word byte, so a match right after a multi-byte
      // character counts as bounded.
      bool bounded_before = pos == 0 || !is_word_byte(text[pos - 1]);
      bool bounded_after = end >= text.size() || !is_word_byte(text[end]);
      if (bounded_before && bounded_after) return true;
    }
    // Stepping by the UTF-8 length keeps pos on character starts, so a match never begins inside a
    // multi-byte character.
    pos += decode_utf8(text, pos).length;
  }
  return false;
}

void add_whole_words(std::string_view text, std::vector<std::string_view>& words) {
  // A byte that is not ASCII is never a word byte nor starts a literal or comment, so the walk
  // may step over the bytes of a multi-byte character one by one.
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const char c = text[pos];
    if (std::size_t end = support::skip_literal_or_comment(text, pos); end != pos) {
      pos = end;
    } else if (is_word_byte(c)) {
      // Every run starts at a boundary: the walk only stops inside text after a non-word byte.
      std::size_t end = pos + 1;
      while (end < n && is_word_byte(text[end])) ++end;
      words.push_back(text.substr(pos, end - pos));
      pos = end;
    } else {
      ++pos;
    }
  }
}

std::vector<LogicSignal> logic_signals(std::string_view logic) {
  std::vector<LogicSignal> out;
  std::size_t line_index = 0;
  std::size_t start = 0;
  while (start < logic.size()) {
    std::size_t end = logic.find('\n', start);
    std::string_view line =
        logic.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? logic.size() : end + 1;
    // The index counts every line, skipped ones included, so it is the declaration's 0-based line
    // within `logic`.
    std::size_t index = line_index++;

    // Trimming also removes the carriage return of a CRLF line.
    std::string_view trimmed = trim(line);
    if (!trimmed.starts_with("let ")) continue;
    std::string_view rest = trimmed.substr(4);
    std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view left = trim(rest.substr(0, equals));
    std::string_view right = trim_start(rest.substr(equals + 1));

    bool is_memo;
    // Only a call written right after `=` counts: `let n = signal(0)` is a signal, `let t =
    // memo(...)` a memo, while `let x = foo::signal(0)` is skipped.
    if (right.starts_with("signal(")) {
      is_memo = false;
    } else if (right.starts_with("memo(")) {
      is_memo = true;
    } else {
      continue;
    }
    if (left.starts_with("mut ")) left.remove_prefix(4);
    // `mut` and a type annotation are stripped: `let mut n: i32 = signal(0)` gives `n`; a tuple
    // pattern such as `(a, b)` fails the identifier test and is skipped.
    std::string_view name = trim(left.substr(0, left.find(':')));
    if (is_rust_identifier(name)) out.push_back({std::string(name), index, is_memo});
  }
  return out;
}

std::string path_to_flat_name(const std::filesystem::path& path, const std::filesystem::path& base) {
  std::vector<std::filesystem::path> parts = path_components(path);
  std::vector<std::filesystem::path> base_parts = path_components(base);
  // The base is removed only when all its components are a prefix of the path's; otherwise every
  // component of the path is kept.
  if (base_parts.size() <= parts.size() && std::equal(base_parts.begin(), base_parts.end(), parts.begin())) {
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(base_parts.size()));
  }

  std::vector<std::string> names;
  names.reserve(parts.size());
  for (const std::filesystem::path& part : parts) {
    // A component that is only a root directory is written as the platform's preferred separator
    // character.
    if (part.has_root_directory() && !part.has_root_name()) {
      names.emplace_back(1, std::filesystem::path::preferred_separator);
    } else {
      names.push_back(to_valid_utf8(part.native()));
    }
  }
  // The extension comes off only a normal last component, never '.', '..' or a root, and only
  // after the last dot: "card.test.rsx" gives "card.test".
  if (!parts.empty() && is_normal_component(parts.back())) {
    std::string& last = names.back();
    std::size_t dot = last.rfind('.');
    // A name whose only dot is its first character (".env") has no extension.
    if (dot != std::string::npos && dot != 0) last.erase(dot);
  }

  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '_';
    out += names[i];
  }
  return out;
}

}  // namespace kovix::component
