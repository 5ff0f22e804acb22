/*
 * These tests cover three helpers: the layout style expression built from an element's tag,
 * classes and attributes; the ordered list of paint attributes gathered from the element and its
 * classes; and the numbered animated values that transitions set up. The layout cases check which
 * class names the base, where the tag's direction goes, and which class keys are copied. The
 * transition test checks that numbering is kept per context and that each animated value adds one
 * setup line.
 */
#include "codegen/element_style.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// Class `@b` mixes layout keys, paint keys, the near-miss `shado` and `color`, while `@across`
// sets only a direction. This lets the cases below show which keys each helper keeps.
constexpr std::string_view kStyle =
    "[style]\n"
    "@a\n    pad: 4\n    fill: #fff\n"
    "@b\n    gap: 8\n    fill: #000\n    shadow_blur: 2\n    shadow: 1\n    shado: 1\n    color: #111\n"
    "@across\n    direction: row\n"
    "[view]\n";

// The first class gives the base `style_x()`, with its name lowercased and dashes turned to
// underscores. Later known classes add their layout keys, while unknown later ones add nothing.
// The tag's direction is appended unless the first class set one; a later class's direction
// replaces it instead.
TEST(ElementStyleExpr, BasesClassesAndAttributes) {
  const struct {
    const char* name;
    std::string line;
    std::string tag;  // as the emitter names it; empty: the element's own tag
    std::string style;
  } cases[] = {
      {"col without classes", "col", "", "LayoutStyle::new().flex_column()"},
      {"row", "row", "", "LayoutStyle::new().flex_row()"},
      {"box", "box", "", "LayoutStyle::new().flex_column()"},
      {"overlay", "overlay", "", "LayoutStyle::new().flex_column()"},
      {"grid with cols", "grid cols:2", "",
       "LayoutStyle::new().display_grid().grid_template_columns(vec![TemplateTrack::repeat(2, "
       "TemplateTrack::fr(1.0))])"},
      {"grid without cols", "grid", "", "LayoutStyle::new().flex_row()"},
      {"other tag", "lazy", "", "LayoutStyle::new()"},
      {"image under the img name", "image", "img", "LayoutStyle::new()"},
      {"grid with a class", "grid @a cols:2", "",
       "style_a().flex_row().display_grid().grid_template_columns(vec![TemplateTrack::repeat(2, "
       "TemplateTrack::fr(1.0))])"},
      {"two classes then attributes", "col @a @b pad:2 fill:#f00 width:50%", "",
       "style_a().gap(8.0).flex_column().padding_all(2.0).width(SizeDimension::Percent(0.5))"},
      {"a later class sets the direction", "col @a @across", "", "style_a().flex_row()"},
      {"the first class sets the direction", "row @across @a", "", "style_across().padding_all(4.0)"},
      {"unknown first class still named", "col @Missing-One @nope @b", "",
       "style_missing_one().gap(8.0).flex_column()"},
      {"a tag without a direction", "lazy @a", "", "style_a()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedComponent parsed(std::string(kStyle) + c.line);
    const component::ViewElement& element = parsed.element();
    // An empty `tag` means the element's own tag is used; the image case shows the emitter's name
    // `img` differs from the written `image`.
    EXPECT_EQ(element_style_expr(parsed.context(), c.tag.empty() ? element.tag : c.tag, element.classes,
                                 element.attributes),
              c.style);
  }
}

TEST(ElementStyleExpr, ThemeReachesTheLayoutValues) {
  ParsedComponent parsed(testing::view_text("col gap:theme.spacing"), "AppTheme");
  const component::ViewElement& element = parsed.element();
  EXPECT_EQ(element_style_expr(parsed.context(), "col", element.classes, element.attributes),
            "LayoutStyle::new().flex_column().gap(use_theme::<AppTheme>().spacing)");
}

// The element's own paint attributes come first, in written order. Classes follow from last to
// first, so `@missing` adds nothing, then `@b`, then `@a`.
TEST(PaintProperties, ElementFirstThenClassesLastToFirst) {
  ParsedComponent parsed(std::string(kStyle) + "box @a @b @missing opacity:0.5 fill:#123");
  const std::vector<component::ViewAttribute> got =
      paint_properties(parsed.context().style_classes, parsed.element());
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const component::ViewAttribute& attribute : got) pairs.emplace_back(attribute.name, attribute.value);
  // "shadow" has six bytes and counts; "shado" and the layout keys do not; `color` is no paint key.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"opacity", "0.5"},   {"fill", "#123"}, {"fill", "#000"},
      {"shadow_blur", "2"}, {"shadow", "1"},  {"fill", "#fff"},
  };
  EXPECT_EQ(pairs, want);
  // A value taken from a class reports offset 0 and unquoted, since it has no place in the
  // element's line.
  EXPECT_EQ(got[2].value_offset, 0u);
  EXPECT_FALSE(got[2].quoted);
}

// Each context numbers its own transitions from 0, and every call appends one `let` line to
// `setup`. Sharing one vector across two contexts therefore yields two lines named
// `__transition_0`.
TEST(TransitionValue, NumberedPerContext) {
  ParsedComponent component(testing::view_text(""));
  ParsedComponent preview(testing::view_text(""));
  std::vector<std::string> setup;
  EXPECT_EQ(transition_value(component.context(), "motion::spring(1.0, 2.0)", "0.5", setup),
            "{ __transition_0.retarget(0.5); __transition_0.get() }");
  EXPECT_EQ(transition_value(component.context(), "T", "(s.get()) as f32", setup),
            "{ __transition_1.retarget((s.get()) as f32); __transition_1.get() }");
  EXPECT_EQ(transition_value(preview.context(), "T", "x", setup),
            "{ __transition_0.retarget(x); __transition_0.get() }");
  EXPECT_EQ(setup, (std::vector<std::string>{
                       "let __transition_0 = motion::Animated::new(0.5, motion::spring(1.0, 2.0));",
                       "let __transition_1 = motion::Animated::new((s.get()) as f32, T);",
                       "let __transition_0 = motion::Animated::new(x, T);",
                   }));
  // Only the two calls made on `component` advanced its counter.
  EXPECT_EQ(component.context().transition_count, 2u);
}

}  // namespace
}  // namespace kovix::codegen
