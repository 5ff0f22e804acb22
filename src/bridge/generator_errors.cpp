#include "bridge/generator_errors.hpp"

#include <algorithm>
#include <utility>

#include "protocol/text.hpp"

namespace kovix::bridge {

namespace {

constexpr std::string_view kCompileError = "compile_error!(";

// The component line of module line `line`, looking upwards past lines the map gives none for.
std::uint32_t component_line_of(const codegen::LineMap& line_map, std::size_t line) {
  for (std::size_t at = std::min(line + 1, line_map.size()); at > 0; --at) {
    if (line_map[at - 1]) return *line_map[at - 1];
  }
  return 0;
}

}  // namespace

std::vector<lsp::Diagnostic> generator_diagnostics(std::string_view module, const codegen::LineMap& line_map,
                                                   std::string_view component_text) {
  std::vector<lsp::Diagnostic> out;
  std::size_t line = 0;
  std::size_t line_start = 0;
  std::size_t counted_to = 0;
  for (std::size_t at = module.find(kCompileError); at != std::string_view::npos;
       at = module.find(kCompileError, at + 1)) {
    // Lines are counted on from the previous find, so the whole scan is one pass.
    for (; counted_to < at; ++counted_to) {
      if (module[counted_to] == '\n') {
        ++line;
        line_start = counted_to + 1;
      }
    }
    if (module.substr(line_start, at - line_start).find("//") != std::string_view::npos) continue;
    std::size_t literal = at + kCompileError.size();
    while (literal < module.size() && (module[literal] == ' ' || module[literal] == '\t')) ++literal;
    std::optional<DecodedLiteral> message = decode_rust_string_literal(module.substr(literal));
    if (!message) continue;
    const std::uint32_t component_line = component_line_of(line_map, line);
    const std::string_view text = lsp::line_text(component_text, component_line).value_or("");
    lsp::Diagnostic diagnostic;
    diagnostic.range = lsp::line_range(component_line, text, 0, text.size());
    diagnostic.severity = lsp::DiagnosticSeverity::Error;
    diagnostic.message = std::move(message->value);
    // Several calls with one message on one component line (an element emitted in two places) are
    // one error to the user.
    if (std::ranges::find(out, diagnostic) != out.end()) continue;
    out.push_back(std::move(diagnostic));
  }
  return out;
}

std::vector<lsp::Diagnostic> merge_generator_errors(const std::vector<lsp::Diagnostic>& generator_errors,
                                                    std::vector<lsp::Diagnostic> engine_diagnostics) {
  std::vector<lsp::Diagnostic> out = generator_errors;
  for (lsp::Diagnostic& diagnostic : engine_diagnostics) {
    const bool repeat = std::ranges::any_of(generator_errors, [&](const lsp::Diagnostic& own) {
      return own.range.start.line == diagnostic.range.start.line && own.message == diagnostic.message;
    });
    if (!repeat) out.push_back(std::move(diagnostic));
  }
  return out;
}

}  // namespace kovix::bridge
