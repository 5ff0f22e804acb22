/*
 * Tests the hover answers for component markup. `hover` takes a parsed component, its text, a
 * zero-based line and character, and either a settings pointer or a `SettingsSource`; it answers
 * with Markdown text or nothing. Each case appends view lines to the shared `kHead`, so its cursor
 * lands on a view line, and `describe` turns every answer into one comparable string. Further
 * tests check that settings are fetched only where an answer depends on them, that only view lines
 * get answers, and `color_hover` on its own.
 */
#include "features/hover.hpp"

#include <gtest/gtest.h>

#include <string>

#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "protocol/records.hpp"
#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

// The Markdown text of a hover, or "none"; a hover of another shape shows as such.
std::string describe(const std::optional<lsp::Hover>& hover) {
  if (!hover) return "none";
  // Every expected answer carries no range, so any answer that has one becomes a string no case
  // expects and fails the comparison.
  if (hover->range) return "unexpected range";
  const auto* markup = std::get_if<lsp::MarkupContent>(&hover->contents);
  if (markup == nullptr || markup->kind != lsp::MarkupKind::Markdown) return "not markdown";
  return markup->value;
}

constexpr std::string_view kHead =
    "[logic]\n"
    "let text = 1;\n"
    "[style]\n"
    "primary: #ff0000\n"
    "spacing: 16\n"
    "ratio: 1.5\n"
    "font: Inter Bold\n"
    "@card\n"
    "  color: #fff\n"
    "[view]\n";

struct HoverCase {
  const char* name;
  std::string view;  // view lines; ^ marks the cursor
  std::string expected;
  // When true, the case passes the theme settings built in the test; otherwise it passes a null
  // pointer.
  bool with_settings = false;
};

TEST(Hover, ElementTagsAndColourValues) {
  component::ProjectSettings settings;
  settings.theme = "AppTheme";
  settings.theme_fields = {"accent", "primary"};

  // The expected strings set out the rules. A built-in tag is answered only as the first word of
  // its line, and a component tag gets nothing. A colour value is looked up first among style
  // constants, then theme fields, then built-in names. A hex literal is widened and lower-cased:
  // `#f00` shows as `#ff0000`. A value of `width`, or one after a space following the colon, gets
  // nothing.
  const std::vector<HoverCase> cases = {
      {"the text tag", "te^xt \"hi\"", "`text` → `Text::new()`"},
      {"an indented row", "col\n    ro^w", "`row` → `Container::new()`"},
      {"the end of a tag", "col\n  box^ @card", "`box` → `StyledContainer::new()`"},
      {"widget", "col\n  wid^get my_widget", "`widget` → references an in-scope variable"},
      {"build", "col\n  build^ make()", "`build` → `<expression>()`"},
      {"children", "col\n  ^children", "`children` → `<slot placeholder>()`"},
      {"a component tag", "col\n  Ca^rd", "none"},
      {"a built-in tag that is not the first word", "text \"co^l\"", "none"},
      {"a colour constant", "box color:pri^mary", "■ #ff0000 — primary"},
      {"a constant wins over a theme field", "box color:primary^", "■ #ff0000 — primary", true},
      {"a number constant", "box fill:^spacing", "spacing: 16"},
      {"a fractional number constant", "box stroke:ratio^", "ratio: 1.5"},
      {"a raw constant", "box outline:font^", "font: Inter Bold"},
      {"a theme field", "box fill:acc^ent", "AppTheme.accent", true},
      {"a theme field unknown without settings", "box fill:acc^ent", "none"},
      {"a theme field written theme.<field>", "col fill:theme.acc^ent", "AppTheme.accent", true},
      {"on the prefix of theme.<field>", "col fill:the^me.accent", "AppTheme.accent", true},
      {"theme.<field> never names a constant", "box color:theme.prim^ary", "AppTheme.primary", true},
      {"theme.<field> of no field", "box color:theme.spacing^", "none", true},
      {"theme.<field> without settings", "box color:theme.accent^", "none"},
      {"white", "text \"a\" color:whi^te", "■ #ffffff — white"},
      {"black", "box shadow_color:^black", "■ #000000 — black"},
      {"transparent", "box tint:transparent^", "■ #00000000 — transparent"},
      {"a short hex literal", "box color:#f0^0", "■ #ff0000"},
      {"a hex literal with alpha", "box to:#FF000080^", "■ #ff000080"},
      {"a property that is no colour", "box width:#f0^0", "none"},
      {"a space after the colon", "box color: prim^ary", "none"},
      {"an unknown name", "box color:nothi^ng", "none"},
      {"between delimiters", "box color:^:x", "none"},
      {"blank space", "box  ^  x", "none"},
  };
  for (const HoverCase& c : cases) {
    // The text of the cursor mark is removed from the text, so `a.code()` is what gets parsed and
    // `a.point()` is a position in that unmarked text.
    const Annotations a(std::string(kHead) + c.view);
    auto parsed = component::parse_component(a.code());
    // A parse failure is recorded and the loop goes on, so one bad case does not hide the results
    // of the rest.
    if (!parsed.ok()) {
      ADD_FAILURE() << c.name << ": " << parsed.error().message;
      continue;
    }
    const auto p = a.point();
    EXPECT_EQ(describe(hover(*parsed, a.code(), p.line, p.character, c.with_settings ? &settings : nullptr)),
              c.expected)
        << c.name;
  }
}

// The settings are asked for only where an answer depends on them: at a colour value, not on a
// tag, another property's value or a component.
TEST(Hover, AsksForTheSettingsOnlyAtColourValues) {
  const struct {
    const char* view;
    bool asked;
  } cases[] = {
      {"box color:acc^ent", true}, {"col fill:theme.acc^ent", true}, {"te^xt \"hi\"", false},
      {"col\n  Ca^rd", false},     {"box width:#f0^0", false},       {"box  ^  x", false},
  };
  for (const auto& c : cases) {
    const Annotations a(std::string(kHead) + c.view);
    auto parsed = component::parse_component(a.code());
    ASSERT_TRUE(parsed.ok()) << c.view;
    const auto p = a.point();
    int asked = 0;
    // The callable counts its calls and returns no settings, so the answer is the one given
    // without settings; only whether it was called matters.
    hover(*parsed, a.code(), p.line, p.character,
          SettingsSource([&asked]() -> const component::ProjectSettings* {
            ++asked;
            return nullptr;
          }));
    // Only whether the source was asked is compared, not how many times.
    EXPECT_EQ(asked > 0, c.asked) << c.view;
  }
}

TEST(Hover, OnlyOnViewLines) {
  const std::string text = std::string(kHead) + "text \"x\"\n";
  auto parsed = component::parse_component(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // On "text" of `let text = 1;` in [logic], on the colour of a style class, before any section.
  EXPECT_EQ(describe(hover(*parsed, text, 1, 6, nullptr)), "none");
  EXPECT_EQ(describe(hover(*parsed, text, 8, 10, nullptr)), "none");
  EXPECT_EQ(describe(hover(*parsed, "text\n[view]\n", 0, 1, nullptr)), "none");
  // Past the last line and past the end of a line.
  EXPECT_EQ(describe(hover(*parsed, text, 40, 0, nullptr)), "none");
  EXPECT_EQ(describe(hover(*parsed, text, 10, 400, nullptr)), "none");
}

TEST(ColorHover, ThemeNameDefaultsToTheme) {
  component::ProjectSettings settings;
  settings.theme_fields = {"accent"};
  // No theme name is set, so the field is shown under `Theme`.
  EXPECT_EQ(describe(color_hover({}, "accent", &settings)), "Theme.accent");
  EXPECT_EQ(describe(color_hover({}, "accent", nullptr)), "none");
  // Five hex digits are no colour (the parser rejects them in attributes, not in every text).
  EXPECT_EQ(describe(color_hover({}, "#12345", &settings)), "none");
  // The first constant of a name decides.
  const std::vector<component::StyleConstant> constants = {
      {"white", {component::StyleValue::Color{"#EEE"}}, 3},
      {"white", {component::StyleValue::Number{2}}, 4},
  };
  // The first `white` wins over both the later number constant and the built-in white. Its value
  // appears as written, `#EEE`, not widened.
  EXPECT_EQ(describe(color_hover(constants, "white", nullptr)), "■ #EEE — white");
}

}  // namespace
}  // namespace kovix::features
