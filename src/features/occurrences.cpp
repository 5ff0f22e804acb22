#include "features/occurrences.hpp"

#include <algorithm>
#include <utility>

#include "component/parser.hpp"
#include "component/vocabulary.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

// A sign followed by a run of name characters; the scan resumes after each name.
template <typename NameChar>
std::vector<LineReference> sign_references(std::string_view line, char sign, bool offset_after_sign,
                                           NameChar name_char) {
  std::vector<LineReference> refs;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != sign || i + 1 >= line.size() || !name_char(line[i + 1])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < line.size() && name_char(line[end])) ++end;
    refs.push_back({offset_after_sign ? i + 1 : i, line.substr(i + 1, end - i - 1)});
    i = end;
  }
  return refs;
}

struct CursorLine {
  std::string_view text;
  std::size_t byte = 0;  // the cursor as a byte index of the line
};

// The Rust code of the view, the code that the generated module copies from the component
// (component::view_rust_spans), as byte ranges of each line. No ranges at all when the text does
// not parse: then only "$" references count in the view.
using ByteRange = std::pair<std::size_t, std::size_t>;
using RustByLine = std::vector<std::vector<ByteRange>>;

RustByLine view_rust_by_line(std::string_view text, const std::vector<std::string_view>& lines) {
  RustByLine out(lines.size());
  const auto spans = component::view_rust_spans(text);
  if (!spans.ok() || lines.empty()) return out;
  std::vector<std::size_t> starts;
  starts.reserve(lines.size());
  for (std::string_view line : lines) starts.push_back(static_cast<std::size_t>(line.data() - text.data()));
  for (const component::TextSpan& span : *spans) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), span.offset);
    const auto n = static_cast<std::size_t>(after - starts.begin()) - 1;
    const std::size_t begin = span.offset - starts[n];
    if (begin >= lines[n].size()) continue;
    out[n].emplace_back(begin, std::min(begin + span.length, lines[n].size()));
  }
  return out;
}

// Whether the word at `i` of the code starting at `begin` follows a '$' (a "$" reference, which
// counts as such) or is a member of another value: after '.' (theme.surface, but not the range
// 0..count) or after "::".
bool follows_sign_or_member(std::string_view s, std::size_t begin, std::size_t i) {
  if (i == begin) return false;
  const char before = s[i - 1];
  if (before == '$') return true;
  if (before == '.') return i - 1 == begin || s[i - 2] != '.';
  return before == ':' && i - 1 > begin && s[i - 2] == ':';
}

// Appends the byte offsets of the uses of `name` in the Rust code line[begin, end): whole words
// outside literals and comments that are no lifetime or label, no "$" reference and no member of
// another value.
void rust_uses(std::string_view line, ByteRange code, std::string_view name, std::vector<std::size_t>& out) {
  const auto [begin, end] = code;
  const std::string_view s = line.substr(begin, end - begin);
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::size_t next = support::skip_literal_or_comment(s, i, {.lifetimes = true}); next != i) {
      i = next;
      continue;
    }
    if (!is_identifier_char(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && is_identifier_char(s[j])) ++j;
    if (s.substr(i, j - i) == name && !follows_sign_or_member(line, begin, begin + i))
      out.push_back(begin + i);
    i = j;
  }
}

// The identifier under the cursor of a `[view]` line when it is a use in the view's Rust code.
std::optional<lsp::Word> rust_word_at(std::string_view text, std::uint32_t line, const CursorLine& cursor,
                                      std::uint32_t character) {
  const auto word = lsp::word_at(cursor.text, character);
  if (!word) return std::nullopt;
  const RustByLine rust = view_rust_by_line(text, split_lines(text));
  if (line >= rust.size()) return std::nullopt;
  std::vector<std::size_t> uses;
  for (const ByteRange& code : rust[line]) rust_uses(cursor.text, code, word->text, uses);
  if (std::find(uses.begin(), uses.end(), word->offset) == uses.end()) return std::nullopt;
  return word;
}

// The cursor's line; none past the last line and on header lines, which never hold a name (a
// signal named `logic` is not in the "[logic]" header).
std::optional<CursorLine> cursor_line(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const auto current = line_at(text, line);
  if (!current || is_header_line(header_text(*current, line))) return std::nullopt;
  return CursorLine{*current, column_to_byte(*current, character)};
}

// The class reference whose '@', name or end the cursor touches.
std::optional<LineReference> class_reference_at(const CursorLine& cursor) {
  for (const LineReference& ref : class_references(cursor.text)) {
    if (ref.offset - 1 <= cursor.byte && cursor.byte <= ref.offset + ref.name.size()) return ref;
  }
  return std::nullopt;
}

// The "$" reference whose sign, name or end the cursor touches.
std::optional<LineReference> dollar_reference_at(const CursorLine& cursor) {
  for (const LineReference& ref : dollar_references(cursor.text)) {
    if (ref.offset <= cursor.byte && cursor.byte <= ref.offset + ref.name.size() + 1) return ref;
  }
  return std::nullopt;
}

// `let [mut ]name[: type] = signal(...)` or `memo(...)`, on a trimmed line.
bool declares_signal(std::string_view trimmed, std::string_view name) {
  if (!trimmed.starts_with("let ")) return false;
  std::string_view rest = trimmed.substr(4);
  if (rest.starts_with("mut ")) rest.remove_prefix(4);
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view left = rest.substr(0, eq);
  left = left.substr(0, left.find(':'));
  if (trim(left) != name) return false;
  const std::string_view right = trim_start(rest.substr(eq + 1));
  return right.starts_with("signal(") || right.starts_with("memo(");
}

bool logic_declares(std::string_view text, std::string_view name) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (sections[i] == Section::Logic && declares_signal(trim(lines[i]), name)) return true;
  }
  return false;
}

}  // namespace

std::vector<LineReference> dollar_references(std::string_view line) {
  return sign_references(line, '$', false, is_identifier_char);
}

std::vector<LineReference> class_references(std::string_view line) {
  return sign_references(line, '@', true, is_class_name_char);
}

std::optional<std::string> class_at(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const Section section = section_at_line(text, line);
  if (section != Section::Style && section != Section::View) return std::nullopt;
  const auto cursor = cursor_line(text, line, character);
  if (!cursor) return std::nullopt;
  const auto ref = class_reference_at(*cursor);
  if (!ref) return std::nullopt;
  return std::string(ref->name);
}

std::optional<lsp::Range> class_range_at(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const auto cursor = cursor_line(text, line, character);
  if (!cursor) return std::nullopt;
  const auto ref = class_reference_at(*cursor);
  if (!ref) return std::nullopt;
  return lsp::line_range(line, cursor->text, ref->offset, ref->name.size());
}

std::vector<lsp::Range> class_occurrences(std::string_view text, std::string_view name) {
  std::vector<lsp::Range> ranges;
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (sections[i] != Section::Style && sections[i] != Section::View) continue;
    if (is_header_line(header_text(lines[i], i))) continue;
    for (const LineReference& ref : class_references(lines[i])) {
      if (ref.name == name) {
        ranges.push_back(
            lsp::line_range(static_cast<std::uint32_t>(i), lines[i], ref.offset, ref.name.size()));
      }
    }
  }
  return ranges;
}

std::optional<ElementTag> element_at(std::string_view text, std::uint32_t line, std::uint32_t character) {
  if (section_at_line(text, line) != Section::View) return std::nullopt;
  const auto cursor = cursor_line(text, line, character);
  if (!cursor) return std::nullopt;
  const auto word = lsp::first_word(cursor->text);
  if (!word) return std::nullopt;
  if (cursor->byte < word->offset || cursor->byte > word->offset + word->text.size()) return std::nullopt;
  if (!is_element_word(word->text) || component::is_builtin_tag(word->text)) return std::nullopt;
  return ElementTag{word->offset, std::string(word->text)};
}

std::optional<lsp::Range> element_range_at(std::string_view text, std::uint32_t line,
                                           std::uint32_t character) {
  const auto element = element_at(text, line, character);
  if (!element) return std::nullopt;
  const auto current = line_at(text, line);
  if (!current) return std::nullopt;
  return lsp::line_range(line, *current, element->start, element->tag.size());
}

std::optional<std::string> signal_at(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const auto cursor = cursor_line(text, line, character);
  if (!cursor) return std::nullopt;
  std::string name;
  switch (section_at_line(text, line)) {
    case Section::Logic: {
      const auto word = lsp::word_at(cursor->text, character);
      if (!word) return std::nullopt;
      name = word->text;
      break;
    }
    case Section::View: {
      if (const auto ref = dollar_reference_at(*cursor)) {
        name = ref->name;
      } else if (const auto word = rust_word_at(text, line, *cursor, character)) {
        name = word->text;
      } else {
        return std::nullopt;
      }
      break;
    }
    default:
      return std::nullopt;
  }
  if (!logic_declares(text, name)) return std::nullopt;
  return name;
}

std::optional<lsp::Range> name_range_at(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const auto cursor = cursor_line(text, line, character);
  if (!cursor) return std::nullopt;
  switch (section_at_line(text, line)) {
    case Section::Logic: {
      const auto word = lsp::word_at(cursor->text, character);
      if (!word) return std::nullopt;
      return lsp::line_range(line, cursor->text, word->offset, word->text.size());
    }
    case Section::View: {
      if (const auto ref = dollar_reference_at(*cursor)) {
        return lsp::line_range(line, cursor->text, ref->offset + 1, ref->name.size());
      }
      const auto word = rust_word_at(text, line, *cursor, character);
      if (!word) return std::nullopt;
      return lsp::line_range(line, cursor->text, word->offset, word->text.size());
    }
    default:
      return std::nullopt;
  }
}

std::vector<lsp::Range> name_occurrences(std::string_view text, std::string_view name) {
  std::vector<lsp::Range> ranges;
  // An empty name would match everywhere without moving on.
  if (name.empty()) return ranges;
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  const RustByLine rust = view_rust_by_line(text, lines);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const auto line_no = static_cast<std::uint32_t>(n);
    if (is_header_line(header_text(line, n))) continue;
    if (sections[n] == Section::Logic) {
      std::size_t i = 0;
      while (i + name.size() <= line.size()) {
        const bool match = line.compare(i, name.size(), name) == 0 &&
                           (i == 0 || !is_identifier_char(line[i - 1])) &&
                           (i + name.size() == line.size() || !is_identifier_char(line[i + name.size()]));
        if (match) {
          ranges.push_back(lsp::line_range(line_no, line, i, name.size()));
          i += name.size();
        } else {
          ++i;
        }
      }
    } else if (sections[n] == Section::View) {
      std::vector<std::size_t> at;
      for (const LineReference& ref : dollar_references(line)) {
        if (ref.name == name) at.push_back(ref.offset + 1);
      }
      for (const ByteRange& code : rust[n]) rust_uses(line, code, name, at);
      std::sort(at.begin(), at.end());
      at.erase(std::unique(at.begin(), at.end()), at.end());
      for (std::size_t offset : at) ranges.push_back(lsp::line_range(line_no, line, offset, name.size()));
    }
  }
  return ranges;
}

}  // namespace kovix::features
