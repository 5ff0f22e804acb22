#pragma once
// A finding of the semantic checks, or a parse error carried in the same record, as the protocol
// diagnostic the client is sent: it covers its whole line.

#include "component/checks.hpp"
#include "protocol/records.hpp"

namespace kovix::features {

lsp::Diagnostic to_lsp_diagnostic(const component::SemanticDiagnostic& diagnostic);

}  // namespace kovix::features
