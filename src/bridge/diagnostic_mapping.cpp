#include "bridge/diagnostic_mapping.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "bridge/logic_columns.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::bridge {

namespace {

using component::Section;

// The whole of component line `line`: its UTF-16 length, never past it.
lsp::Range whole_line(std::string_view component_text, std::uint32_t line) {
  const std::string_view text = lsp::line_text(component_text, line).value_or("");
  return lsp::line_range(line, text, 0, text.size());
}

std::optional<lsp::Range> through_span(const lsp::Range& range, std::string_view generated_text,
                                       const std::vector<codegen::SourceSpan>& spans,
                                       std::string_view component_text) {
  const std::optional<std::size_t> start = lsp::position_to_offset(generated_text, range.start);
  if (!start) return std::nullopt;
  const std::size_t end =
      std::max(*start, lsp::position_to_offset(generated_text, range.end).value_or(*start));
  for (const codegen::SourceSpan& span : spans) {
    const std::size_t span_end = std::size_t{span.generated_offset} + span.length;
    if (*start < span.generated_offset || *start > span_end) continue;
    const std::size_t from = span.source_offset + (*start - span.generated_offset);
    const std::size_t to = span.source_offset + (std::min(end, span_end) - span.generated_offset);
    return lsp::Range{lsp::offset_to_position(component_text, from),
                      lsp::offset_to_position(component_text, to)};
  }
  return std::nullopt;
}

class Placer {
 public:
  Placer(std::string_view generated_text, const codegen::LineMap& line_map,
         const std::vector<codegen::SourceSpan>& spans, std::string_view component_text)
      : generated_text_(generated_text),
        line_map_(line_map),
        spans_(spans),
        component_text_(component_text),
        sections_(component::line_sections(component_text)) {}

  lsp::Range place(const lsp::Range& range) const {
    if (std::optional<lsp::Range> exact = through_span(range, generated_text_, spans_, component_text_))
      return *exact;
    const std::uint32_t g = range.start.line;
    if (g < line_map_.size() && line_map_[g]) {
      const std::uint32_t line = *line_map_[g];
      if (section_of(line) == Section::Logic) {
        if (auto columns = logic_range_to_component(generated_text_, g, component_text_, line, range, true))
          return *columns;
      }
      return whole_line(component_text_, line);
    }
    return whole_line(component_text_, line_for_unmapped(g));
  }

 private:
  Section section_of(std::uint32_t line) const {
    return line < sections_.size() ? sections_[line] : component::section_at_line(component_text_, line);
  }

  std::uint32_t line_for_unmapped(std::uint32_t g) const {
    std::optional<std::uint32_t> above;
    for (std::uint32_t i = std::min<std::size_t>(g, line_map_.size()); i-- > 0;) {
      if (line_map_[i]) {
        above = *line_map_[i];
        break;
      }
    }
    std::optional<std::uint32_t> below;
    for (std::size_t i = std::size_t{g} + 1; i < line_map_.size(); ++i) {
      if (line_map_[i]) {
        below = *line_map_[i];
        break;
      }
    }
    if (!below) return above.value_or(0);
    const Section section = section_of(*below);
    if (above && section_of(*above) == section) return *above;
    // The header of the section the line below lies in.
    for (std::uint32_t line = *below;; --line) {
      if (component::is_section_header(lsp::line_text(component_text_, line).value_or("")) || line == 0)
        return line;
    }
  }

  std::string_view generated_text_;
  const codegen::LineMap& line_map_;
  const std::vector<codegen::SourceSpan>& spans_;
  std::string_view component_text_;
  std::vector<Section> sections_;
};

}  // namespace

std::vector<lsp::Diagnostic> place_engine_diagnostics(std::vector<lsp::Diagnostic> diagnostics,
                                                      std::string_view generated_text,
                                                      const codegen::LineMap& line_map,
                                                      const std::vector<codegen::SourceSpan>& spans,
                                                      std::string_view component_text) {
  const Placer placer(generated_text, line_map, spans, component_text);
  for (lsp::Diagnostic& diagnostic : diagnostics) diagnostic.range = placer.place(diagnostic.range);
  return diagnostics;
}

}  // namespace kovix::bridge
