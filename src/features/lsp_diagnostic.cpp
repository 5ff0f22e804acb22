#include "features/lsp_diagnostic.hpp"

#include <optional>

#include "protocol/records.hpp"
#include "protocol/text.hpp"

namespace kovix::features {

namespace {

// Makes `out` the finding, its whole line ending at `line_end`; `out` may hold an earlier one.
void assign_finding(lsp::Diagnostic& out, const component::SemanticDiagnostic& finding,
                    std::uint32_t line_end) {
  const std::uint32_t line = component::protocol_line(finding.line);
  out.range = {{line, 0}, {line, line_end}};
  out.severity = static_cast<lsp::DiagnosticSeverity>(component::protocol_severity(finding.severity));
  if (finding.code) {
    out.code = lsp::NumberOrString(*finding.code);
  } else {
    out.code.reset();
  }
  out.message.assign(finding.message);
}

}  // namespace

lsp::Diagnostic to_lsp_diagnostic(const component::SemanticDiagnostic& diagnostic) {
  lsp::Diagnostic out;
  assign_finding(out, diagnostic, component::kWholeLineEnd);
  return out;
}

namespace {

// Calls `use` with each finding as it is published, in order; the diagnostic passed is reused
// from one finding to the next.
template <typename Use>
void for_each_lsp_diagnostic(const std::vector<component::SemanticDiagnostic>& findings,
                             std::string_view text, Use&& use) {
  std::vector<std::size_t> line_starts;                         // found on the first finding
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last;  // a line and its length: findings share lines
  lsp::Diagnostic diagnostic;
  for (const auto& finding : findings) {
    const std::uint32_t line = component::protocol_line(finding.line);
    if (!last || last->first != line) {
      if (line_starts.empty()) {
        line_starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\n') line_starts.push_back(i + 1);
        }
      }
      std::string_view line_text;
      if (line < line_starts.size()) {
        const std::size_t start = line_starts[line];
        const std::size_t end = line + 1 < line_starts.size() ? line_starts[line + 1] - 1 : text.size();
        line_text = text.substr(start, end - start);
      }
      last = {line, lsp::line_range(line, line_text, 0, line_text.size()).end.character};
    }
    assign_finding(diagnostic, finding, last->second);
    use(diagnostic);
  }
}

}  // namespace

std::vector<lsp::Diagnostic> to_lsp_diagnostics(const std::vector<component::SemanticDiagnostic>& findings,
                                                std::string_view text) {
  std::vector<lsp::Diagnostic> out;
  out.reserve(findings.size());
  for_each_lsp_diagnostic(findings, text,
                          [&](const lsp::Diagnostic& diagnostic) { out.push_back(diagnostic); });
  return out;
}

lsp::DiagnosticsText lsp_diagnostics_text(const std::vector<component::SemanticDiagnostic>& findings,
                                          std::string_view text) {
  lsp::DiagnosticsText out;
  for_each_lsp_diagnostic(findings, text, [&](const lsp::Diagnostic& diagnostic) { out.add(diagnostic); });
  return out;
}

}  // namespace kovix::features
