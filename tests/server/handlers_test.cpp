// The pure pieces of the request handlers: where inlay hints land, what prepare-rename selects,
// colour presentations and the names a component may be renamed to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/handlers/document_features.hpp"
#include "server/handlers/hover.hpp"
#include "server/handlers/references.hpp"
#include "server/handlers/rename.hpp"
#include "support/annotations.hpp"

namespace kovix::server {
namespace {

using testing::Annotations;

lsp::Position position(testing::TestPosition p) { return {p.line, p.character}; }

TEST(PlaceInlayHints, KeptOnLogicLinesAndShiftedByTheExtraIndentation) {
  const std::string component =
      "[logic]\n"
      "    let total = 3;\n"
      "let x = 1;\n"
      "[view]\n"
      "text {total}\n";
  const std::string generated =
      "fn card() {\n"
      "        let total = 3;\n"
      "    let x = 1;\n"
      "    text(total)\n";
  const codegen::LineMap line_map = {std::nullopt, 1, 2, 4};
  const std::vector<bridge::EngineInlayHint> hints = {
      {": i32", 1, 1, 17, false, false},         // component line 1: 8 - 4 = 4 to the left
      {": i32", 1, 2, 13, true, false},          // component line 2 (indented 0): 4 to the left
      {"x:", 2, 2, 2, false, true},              // would land left of the line start: character 0
      {"v:", 2, 3, 9, false, false},             // a [view] line: dropped
      {"h:", std::nullopt, 0, 0, false, false},  // a made-up line: dropped
      {"p:", std::nullopt, 9, 0, false, false},  // past the line map: dropped
  };
  std::vector<lsp::InlayHint> placed = place_inlay_hints(hints, line_map, generated, component);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].position, (lsp::Position{1, 13}));
  EXPECT_EQ(placed[0].kind, lsp::InlayHintKind::Type);
  EXPECT_EQ(placed[1].position, (lsp::Position{2, 9}));
  EXPECT_EQ(placed[2].position, (lsp::Position{2, 0}));
  EXPECT_EQ(placed[2].kind, lsp::InlayHintKind::Parameter);
  EXPECT_EQ(
      lsp::to_json(placed[0]),
      nlohmann::json::parse(
          R"({"kind":1,"label":": i32","paddingLeft":false,"paddingRight":false,"position":{"character":13,"line":1}})"));
  EXPECT_EQ(lsp::to_json(placed[1]).at("paddingLeft"), true);
  EXPECT_EQ(lsp::to_json(placed[2]).at("paddingRight"), true);
}

TEST(PrepareRenameRange, MarkupNamesThenTheIdentifierUnderTheCursor) {
  struct Case {
    const char* name;
    const char* text;  // ^ the cursor, [[...]] the expected range (none: null)
  };
  const std::vector<Case> cases = {
      {"a style class", "[style]\n@card: pad:4\n[view]\ncol @[[ca^rd]]\n"},
      {"a signal in logic", "[logic]\nlet [[co^unt]] = signal(0);\n"},
      {"a component tag", "[view]\n[[Ca^rd]] title:\"a\"\n"},
      {"a built-in tag falls back to the identifier", "[view]\n[[c^ol]] gap:4\n"},
      {"a Rust word in logic", "[logic]\nfn [[sum^s]]() {}\n"},
      {"a style constant name", "[style]\nbr^and: #fff\n"},
      {"blank space between words", "[logic]\nlet a =  ^  b;\n"},
      {"before any section", "he^llo\n[view]\ncol\n"},
      {"a line past the end", "[view]\ncol\n\n^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotations a(c.text);
    std::optional<lsp::Range> expected;
    if (!a.ranges().empty()) expected = lsp::Range{position(a.range().start), position(a.range().end)};
    EXPECT_EQ(prepare_rename_range(a.code(), position(a.point())), expected);
  }
  // The "$" reference of a signal in the view selects the reference.
  const std::string text = "[logic]\nlet count = signal(0);\n[view]\ntext $count\n";
  std::optional<lsp::Range> reference = prepare_rename_range(text, {3, 8});
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->start.line, 3u);
  EXPECT_EQ(reference->end, (lsp::Position{3, 11}));
}

TEST(PrepareRenameRange, ACarriageReturnBeforeTheLineFeedChangesNothing) {
  EXPECT_EQ(prepare_rename_range("[logic]\r\nlet total\r\n", {1, 9}), (lsp::Range{{1, 4}, {1, 9}}));
  EXPECT_EQ(prepare_rename_range("[logic]\nlet total\n", {1, 9}), (lsp::Range{{1, 4}, {1, 9}}));
}

TEST(ColorPresentation, SixHexDigitsUnlessTranslucent) {
  lsp::ColorPresentationParams params;
  params.color = {1, 0.5f, 0, 1};
  EXPECT_EQ(lsp::to_json(color_presentation(params)), nlohmann::json::parse(R"([{"label":"#ff8000"}])"));
  params.color.alpha = 0.5f;
  EXPECT_EQ(lsp::to_json(color_presentation(params)), nlohmann::json::parse(R"([{"label":"#ff800080"}])"));
}

TEST(ComponentNames, LettersDigitsAndUnderscoreNotLeadingWithADigit) {
  for (const char* name : {"MyCard", "card", "_x", "Card2", "a_b"})
    EXPECT_TRUE(is_valid_component_name(name)) << name;
  for (const char* name : {"", "2card", "my-card", "my card", "Caf\xC3\xA9"}) {
    EXPECT_FALSE(is_valid_component_name(name)) << name;
  }
}

TEST(RenameMessages, Texts) {
  EXPECT_EQ(rename_skipped_message(1),
            "kovix-analyzer: rename skipped \xE2\x80\x94 1 reference(s) couldn't be precisely located "
            "(non-verbatim "
            "[view] usage or cross-component). Rename left unchanged.");
}

}  // namespace
}  // namespace kovix::server
