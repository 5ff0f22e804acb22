#pragma once
// The generator's own errors in a module it wrote: problems found while generating (an unknown
// attribute, a bad preview surface, a virtual list outside a scroll area, ...) become
// `compile_error!("...")` calls in the module rather than stopping generation. They are known
// without the engine, so the change pipeline publishes them as soon as the module exists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"
#include "protocol/records.hpp"
#include "support/rust_literal.hpp"

namespace kovix::bridge {

using support::decode_rust_string_literal;
using support::DecodedLiteral;

// One error per `compile_error!` whose argument is a string literal, in module order, with that
// message, on the component line of the module line that holds it (the nearest module line above
// with a component line when its own has none; line 0 when none has). A range covers its whole
// component line in `component_text`. A call after `//` on its module line is a comment and counts
// for nothing; a repeat of an error on the same line is left out.
std::vector<lsp::Diagnostic> generator_diagnostics(std::string_view module, const codegen::LineMap& line_map,
                                                   std::string_view component_text);

// The generator's errors, then each engine diagnostic that is no repeat (same start line and
// message) of a generator error; the engine diagnostics are already on component lines.
std::vector<lsp::Diagnostic> merge_generator_errors(const std::vector<lsp::Diagnostic>& generator_errors,
                                                    std::vector<lsp::Diagnostic> engine_diagnostics);

}  // namespace kovix::bridge
