/*
 * Tests the conversion of semantic findings into protocol diagnostics. Each finding's line is
 * one-based, with 0 allowed, and becomes a range over the whole zero-based line.
 * `to_lsp_diagnostic`, given no text, ends the range at the largest 32-bit value.
 * `to_lsp_diagnostics` measures the line in the given text in UTF-16 units. `lsp_diagnostics_text`
 * writes the same diagnostics directly, and its output must match serialising the converted list.
 */
#include "features/lsp_diagnostic.hpp"

#include <gtest/gtest.h>

namespace kovix::features {
namespace {

using component::SemanticDiagnostic;
using component::Severity;

TEST(ToLspDiagnostic, CoversTheWholeLineWithTheProtocolSeverity) {
  struct Case {
    const char* name;
    std::size_t line;
    Severity severity;
    std::uint32_t protocol_line;
    lsp::DiagnosticSeverity protocol_severity;
  };
  const Case cases[] = {
      {"first line", 1, Severity::Warning, 0, lsp::DiagnosticSeverity::Warning},
      {"line 0 stays 0", 0, Severity::Error, 0, lsp::DiagnosticSeverity::Error},
      {"line 12", 12, Severity::Error, 11, lsp::DiagnosticSeverity::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lsp::Diagnostic d = to_lsp_diagnostic(
        {"Unknown color `x` — not in [style] constants or theme fields", std::nullopt, c.line, c.severity});
    EXPECT_EQ(d.range.start.line, c.protocol_line);
    EXPECT_EQ(d.range.start.character, 0u);
    EXPECT_EQ(d.range.end.line, c.protocol_line);
    // The largest `std::uint32_t` value, since no text is given to measure the line.
    EXPECT_EQ(d.range.end.character, 4294967295u);
    EXPECT_EQ(d.severity, c.protocol_severity);
    EXPECT_EQ(d.message, "Unknown color `x` — not in [style] constants or theme fields");
    // Only message, range and severity are filled in; every optional field stays empty unless a
    // code is given.
    EXPECT_FALSE(d.code.has_value());
    EXPECT_FALSE(d.source.has_value());
    EXPECT_FALSE(d.related_information.has_value());
    EXPECT_FALSE(d.tags.has_value());
    EXPECT_FALSE(d.data.has_value());
  }
}

TEST(ToLspDiagnostic, ACodeBecomesAStringCode) {
  const lsp::Diagnostic d = to_lsp_diagnostic({"m", std::string("E1"), 3, Severity::Error});
  ASSERT_TRUE(d.code.has_value());
  // A code given as a `std::string` becomes the string alternative of the protocol code.
  EXPECT_EQ(std::get<std::string>(*d.code), "E1");
}

TEST(ToLspDiagnostics, AWholeLineEndsAtTheLinesUtf16Length) {
  // Line 1 holds a two-byte and a four-byte character (one and two UTF-16 units); line 3 ends in a
  // carriage return, an ordinary character of its line; line 5 lies past the text.
  const std::string text = "[view]\ntext \"\xC3\xA9\xF0\x9F\x98\x80\"\n\ncol\r\n";
  const std::vector<SemanticDiagnostic> findings = {
      {"a", std::nullopt, 2, Severity::Error},    // line 1
      {"b", std::nullopt, 2, Severity::Error},    // the same line again
      {"c", std::nullopt, 1, Severity::Warning},  // line 0
      {"d", std::nullopt, 3, Severity::Error},    // the empty line 2
      {"e", std::nullopt, 4, Severity::Error},    // line 3
      {"f", std::nullopt, 6, Severity::Error},    // line 5
  };
  const std::vector<lsp::Diagnostic> out = to_lsp_diagnostics(findings, text);
  ASSERT_EQ(out.size(), findings.size());
  const std::uint32_t ends[] = {10, 10, 6, 0, 4, 0};
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(out[i].message);
    EXPECT_EQ(out[i].message, findings[i].message);
    // The start is always column 0 of the converted line, whatever the line holds.
    EXPECT_EQ(out[i].range.start, (lsp::Position{component::protocol_line(findings[i].line), 0}));
    EXPECT_EQ(out[i].range.end, (lsp::Position{component::protocol_line(findings[i].line), ends[i]}));
  }
}

// The findings written straight as JSON are the protocol diagnostics' bytes: messages with escapes
// and non-ASCII text, codes, lines shared and lines past the text.
TEST(LspDiagnosticsText, TheBytesOfTheProtocolDiagnostics) {
  const std::string text = "[view]\ntext \"\xC3\xA9\xF0\x9F\x98\x80\"\n\ncol\r\n";
  const std::vector<SemanticDiagnostic> findings = {
      {"Style class `@a\"b` is not defined in [style]", std::nullopt, 2, Severity::Warning},
      {"caf\xC3\xA9\t\\ \x01", std::string("E\"1"), 2, Severity::Error},
      {"", std::nullopt, 1, Severity::Error},
      {"past the text", std::nullopt, 9, Severity::Warning},
      {"again", std::nullopt, 2, Severity::Error},
  };
  const lsp::DiagnosticsText written = lsp_diagnostics_text(findings, text);
  EXPECT_EQ(written.count(), findings.size());
  // The directly written elements must equal, byte for byte, the serialised converted list. The
  // findings include quotes, a tab, a backslash, a control byte, an empty message, a line past the
  // text and a repeated line.
  EXPECT_EQ(written.elements(), lsp::diagnostics_text(to_lsp_diagnostics(findings, text)).elements());
  // No findings write no elements at all.
  EXPECT_EQ(lsp_diagnostics_text({}, text).elements(), "");
}

}  // namespace
}  // namespace kovix::features
