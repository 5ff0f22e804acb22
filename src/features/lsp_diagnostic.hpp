#pragma once
// A finding of the semantic checks, or a parse error carried in the same record, as the protocol
// diagnostic the client is sent: it covers its whole line.

#include <string_view>
#include <vector>

#include "component/checks.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/records.hpp"

namespace kovix::features {

// The whole line, up to the largest 32-bit character.
lsp::Diagnostic to_lsp_diagnostic(const component::SemanticDiagnostic& diagnostic);

// The findings of `text` as they are published: each whole line ends at that line's UTF-16 length.
// The protocol lets a character past the line's end stand for its end, but some clients reject it
// (Neovim 0.7's highlighter raises an error for each such diagnostic and draws none).
std::vector<lsp::Diagnostic> to_lsp_diagnostics(const std::vector<component::SemanticDiagnostic>& findings,
                                                std::string_view text);
// The same diagnostics written as JSON, without a protocol record kept for each.
lsp::DiagnosticsText lsp_diagnostics_text(const std::vector<component::SemanticDiagnostic>& findings,
                                          std::string_view text);

}  // namespace kovix::features
