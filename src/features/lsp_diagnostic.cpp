#include "features/lsp_diagnostic.hpp"

namespace kovix::features {

lsp::Diagnostic to_lsp_diagnostic(const component::SemanticDiagnostic& diagnostic) {
  lsp::Diagnostic out;
  const std::uint32_t line = component::protocol_line(diagnostic.line);
  out.range = {{line, 0}, {line, component::kWholeLineEnd}};
  out.severity = static_cast<lsp::DiagnosticSeverity>(component::protocol_severity(diagnostic.severity));
  if (diagnostic.code) out.code = lsp::NumberOrString(*diagnostic.code);
  out.message = diagnostic.message;
  return out;
}

}  // namespace kovix::features
