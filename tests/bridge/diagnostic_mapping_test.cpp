// Engine diagnostics of a generated module placed on the component: exact ranges through spans
// and `[logic]` columns, whole lines (by their UTF-16 length) elsewhere, and the lines without a
// component line moved to a line of their section rather than dropped.

#include "bridge/diagnostic_mapping.hpp"

#include <gtest/gtest.h>

#include <string>

#include "protocol/text.hpp"

namespace kovix::bridge {
namespace {

//   0 [logic]            2 (empty)          4 col
//   1 let a = 1;         3 [view]           5     text "é {a}"
const std::string kComponent = "[logic]\nlet a = 1;\n\n[view]\ncol\n    text \"\xC3\xA9 {a}\"\n";
const std::string kGenerated =
    "// header\n"                             // 0
    "pub fn card() {\n"                       // 1
    "    let a = 1;\n"                        // 2  from 1
    "    let __children = 0;\n"               // 3
    "    let __col = col();\n"                // 4  from 4
    "    let __text = format!(\"{}\", a);\n"  // 5  from 5; `a` copied from the text literal
    "}\n";                                    // 6
const codegen::LineMap kMap = {std::nullopt, std::nullopt, 1, std::nullopt, 4, 5, std::nullopt};

std::vector<codegen::SourceSpan> spans() {
  const auto source = static_cast<std::uint32_t>(kComponent.rfind("a}"));
  const auto generated = static_cast<std::uint32_t>(kGenerated.rfind("a);"));
  return {{source, 1, generated}};
}

lsp::Diagnostic at(lsp::Range range) {
  lsp::Diagnostic d;
  d.range = range;
  d.message = "m";
  return d;
}

TEST(PlaceEngineDiagnostics, ExactWhereTheyMapWholeLinesElsewhereNoneDropped) {
  const struct {
    std::string_view what;
    lsp::Range engine;
    lsp::Range placed;
    codegen::LineMap map = kMap;
  } cases[] = {
      {"a [logic] name", {{2, 8}, {2, 9}}, {{1, 4}, {1, 5}}},
      {"a [logic] range ending on a later line", {{2, 8}, {3, 0}}, {{1, 4}, {1, 10}}},
      {"a [logic] point past its line", {{2, 40}, {2, 40}}, {{1, 10}, {1, 10}}},
      {"a view expression after non-ASCII text", {{5, 31}, {5, 32}}, {{5, 13}, {5, 14}}},
      {"a view expression's end", {{5, 32}, {5, 40}}, {{5, 14}, {5, 14}}},
      {"a view line outside any span", {{4, 4}, {4, 10}}, {{4, 0}, {4, 3}}},
      {"a made-up line before the view", {{3, 4}, {3, 9}}, {{3, 0}, {3, 6}}},
      {"a made-up line after the view", {{6, 0}, {6, 1}}, {{5, 0}, {5, 16}}},
      {"past the module", {{9, 0}, {9, 1}}, {{5, 0}, {5, 16}}},
      {"a made-up line in [logic]", {{1, 0}, {1, 3}}, {{0, 0}, {0, 7}}},
      {"no mapped line at all", {{2, 0}, {2, 1}}, {{0, 0}, {0, 7}}, codegen::LineMap(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<lsp::Diagnostic> placed =
        place_engine_diagnostics({at(c.engine)}, kGenerated, c.map, spans(), kComponent);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].range, c.placed);
    const std::string_view line = lsp::line_text(kComponent, placed[0].range.end.line).value_or("");
    EXPECT_LE(placed[0].range.end.character, lsp::line_range(0, line, 0, line.size()).end.character);
  }
}

}  // namespace
}  // namespace kovix::bridge
