// parse_component: cutting the text into lines, the section headers, `[logic]`, `[style]` and
// the preview headers. The view bodies are read by view_parser.cpp.

#include "component/parser.hpp"

#include <cstring>
#include <string>

#include "component/source_lines.hpp"
#include "support/number.hpp"

namespace kovix::component {

namespace {

using detail::check_hex_value;
using detail::error_at;
using detail::LineCursor;
using detail::LineKind;
using detail::SourceLine;

constexpr std::string_view kContentBeforeLogic = "content before [logic]: add a [logic] section header";
constexpr std::string_view kMissingClassName = "style class is missing a name after `@`";
constexpr std::string_view kInconsistentIndentation =
    "inconsistent indentation: this line does not line up with any enclosing element";
constexpr std::string_view kPreviewNeedsName = "preview needs a quoted name, e.g. `[preview \"My preview\"]`";
constexpr std::string_view kUnterminatedPreviewName = "unterminated preview name string";
// The logic text is one run of lines numbered from `logic_line`; code split over two sections
// could not be placed back on its lines.
constexpr std::string_view kSecondLogicSection =
    "a second [logic] section: move this code into the first [logic] section";

std::string quote_message(std::string_view before, std::string_view value, std::string_view after) {
  std::string m(before);
  m += value;
  m += after;
  return m;
}

std::string missing_property_value(std::string_view key) {
  return quote_message("style property `", key, "` is missing a value after `:`");
}

// Preview headers are PreviewHeader lines themselves; cut_lines gives the lines below them the
// View kind. The return after the switch covers values outside the listed headers.
LineKind line_kind(Header header) {
  switch (header) {
    case Header::Logic:
      return LineKind::Logic;
    case Header::Style:
      return LineKind::Style;
    case Header::View:
      return LineKind::View;
    case Header::Preview:
      return LineKind::PreviewHeader;
  }
  return LineKind::None;
}

std::size_t leading_indent(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  return i;
}

// Line feeds are counted first so the vector is reserved once: n feeds give at most n + 1 lines.
LineCursor cut_lines(std::string_view text) {
  LineCursor cursor;
  std::size_t count = 0;
  for (const char* p = text.data();
       (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))) != nullptr; ++p) {
    ++count;
  }
  cursor.lines.reserve(count + 1);

  // `kind` is the kind of the section being read; it starts as None, so every None line lies
  // before the first header.
  LineKind kind = LineKind::None;
  std::size_t section = 0;
  std::size_t number = 0;
  // A byte-order mark is no content of the first line; offsets still count its bytes.
  const std::string_view body = text.substr(byte_order_mark_length(text));
  LineWalker walker(body);
  while (std::optional<std::string_view> next = walker.next()) {
    ++number;
    std::string_view raw = *next;
    // A '\r' that ends the text is a line end here, though split_lines keeps it in the line.
    if (raw.data() + raw.size() == body.data() + body.size() && raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view lead_trimmed = trim_start(raw);
    const std::string_view trimmed = trim_end(lead_trimmed);
    const std::optional<Header> header = header_of(trimmed);

    // Headers other than preview produce no line and only bump the section number when the kind
    // changes: `[logic]`, `[logic]`, `[style]`, `[logic]` give sections 1, 1, 2, 3.
    if (header && *header != Header::Preview) {
      // A header repeated directly after its own section continues that section.
      const LineKind opened = line_kind(*header);
      if (opened != kind) ++section;
      kind = opened;
    } else {
      SourceLine line;
      line.trimmed = trimmed;
      line.raw = raw;
      line.line = number;
      line.indent = leading_indent(raw);
      // The offset is counted from the start of the whole text, byte-order mark included, and
      // points at the first non-white-space byte.
      line.offset = static_cast<std::size_t>(lead_trimmed.data() - text.data());
      // A preview header keeps its line and opens a new section unless a view or preview section
      // is already open; the lines after it are View lines.
      if (header) {
        line.kind = LineKind::PreviewHeader;
        if (kind != LineKind::View) ++section;
        kind = LineKind::View;
      } else {
        line.kind = kind;
      }
      line.section = section;
      cursor.lines.push_back(line);
    }
  }
  return cursor;
}

// Takes the run of Logic lines of one section from the cursor, moves the cursor past it and trims
// blank lines at both ends; an all-blank run sets nothing.
void read_logic(LineCursor& cursor, ComponentFile& file, std::optional<ParseError>& error) {
  const std::size_t begin = cursor.position;
  const std::size_t section = cursor.lines[begin].section;
  std::size_t end = begin;
  while (end < cursor.lines.size() && cursor.lines[end].kind == LineKind::Logic &&
         cursor.lines[end].section == section) {
    ++end;
  }
  cursor.position = end;

  std::size_t first = begin;
  while (first < end && cursor.lines[first].blank()) ++first;
  std::size_t last = end;
  while (last > first && cursor.lines[last - 1].blank()) --last;
  if (first == last) return;
  // Only a second run with content is an error, reported at its first non-blank line; blank runs
  // returned above pass.
  if (file.logic_line != 0) {
    error = error_at(cursor.lines[first], std::string(kSecondLogicSection));
    return;
  }
  // A repeated `[logic]` header inside the run stays as an empty line, so that line k of the
  // logic text is always line logic_line + k of the file.
  const std::size_t size =
      cursor.lines[last - 1].raw.data() + cursor.lines[last - 1].raw.size() - cursor.lines[first].raw.data();
  file.logic.reserve(size);
  for (std::size_t i = first; i < last; ++i) {
    if (i != first) file.logic.append(cursor.lines[i].line - cursor.lines[i - 1].line, '\n');
    file.logic += cursor.lines[i].raw;
  }
  file.logic_line = cursor.lines[first].line;
}

// The name may be empty (": 3"). A value starting with '#' must pass the hex check, one that
// parse_f32 accepts becomes a Number, and any other is kept Raw.
std::optional<ParseError> read_constant(const SourceLine& line, StyleSheet& style) {
  const auto sep = find_separator(line.trimmed);
  if (!sep) {
    return error_at(line,
                    quote_message("expected `name: value` in style constant, got `", line.trimmed, "`"));
  }
  const std::string_view name = trim(line.trimmed.substr(0, *sep));
  const std::string_view value = trim(line.trimmed.substr(*sep + 1));
  if (value.empty()) {
    return error_at(line, quote_message("style constant `", name, "` is missing a value after `:`"));
  }
  StyleConstant constant;
  constant.name = std::string(name);
  constant.line = line.line;
  if (value[0] == '#') {
    if (auto e = check_hex_value(line, value)) return e;
    constant.value.value = StyleValue::Color{std::string(value)};
  } else if (auto number = parse_f32(value)) {
    constant.value.value = StyleValue::Number{*number};
  } else {
    constant.value.value = StyleValue::Raw{std::string(value)};
  }
  style.constants.push_back(std::move(constant));
  return std::nullopt;
}

// Adds the property `text` holds, split at its separator `sep`: the inline and the block form
// of a class check their keys and values alike.
std::optional<ParseError> add_property(const SourceLine& line, std::string_view text, std::size_t sep,
                                       StyleClass& cls) {
  const std::string_view key = trim(text.substr(0, sep));
  const std::string_view value = trim(text.substr(sep + 1));
  if (value.empty()) return error_at(line, missing_property_value(key));
  if (auto e = check_hex_value(line, value)) return e;
  cls.properties.emplace_back(std::string(key), std::string(value));
  return std::nullopt;
}

// The head line starts with '@'. With a separator on it the class is inline: the name is the text
// before it, possibly empty, each white-space token after it must be key:value, and no lines below
// are taken.
std::optional<ParseError> read_class(LineCursor& cursor, StyleSheet& style) {
  const SourceLine& head = cursor.lines[cursor.position++];
  const std::string_view body = head.trimmed.substr(1);
  StyleClass cls;
  cls.line = head.line;

  if (const auto sep = find_separator(body)) {
    cls.name = std::string(trim(body.substr(0, *sep)));
    for (std::string_view token : split_white_space(body.substr(*sep + 1))) {
      const auto token_sep = find_separator(token);
      if (!token_sep) {
        return error_at(head, quote_message("expected `key:value` in inline style class, got `", token, "`"));
      }
      if (auto e = add_property(head, token, *token_sep, cls)) return e;
    }
    style.classes.push_back(std::move(cls));
    return std::nullopt;
  }

  // Block form: the properties are the following Style lines indented deeper than the '@' line,
  // read until a line that is not deeper, another '@' line or the end of the section.
  cls.name = std::string(trim(body));
  if (cls.name.empty()) return error_at(head, std::string(kMissingClassName));
  while (true) {
    cursor.skip_blank(LineKind::Style);
    const SourceLine* line = cursor.peek();
    if (!line || line->kind != LineKind::Style || line->indent <= head.indent || line->trimmed[0] == '@') {
      break;
    }
    const auto sep = find_separator(line->trimmed);
    if (!sep) {
      std::string m = "expected `key: value` in style class `";
      m += cls.name;
      m += "`, got `";
      m += line->trimmed;
      m += "`";
      return error_at(*line, std::move(m));
    }
    if (auto e = add_property(*line, line->trimmed, *sep, cls)) return e;
    // The cursor passes a property only once it is accepted, so the line that ends the loop is
    // left for read_style.
    ++cursor.position;
  }
  style.classes.push_back(std::move(cls));
  return std::nullopt;
}

// Reads up to the first non-Style line: a line starting with '@' opens a class, and any other
// non-blank line is one constant.
std::optional<ParseError> read_style(LineCursor& cursor, StyleSheet& style) {
  while (const SourceLine* line = cursor.peek()) {
    if (line->kind != LineKind::Style) break;
    if (line->blank()) {
      ++cursor.position;
    } else if (line->trimmed[0] == '@') {
      if (auto e = read_class(cursor, style)) return e;
    } else {
      // A constant is a single line, so the cursor moves on first; `line` still points into
      // cursor.lines, which is not resized here.
      ++cursor.position;
      if (auto e = read_constant(*line, style)) return e;
    }
  }
  return std::nullopt;
}

// After a view body: a non-blank View line that the body did not take lines up with nothing.
std::optional<ParseError> check_left_over(LineCursor& cursor) {
  cursor.skip_blank(LineKind::View);
  const SourceLine* line = cursor.peek();
  if (line && line->kind == LineKind::View) {
    return error_at(*line, std::string(kInconsistentIndentation));
  }
  return std::nullopt;
}

// The base indentation is the smallest indentation of any non-blank View line from the cursor on,
// or 0 for an all-blank view, so a view indented four spaces throughout parses as if unindented.
std::optional<ParseError> read_view(LineCursor& cursor, ViewNodes& view, std::vector<TextSpan>* rust_spans) {
  std::optional<std::size_t> base;
  for (std::size_t i = cursor.position; i < cursor.lines.size() && cursor.lines[i].kind == LineKind::View;
       ++i) {
    const SourceLine& line = cursor.lines[i];
    if (!line.blank() && (!base || line.indent < *base)) base = line.indent;
  }
  if (auto e = detail::parse_view_block(cursor, base.value_or(0), view, rust_spans)) return e;
  // A View line that parse_view_block left unread is reported as inconsistent indentation.
  return check_left_over(cursor);
}

// The header must name the preview with a quoted string. Tokens after it become attributes, split
// at their separator or kept with an empty value. The body's base indentation is that of its first
// non-blank line, not the minimum as in read_view, and an empty body is accepted.
std::optional<ParseError> read_preview(LineCursor& cursor, std::vector<PreviewSection>& previews,
                                       std::vector<TextSpan>* rust_spans) {
  const SourceLine& head = cursor.lines[cursor.position++];
  const std::optional<std::string> rest = preview_header(head.trimmed);
  if (!rest || rest->empty() || (*rest)[0] != '"') {
    return error_at(head, std::string(kPreviewNeedsName));
  }
  auto name = read_quoted_string(*rest, 0);
  if (!name) return error_at(head, std::string(kUnterminatedPreviewName));

  PreviewSection preview;
  preview.name = std::move(name->text);
  preview.line = head.line;
  for (std::string_view token : split_white_space(std::string_view(*rest).substr(name->end))) {
    if (const auto sep = find_separator(token)) {
      preview.attributes.emplace_back(std::string(token.substr(0, *sep)),
                                      std::string(token.substr(*sep + 1)));
    } else {
      preview.attributes.emplace_back(std::string(token), std::string());
    }
  }

  cursor.skip_blank(LineKind::View);
  if (const SourceLine* first = cursor.peek(); first && first->kind == LineKind::View) {
    if (auto e = detail::parse_view_block(cursor, first->indent, preview.body, rust_spans)) return e;
  }
  if (auto e = check_left_over(cursor)) return e;
  previews.push_back(std::move(preview));
  return std::nullopt;
}

// The None-line check runs over every line before any section is read, so text before the first
// header is reported ahead of any section error.
Result<ComponentFile, ParseError> parse(std::string_view text, std::vector<TextSpan>* rust_spans) {
  LineCursor cursor = cut_lines(text);
  for (const SourceLine& line : cursor.lines) {
    if (line.kind == LineKind::None && !line.blank()) {
      return Err(error_at(line, std::string(kContentBeforeLogic)));
    }
  }

  ComponentFile file;
  std::optional<ParseError> error;
  // Sections are read wherever they stand: the in-order layout reads as written, and a file
  // whose sections are out of order keeps every line (a second non-blank [logic] is an error).
  while (!error) {
    const SourceLine* line = cursor.peek();
    if (!line) break;
    switch (line->kind) {
      case LineKind::None:
        ++cursor.position;  // blank lines before the first header
        break;
      case LineKind::Logic:
        read_logic(cursor, file, error);
        break;
      case LineKind::Style:
        error = read_style(cursor, file.style);
        break;
      case LineKind::View:
        error = read_view(cursor, file.view, rust_spans);
        break;
      case LineKind::PreviewHeader:
        error = read_preview(cursor, file.previews, rust_spans);
        break;
    }
  }
  if (error) return Err(std::move(*error));
  return file;
}

}  // namespace

// A null span list turns span collection off.
Result<ComponentFile, ParseError> parse_component(std::string_view text) { return parse(text, nullptr); }

// Parses the text only to gather the spans the view parser appends; a parse error is returned in
// place of the spans.
Result<std::vector<TextSpan>, ParseError> view_rust_spans(std::string_view text) {
  std::vector<TextSpan> spans;
  if (auto parsed = parse(text, &spans); !parsed.ok()) return Err(std::move(parsed).error());
  return spans;
}

}  // namespace kovix::component
