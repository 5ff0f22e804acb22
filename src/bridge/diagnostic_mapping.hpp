#pragma once
// Engine diagnostics of a generated module, moved onto the component they were generated from.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"
#include "protocol/records.hpp"

namespace kovix::bridge {

// Each diagnostic's range in component coordinates, its other members unchanged; none is dropped
// but the compiler's findings (an error code, an unknown macro) that start on a line without a
// component line, or whose message names what the generator made for itself (`__` names). Those
// kept name the user's things (`Props` for the module's props struct, `count` for its closure
// clone `count_rsx_mv`), and a value the generated code lacks (`theme`) says what to write.
// - A start inside a view expression's span (its end included) maps through the span exactly,
//   the end cut to the span.
// - A start on a generated `[logic]` line maps by the columns of that line (see logic_columns).
// - A start on any other mapped line covers that component line, from character 0 to the line's
//   UTF-16 length.
// - A start on a line without a component line goes to the nearest mapped line above it in the
//   same section (the section of the nearest mapped line below it), else to that section's
//   header line, covering it whole; without any mapped line, to line 0.
// - A start in the code the generator copied next to a signal's name (`$count >` is written
//   `count.get() >`, and only `count` has a span) maps by the bytes both texts share there.
// No range ends beyond its line. The code a syntax error's message quotes is shown with the
// user's names (result_mapping's with_user_names).
//
// With `logic_end`, where the module's [logic] statements end (GeneratedComponent), and when the
// module's text before it does not parse on its own, the syntax errors are those of [logic]:
// - one the parser found at or after the end of the user's [logic] code, at a token the generator
//   wrote after it, is placed at the end of the last [logic] line that holds code, unless an
//   error inside that code is reported already; every other syntax error after it is a follow-on
//   of the same fault and goes;
// - a message that would quote the generator's code names what is left open instead (the
//   innermost unclosed delimiter, an unterminated string or comment) or, when nothing is, what is
//   missing.
std::vector<lsp::Diagnostic> place_engine_diagnostics(std::vector<lsp::Diagnostic> diagnostics,
                                                      std::string_view generated_text,
                                                      const codegen::LineMap& line_map,
                                                      const std::vector<codegen::SourceSpan>& spans,
                                                      std::string_view component_text,
                                                      std::optional<std::size_t> logic_end = std::nullopt);

// What a [logic] text leaves open at its end, as a syntax error's message says it ("unclosed
// delimiter `(`", "unterminated double quote string", ...); none when it closes all it opens.
std::optional<std::string> left_open(std::string_view code);

}  // namespace kovix::bridge
