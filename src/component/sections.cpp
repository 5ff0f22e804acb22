#include "component/sections.hpp"

#include "support/unicode.hpp"

namespace kovix::component {
namespace {

// preview_header without the copy: a view into the argument.
std::optional<std::string_view> preview_rest(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view inner = trim(line.substr(1, line.size() - 2));
  constexpr std::string_view kWord = "preview";
  if (inner.substr(0, kWord.size()) != kWord) return std::nullopt;
  if (inner.size() == kWord.size()) return inner.substr(kWord.size());
  if (!is_white_space(decode_utf8(inner, kWord.size()).code_point)) return std::nullopt;
  return trim_start(inner.substr(kWord.size()));
}

}  // namespace

std::optional<Section> section_of(Header header) {
  switch (header) {
    case Header::Logic:
      return Section::Logic;
    case Header::Style:
      return Section::Style;
    case Header::View:
      return Section::View;
    case Header::Preview:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> LineWalker::next() {
  if (pos_ >= text_.size()) return std::nullopt;
  const std::size_t nl = text_.find('\n', pos_);
  const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
  std::string_view line = text_.substr(pos_, end - pos_);
  if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
  return line;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  LineWalker walker(text);
  while (const auto line = walker.next()) lines.push_back(*line);
  return lines;
}

std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line) {
  LineWalker walker(text);
  for (std::uint32_t n = 0; n < line; ++n) {
    if (!walker.next()) return std::nullopt;
  }
  return walker.next();
}

std::string_view header_text(std::string_view line, std::size_t index) {
  return index == 0 ? line.substr(byte_order_mark_length(line)) : line;
}

std::optional<std::string> preview_header(std::string_view trimmed_line) {
  const auto rest = preview_rest(trimmed_line);
  if (!rest) return std::nullopt;
  return std::string(*rest);
}

std::optional<Header> header_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.size() < 6 || t.front() != '[') return std::nullopt;  // "[view]" is the shortest header
  if (t == "[view]") return Header::View;
  if (t == "[logic]") return Header::Logic;
  if (t == "[style]") return Header::Style;
  if (preview_rest(t)) return Header::Preview;
  return std::nullopt;
}

std::optional<Header> header_at(std::string_view line, std::size_t index) {
  return header_of(header_text(line, index));
}

bool is_section_header(std::string_view line) {
  const auto header = header_of(line);
  return header && *header != Header::Preview;
}

bool is_header_line(std::string_view line) { return header_of(line).has_value(); }

bool is_header_line_at(std::string_view text, std::uint32_t line) {
  const auto current = line_at(text, line);
  return current && header_at(*current, line).has_value();
}

Section section_at_line(std::string_view text, std::uint32_t line) {
  Section section = Section::None;
  LineWalker lines(text);
  for (std::uint64_t n = 0; n <= line; ++n) {
    const auto current = lines.next();
    if (!current) break;
    if (const auto header = header_at(*current, n)) section = section_of(*header).value_or(section);
  }
  return section;
}

std::vector<Section> line_sections(std::string_view text) {
  std::vector<Section> sections;
  Section section = Section::None;
  LineWalker lines(text);
  while (const auto current = lines.next()) {
    if (const auto header = header_at(*current, sections.size())) {
      section = section_of(*header).value_or(section);
    }
    sections.push_back(section);
  }
  return sections;
}

}  // namespace kovix::component
