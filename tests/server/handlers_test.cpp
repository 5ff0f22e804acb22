// The pure pieces of the request handlers: what prepare-rename selects, colour presentations and
// the names a component may be renamed to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/handlers/color_presentation.hpp"
#include "server/handlers/prepare_rename.hpp"
#include "server/handlers/rename.hpp"
#include "support/annotations.hpp"

namespace kovix::server {
namespace {

using testing::Annotations;

lsp::Position position(testing::TestPosition p) { return {p.line, p.character}; }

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
