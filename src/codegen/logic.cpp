#include "codegen/logic.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr std::string_view kUsePrefix = "#[allow(unused_imports)] ";
constexpr std::string_view kHotSignal = "{}let {} = kovix::hot_signal_auto!(\"{}::{}\", {}";
constexpr std::string_view kCloneStatement = "    let {} = {}.clone();";
constexpr std::string_view kCloneInBlock = "let {} = {}.clone(); ";
constexpr std::string_view kMovedSuffix = kMovedNameSuffix;
constexpr std::string_view kStatementIndent = "    ";

bool is_label_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct LineScan {
  long depth_change = 0;
  long brace_change = 0;    // "{" and "}", which depth_change leaves out
  char last_code_char = 0;  // the last non-space character outside comments; 0 when none
};

// Brackets "(" and "[" of a line outside literals and comments.
LineScan scan_line(std::string_view line) {
  LineScan scan;
  std::size_t i = 0;
  while (i < line.size()) {
    if (const support::RustTextSpan skipped = support::rust_text_at(line, i); skipped.end != i) {
      if (skipped.kind == support::RustTextKind::kCharacter) {
        scan.last_code_char = '\'';
      } else if (skipped.kind != support::RustTextKind::kComment) {
        scan.last_code_char = '"';
      }
      i = skipped.end;
      continue;
    }
    const char c = line[i];
    if (c == '(' || c == '[') ++scan.depth_change;
    if (c == ')' || c == ']') --scan.depth_change;
    if (c == '{') ++scan.brace_change;
    if (c == '}') --scan.brace_change;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') scan.last_code_char = c;
    ++i;
  }
  return scan;
}

bool is_word_at(std::string_view text, std::size_t pos, std::size_t length) {
  const bool before = pos == 0 || !is_ident_byte(text[pos - 1]);
  const bool after = pos + length >= text.size() || !is_ident_byte(text[pos + length]);
  return before && after;
}

// Whether the word at `pos` names a value rather than a path segment or a field: not followed by
// "::" (`count::MAX`) and not preceded by "::" or "." (`a::count`, `self.count`).
bool is_value_word(std::string_view text, std::size_t pos, std::size_t length) {
  std::size_t after = pos + length;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  if (text.substr(after).starts_with("::")) return false;
  std::size_t before = pos;
  while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
  if (before > 0 && text[before - 1] == '.' && !(before > 1 && text[before - 2] == '.')) return false;
  return !(before > 1 && text[before - 1] == ':' && text[before - 2] == ':');
}

std::optional<std::size_t> find_whole_word(std::string_view text, std::string_view word) {
  for (std::size_t pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + 1)) {
    if (is_word_at(text, pos, word.size())) return pos;
  }
  return std::nullopt;
}

// Where the closure starting at `start` ends: at a closer of a bracket opened before it, at a
// top-level ",", at a line comment, or at the end of the line.
std::size_t closure_end(std::string_view text, std::size_t start) {
  std::size_t depth = 0;
  std::size_t i = start;
  while (i < text.size()) {
    if (const support::RustTextSpan skipped = support::rust_text_at(text, i); skipped.end != i) {
      if (text.substr(i).starts_with("//"))
        return static_cast<std::size_t>(trim_end(text.substr(0, i)).size());
      i = skipped.end;
      continue;
    }
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) return i;
      --depth;
    }
    if (c == ',' && depth == 0) return i;
    ++i;
  }
  return text.size();
}

// "let count = signal(0);" as a hot-reloadable signal keyed "<component>::count"; none for any
// other line.
std::optional<std::string> hot_signal_line(std::string_view line, std::string_view snake_name) {
  const std::string_view t = trim_start(line);
  const std::string_view indentation = line.substr(0, line.size() - t.size());
  if (!t.starts_with("let ")) return std::nullopt;
  const std::string_view after_let = t.substr(4);
  const std::size_t equals = after_let.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view left = after_let.substr(0, equals);
  const std::string_view right = trim_start(after_let.substr(equals + 1));
  constexpr std::string_view kSignalCall = "signal(";
  if (!right.starts_with(kSignalCall)) return std::nullopt;
  std::string_view name = trim(left);
  if (name.starts_with("mut ")) name.remove_prefix(4);
  name = trim(name.substr(0, name.find(':')));
  if (!component::is_rust_identifier(name)) return std::nullopt;
  return fill(kHotSignal, {indentation, trim(left), snake_name, name, right.substr(kSignalCall.size())});
}

// The use statements at column 0 that reach a line ending in ';': a flag per line.
std::vector<bool> hoisted_lines(const std::vector<std::string_view>& lines) {
  // For each line, the first line from it on that ends in ';' (lines.size() when none), so that a
  // run of unterminated use lines costs no rescans.
  std::vector<std::size_t> statement_end(lines.size() + 1, lines.size());
  for (std::size_t i = lines.size(); i-- > 0;) {
    statement_end[i] = trim_end(lines[i]).ends_with(';') ? i : statement_end[i + 1];
  }
  std::vector<bool> hoisted(lines.size(), false);
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::size_t end = statement_end[i];
    if (!lines[i].starts_with("use ") || end == lines.size()) {
      ++i;
      continue;
    }
    std::fill(hoisted.begin() + static_cast<std::ptrdiff_t>(i),
              hoisted.begin() + static_cast<std::ptrdiff_t>(end) + 1, true);
    i = end + 1;
  }
  return hoisted;
}

// The whole words of a line outside literals and comments: the words `contains_word` finds.
std::vector<std::string_view> code_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (std::size_t next = support::skip_literal_or_comment(line, pos); next != pos) {
      pos = next;
      continue;
    }
    if (!is_ident_byte(line[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < line.size() && is_ident_byte(line[end])) ++end;
    if (is_value_word(line, pos, end - pos)) words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// For each line of `text`, where its code starts: past what remains of a comment or literal that
// an earlier line opened (the whole line when it lies inside one), else 0.
std::vector<std::size_t> code_starts(std::string_view text, const std::vector<std::string_view>& lines) {
  std::vector<std::size_t> out(lines.size(), 0);
  const auto line_start = [&](std::size_t k) {
    return static_cast<std::size_t>(lines[k].data() - text.data());
  };
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = support::skip_literal_or_comment(text, i);
    if (end == i) {
      ++i;
      continue;
    }
    while (line + 1 < lines.size() && line_start(line + 1) <= i) ++line;
    for (std::size_t k = line + 1; k < lines.size() && line_start(k) < end; ++k)
      out[k] = std::min(end - line_start(k), lines[k].size());
    i = end;
  }
  return out;
}

std::string moved_name(std::string_view name) { return std::string(name) + std::string(kMovedSuffix); }

}  // namespace

bool hot_reload_mode() {
  const char* value = std::getenv(kHotReloadVariable);
  return value != nullptr && is_valid_utf8(value);
}

std::uint32_t LogicOrigin::component_line(std::size_t index) const {
  const std::size_t full = index < cut_start ? index : index + cut_length;
  return first_line + static_cast<std::uint32_t>(full);
}

LogicCode logic_code(std::string_view logic, const LogicOrigin& origin, std::string_view snake_name,
                     bool hot_reload) {
  LogicCode out;
  if (logic.empty()) return out;
  const std::vector<std::string_view> all_lines = split_code_lines(logic);
  const std::vector<bool> hoisted = hoisted_lines(all_lines);
  for (std::size_t i = 0; i < all_lines.size(); ++i) {
    if (!hoisted[i]) continue;
    std::string text = all_lines[i].starts_with("use ") ? std::string(kUsePrefix) : std::string();
    text += all_lines[i];
    out.uses.push_back({std::move(text), origin.component_line(i)});
  }

  const std::vector<component::LogicSignal> signals = component::logic_signals(logic);
  std::unordered_map<std::string_view, std::vector<std::size_t>> signals_by_name;
  for (std::size_t k = 0; k < signals.size(); ++k) signals_by_name[signals[k].name].push_back(k);
  const std::string_view code = trim_end(logic);
  const std::vector<std::string_view> lines = split_code_lines(code);
  const std::vector<std::size_t> starts = code_starts(code, lines);
  long depth = 0;
  long braces = 0;
  // The last code character of the previous statement line: a line continues a statement unless
  // that line ended one (or opened or closed a block).
  std::optional<char> previous_end;
  // Where the last statement's first line went in `out.statements`, and its [logic] line.
  std::size_t statement_at = 0;
  std::size_t statement_line = 0;
  // A `move` closure left open at the end of a line: the bracket level it closes at, and the
  // signals cloned for it so far. The lines inside it are statements of their own only for the
  // closure; their captures are cloned before the statement the closure belongs to.
  std::optional<long> open_closure;
  std::vector<std::string_view> closure_clones;
  const auto signals_named = [&](std::string_view line, std::size_t declared_before) {
    std::vector<std::size_t> indexes;
    for (std::string_view word : code_words(line)) {
      auto found = signals_by_name.find(word);
      if (found == signals_by_name.end()) continue;
      for (std::size_t k : found->second) {
        if (signals[k].line < declared_before) indexes.push_back(k);
      }
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<std::string_view> names;
    for (std::size_t k : indexes) names.push_back(signals[k].name);
    return names;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (hoisted[i]) continue;
    const std::string_view line = lines[i];
    const std::uint32_t component_line = origin.component_line(i);
    if (line.empty()) {
      out.statements.push_back({std::string(), component_line});
      continue;
    }
    std::string current = std::string(line);
    if (hot_reload) {
      if (std::optional<std::string> rewritten = hot_signal_line(line, snake_name))
        current = std::move(*rewritten);
    }
    const std::string_view line_code = line.substr(starts[i]);
    const LineScan scan = scan_line(line_code);
    const long level = depth + braces;

    if (open_closure) {
      // Inside a closure opened on an earlier line: what it captures is cloned before its
      // statement, like a capture on the statement's first line.
      for (std::string_view name : signals_named(line_code, statement_line)) {
        if (std::find(closure_clones.begin(), closure_clones.end(), name) != closure_clones.end()) continue;
        const std::string moved = moved_name(name);
        out.statements.insert(out.statements.begin() + static_cast<std::ptrdiff_t>(statement_at),
                              {fill(kCloneStatement, {moved, name}), std::nullopt});
        ++statement_at;
        closure_clones.push_back(name);
      }
      for (std::string_view name : closure_clones) current = rename_word(current, name, moved_name(name));
      out.statements.push_back({std::string(kStatementIndent) + current, component_line});
      depth += scan.depth_change;
      braces += scan.brace_change;
      if (scan.last_code_char != 0) previous_end = scan.last_code_char;
      if (depth + braces <= *open_closure) open_closure.reset();
      continue;
    }

    const bool starts_statement =
        depth <= 0 &&
        (!previous_end || *previous_end == ';' || *previous_end == '{' || *previous_end == '}') &&
        scan.last_code_char != ',';
    if (starts_statement) {
      statement_at = out.statements.size();
      statement_line = i;
    }
    // A whole-word `move` whose closure the line leaves open: the lines up to its end belong to it.
    if (std::optional<std::size_t> start = find_whole_word(line, "move")) {
      const std::size_t from = std::min(starts[i], *start);
      const LineScan before = scan_line(line.substr(from, *start - from));
      if (level + scan.depth_change + scan.brace_change > level + before.depth_change + before.brace_change) {
        open_closure = level + before.depth_change + before.brace_change;
        closure_clones.clear();
      }
    }

    // The signals declared above that the line names, in the order of their declarations.
    std::vector<std::string_view> captured;
    if (line.find("move") != std::string_view::npos) captured = signals_named(line_code, i);
    if (open_closure) {
      // The closure goes on below: its clones, these included, go before its statement.
      for (std::string_view name : captured) {
        const std::string moved = moved_name(name);
        out.statements.insert(out.statements.begin() + static_cast<std::ptrdiff_t>(statement_at),
                              {fill(kCloneStatement, {moved, name}), std::nullopt});
        ++statement_at;
        closure_clones.push_back(name);
        current = rename_word(current, name, moved);
      }
      captured.clear();
    }
    if (!captured.empty()) {
      // A clone statement may only go where a statement starts; inside a statement that spans
      // lines (an open call, a method chain, a struct literal field) the closure itself is wrapped.
      if (starts_statement) {
        for (std::string_view name : captured) {
          const std::string moved = moved_name(name);
          out.statements.push_back({fill(kCloneStatement, {moved, name}), std::nullopt});
          current = rename_word(current, name, moved);
        }
      } else if (std::optional<std::size_t> start = find_whole_word(current, "move")) {
        const std::size_t end = closure_end(current, *start);
        std::string closure = current.substr(*start, end - *start);
        std::string lets;
        for (std::string_view name : captured) {
          const std::string moved = moved_name(name);
          closure = rename_word(closure, name, moved);
          append_fill(lets, kCloneInBlock, {moved, name});
        }
        current = current.substr(0, *start) + "{ " + lets + closure + " }" + current.substr(end);
      }
    }
    out.statements.push_back({std::string(kStatementIndent) + current, component_line});
    depth += scan.depth_change;
    braces += scan.brace_change;
    if (scan.last_code_char != 0) previous_end = scan.last_code_char;
  }
  out.statements.push_back({std::string(), std::nullopt});
  return out;
}

std::string rename_word(std::string_view text, std::string_view old, std::string_view new_name) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::size_t next = support::skip_literal_or_comment(text, pos); next != pos) {
      out.append(text, pos, next - pos);
      pos = next;
      continue;
    }
    if (!old.empty() && text.substr(pos).starts_with(old) && is_word_at(text, pos, old.size()) &&
        is_value_word(text, pos, old.size())) {
      std::size_t after = pos + old.size();
      while (after < text.size() && is_label_space(text[after])) ++after;
      bool label = false;
      if (pos > 0 && after < text.size() && text[after] == ':' &&
          (after + 1 >= text.size() || text[after + 1] != ':')) {
        std::size_t before = pos;
        while (before > 0 && is_label_space(text[before - 1])) --before;
        label = before > 0 && (text[before - 1] == ',' || text[before - 1] == '{');
      }
      out += label ? old : new_name;
      pos += old.size();
      continue;
    }
    out += text[pos++];
  }
  return out;
}

}  // namespace kovix::codegen
