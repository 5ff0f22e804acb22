#pragma once
// Engine diagnostics of a generated module, moved onto the component they were generated from.

#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"
#include "protocol/records.hpp"

namespace kovix::bridge {

// Each diagnostic's range in component coordinates, its other members unchanged; none is dropped.
// - A start inside a view expression's span (its end included) maps through the span exactly,
//   the end cut to the span.
// - A start on a generated `[logic]` line maps by the columns of that line (see logic_columns).
// - A start on any other mapped line covers that component line, from character 0 to the line's
//   UTF-16 length.
// - A start on a line without a component line goes to the nearest mapped line above it in the
//   same section (the section of the nearest mapped line below it), else to that section's
//   header line, covering it whole; without any mapped line, to line 0.
// No range ends beyond its line.
std::vector<lsp::Diagnostic> place_engine_diagnostics(std::vector<lsp::Diagnostic> diagnostics,
                                                      std::string_view generated_text,
                                                      const codegen::LineMap& line_map,
                                                      const std::vector<codegen::SourceSpan>& spans,
                                                      std::string_view component_text);

}  // namespace kovix::bridge
