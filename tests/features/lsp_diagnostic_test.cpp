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
    EXPECT_EQ(d.range.end.character, 4294967295u);
    EXPECT_EQ(d.severity, c.protocol_severity);
    EXPECT_EQ(d.message, "Unknown color `x` — not in [style] constants or theme fields");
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
  EXPECT_EQ(std::get<std::string>(*d.code), "E1");
}

}  // namespace
}  // namespace kovix::features
