/*
 * Small string helpers for the code generator: splitting and joining lines, replacing substrings,
 * recognising dotted place expressions, and the template filler that the emitters use. `fill` and
 * `append_fill` replace `{}` with the next argument and `{#n}` with argument n. Every other brace
 * is copied as written, so templates can hold Rust block braces without escaping them.
 */
#include "codegen/text_scan.hpp"

#include <algorithm>
#include <functional>

namespace kovix::codegen {

// The results are views into `text`, which must outlive them. A "\r" is dropped only before a
// "\n", and no empty line follows a final newline: "a\r\nb\n" gives "a" and "b", and "" gives no
// lines.
std::vector<std::string_view> split_code_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Replaces non-overlapping matches from left to right in a new string.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

void append_fill(std::string& out, std::string_view pattern, std::initializer_list<std::string_view> args) {
  const std::string_view* list = args.begin();
  // Reserves an estimate of the pattern plus each argument once. `{#n}` can repeat an argument, so
  // the real size may be larger.
  std::size_t size = out.size() + pattern.size();
  for (std::string_view arg : args) {
    // An argument that views `out` itself would move with it: fill a copy first.
    if (!arg.empty() && std::less_equal<>()(out.data(), arg.data()) &&
        std::less<>()(arg.data(), out.data() + out.capacity())) {
      out += fill(pattern, args);
      return;
    }
    size += arg.size();
  }
  if (size > out.capacity()) out.reserve(std::max(size, 2 * out.capacity()));
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < pattern.size()) {
    // The text up to the next brace as it stands. Templates are short: a plain loop beats a
    // library call per run.
    std::size_t brace = i;
    while (brace < pattern.size() && pattern[brace] != '{') ++brace;
    out.append(pattern, i, brace - i);
    i = brace;
    if (i >= pattern.size()) break;
    // "{#3}{}" inserts argument 3 and then argument 4, because `{#n}` sets the sequential counter
    // to n+1. A placeholder past the last argument inserts nothing but still advances the counter.
    if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
      if (next < args.size()) out += list[next];
      ++next;
      i += 2;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '#') {
      std::size_t j = i + 2;
      std::size_t index = 0;
      while (j < pattern.size() && is_ascii_digit(pattern[j]))
        index = index * 10 + static_cast<std::size_t>(pattern[j++] - '0');
      if (j > i + 2 && j < pattern.size() && pattern[j] == '}') {
        if (index < args.size()) out += list[index];
        next = index + 1;
        i = j + 1;
        continue;
      }
    }
    // A "{" that starts no placeholder, such as "{ " or "{#}", is copied as written; this is how
    // templates keep Rust block braces.
    out += pattern[i++];
  }
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  append_fill(out, pattern, args);
  return out;
}

// True for dot-separated runs of identifier bytes such as "props.label". An empty run (as in
// "a..b", ".a" or "a.") or any other byte (as in "a()") gives false.
bool is_place(std::string_view code) {
  if (code.empty() || code.front() == '.' || code.back() == '.') return false;
  bool start = true;
  for (char c : code) {
    if (c == '.') {
      if (start) return false;
      start = true;
    } else if (is_ident_byte(c)) {
      start = false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace kovix::codegen
