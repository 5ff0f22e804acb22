/*
 * Tests the conversion of style values into Rust code: f32 literals, hex colours, theme field
 * access, numbers, sizes and percentages, named style constants, layout builder calls and whole
 * style functions. Most checks are tables run in a loop. kTheme and kNoTheme decide whether
 * `theme.` values resolve to a `use_theme` call. Parsed style constants are passed in only where a
 * test checks name lookup.
 */
#include "codegen/style_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "component/parser.hpp"
#include "support/number.hpp"

namespace kovix::codegen {
namespace {

// Without a theme name, `theme.` values are not resolved.
const std::optional<std::string> kNoTheme;
// This name becomes the type argument of `use_theme::<...>()` in the expected code.
const std::optional<std::string> kTheme = std::string("AppTheme");

// The output uses the shortest round-trip digits, always with a decimal point and never an
// exponent (1.5e-7 becomes 0.00000015). Non-finite values become f32 constants, and 16777217 is
// not representable, so it prints as 16777216.
TEST(F32Literal, ShortestDigitsWithAPoint) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    std::string_view literal;
  } cases[] = {
      {0.0f, "0.0"},
      {2.5f, "2.5"},
      {100.0f, "100.0"},
      {0.1f, "0.1"},
      {3.0f, "3.0"},
      {-2.0f, "-2.0"},
      {1000000.0f, "1000000.0"},
      {1.5e-7f, "0.00000015"},
      // The shortest round trip, not the exact binary value 30000001024.
      {3e10f, "30000000000.0"},
      {-0.0f, "-0.0"},
      {16777217.0f, "16777216.0"},
      {std::nanf(""), "f32::NAN"},
      {inf, "f32::INFINITY"},
      {-inf, "f32::NEG_INFINITY"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_literal(c.value), c.literal) << c.literal;
  // Whole numbers take a short way: it must give what Display gives, up to where floats stop
  // being exact integers.
  for (float v :
       {1.0f, -1.0f, 7.0f, 12345.0f, -98765.0f, 16777215.0f, -16777215.0f, 16777216.0f, 33554432.0f})
    EXPECT_EQ(f32_literal(v), format_f32_display(v) + ".0") << v;
}

// Unlike f32_literal, this form switches to an exponent for large and small values: 1e16 and 5e-5,
// while 360 stays plain.
TEST(F32DebugLiteral, ExponentFormOutsideTheMiddleRange) {
  EXPECT_EQ(f32_shortest_literal(360.0f), "360.0");
  EXPECT_EQ(f32_shortest_literal(1e16f), "1e16");
  EXPECT_EQ(f32_shortest_literal(0.00005f), "5e-5");
  EXPECT_EQ(f32_shortest_literal(std::numeric_limits<float>::infinity()), "f32::INFINITY");
}

// Leading `#` characters are skipped, three digits are doubled, and eight digits carry alpha.
// Other lengths give opaque black, as do unreadable digits such as `gg`.
TEST(HexColorCode, Forms) {
  const struct {
    std::string_view text;
    std::string_view rgba;  // the four values
  } cases[] = {
      {"#ff8800", "255 136 0 255"},
      {"#fff", "255 255 255 255"},
      {"##fff", "255 255 255 255"},
      {"#12345678", "18 52 86 120"},
      {"#12345", "0 0 0 255"},
      {"#gg0000", "0 0 0 255"},
      {"#+f+f+f", "15 15 15 255"},
      {"#+++", "0 0 0 255"},
      {"#ABCDEF", "171 205 239 255"},
      // Non-ASCII bytes never read: "é" is two bytes, so "éab" has three and "ééab" six.
      {"#\xc3\xa9"
       "a",
       "0 0 170 255"},
      {"#\xc3\xa9\xc3\xa9"
       "ab",
       "0 0 171 255"},
      {"", "0 0 0 255"},
  };
  // The table stores four integers, and the loop builds the expected expression from them, with
  // each channel written as `N.0 / 255.0`.
  for (const auto& c : cases) {
    unsigned r, g, b, a;
    ASSERT_EQ(std::sscanf(std::string(c.rgba).c_str(), "%u %u %u %u", &r, &g, &b, &a), 4);
    const std::string expected = "Color::rgba(" + std::to_string(r) + ".0 / 255.0, " + std::to_string(g) +
                                 ".0 / 255.0, " + std::to_string(b) + ".0 / 255.0, " + std::to_string(a) +
                                 ".0 / 255.0)";
    EXPECT_EQ(hex_color_code(c.text), expected) << c.text;
  }
  EXPECT_EQ(hex_color_code("#ff8800"),
            "Color::rgba(255.0 / 255.0, 136.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0)");
  // `f` doubled is 0xff, which is 255. A non-hex character gives 0.
  EXPECT_EQ(doubled_hex_digit('f'), 255);
  EXPECT_EQ(doubled_hex_digit('z'), 0);
}

// After trimming, `theme.` must be followed by an ASCII identifier, which is lowercased
// (`accentColor` becomes `accentcolor`). It may be followed by method calls with balanced
// parentheses. Operators, indexing, unbalanced parentheses, a field starting with a digit, an
// empty field or a non-ASCII field all give nullopt.
TEST(ThemeValueCode, FieldsAndContinuations) {
  const struct {
    std::string_view value;
    std::optional<std::string_view> code;
  } cases[] = {
      {"theme.primary", "use_theme::<AppTheme>().primary"},
      {"  theme.primary ", "use_theme::<AppTheme>().primary"},
      {"theme.accentColor.darken(0.2)", "use_theme::<AppTheme>().accentcolor.darken(0.2)"},
      {"theme.scale(2)", "use_theme::<AppTheme>().scale(2)"},
      {"theme.primary + 1", std::nullopt},
      {"theme.sizes[2]", std::nullopt},
      {"theme.f(1))", std::nullopt},
      {"theme.f(1", std::nullopt},
      {"theme.2x", std::nullopt},
      {"theme.", std::nullopt},
      {"theme.gr\xc3\xb6\xc3\x9f"
       "e",
       std::nullopt},
      {"primary", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> code = theme_value_code(c.value, kTheme);
    EXPECT_EQ(code ? std::optional<std::string_view>(*code) : std::nullopt, c.code) << c.value;
  }
  // Without a theme the same text gives nullopt.
  EXPECT_EQ(theme_value_code("theme.primary", kNoTheme), std::nullopt);
}

TEST(NumberAndSizeValues, NumbersThemeFieldsAndExpressions) {
  // Without a theme, a `theme.` value passes through as a plain expression.
  EXPECT_EQ(number_value_code("theme.primary", kNoTheme), "theme.primary");
  // A plain number becomes an f32 literal, and `1e3` is read as 1000.
  EXPECT_EQ(number_value_code("12", kNoTheme), "12.0");
  // This function does not trim, so a leading space stops the number reading and the text passes
  // through.
  EXPECT_EQ(number_value_code(" 12", kNoTheme), " 12");
  EXPECT_EQ(number_value_code("spacing * 2.0", kNoTheme), "spacing * 2.0");
  EXPECT_EQ(number_value_code("1e3", kNoTheme), "1000.0");
  // A colour where a number goes is no Rust expression: the generator says so.
  EXPECT_EQ(number_value_code("#1E90FF", kNoTheme),
            "compile_error!(\"`#1E90FF` is a colour: a number is expected here\")");
  EXPECT_EQ(number_value_code("nan", kNoTheme), "f32::NAN");
  EXPECT_EQ(number_value_code("theme.gap", kTheme), "use_theme::<AppTheme>().gap");

  // A number, with an optional space before `%`, is divided by 100. A non-number before `%` passes
  // through unchanged.
  EXPECT_EQ(size_value_code("50%", kNoTheme), "SizeDimension::Percent(0.5)");
  EXPECT_EQ(size_value_code("100 %", kNoTheme), "SizeDimension::Percent(1.0)");
  EXPECT_EQ(size_value_code("33%", kNoTheme), "SizeDimension::Percent(0.33)");
  EXPECT_EQ(size_value_code("abc%", kNoTheme), "abc%");
  // Unlike number_value_code, the size form trims before reading the number.
  EXPECT_EQ(size_value_code(" 12 ", kNoTheme), "12.0");
  EXPECT_EQ(size_value_code("theme.width", kTheme), "use_theme::<AppTheme>().width");
}

TEST(NumberAndSizeValues, NumberStyleConstantsByName) {
  // The style section gives two number constants and one colour constant to look names up in.
  const auto parsed = component::parse_component("[style]\ncorner: 8\nbig-gap: 24\naccent: #fff\n[view]\n");
  ASSERT_TRUE(parsed.ok());
  // The expected codes show the lookup: trimmed, case-insensitive, with `-` and `_` treated alike,
  // giving `SIZE_` plus the upper-case snake name. Only a whole value naming a number constant
  // matches.
  const std::vector<component::StyleConstant>& constants = parsed.value().style.constants;
  const struct {
    std::string_view value;
    std::string_view code;
  } cases[] = {
      {"corner", "SIZE_CORNER"},
      {" Corner ", "SIZE_CORNER"},
      {"big_gap", "SIZE_BIG_GAP"},
      {"big-gap", "SIZE_BIG_GAP"},
      {"accent", "accent"},  // a colour constant is no number
      {"corner * 2.0", "corner * 2.0"},
      {"props.corner", "props.corner"},
      {"other", "other"},
      {"3", "3.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(number_value_code(c.value, kNoTheme, constants), c.code);
  }
  EXPECT_EQ(size_value_code("corner", kNoTheme, constants), "SIZE_CORNER");
  EXPECT_EQ(emit_layout_style("gap", "corner", kNoTheme, constants), ".gap(SIZE_CORNER)");
  // Without the constants list, the same name stays as written.
  EXPECT_EQ(emit_layout_style("gap", "corner", kNoTheme), ".gap(corner)");
}

// Property names match exactly (`Pad` fails) and several have aliases. An unknown name or value
// gives nullopt. Values go through the same number and size conversion as above.
TEST(EmitLayoutStyle, Table) {
  const struct {
    std::string_view name;
    std::string_view value;
    std::optional<std::string_view> call;
  } cases[] = {
      {"pad", "16", ".padding_all(16.0)"},
      {"padding", "spacing", ".padding_all(spacing)"},
      {"pad_x", "4", ".padding_horizontal(4.0)"},
      {"padding_y", "4", ".padding_vertical(4.0)"},
      {"pad_start", "1", ".padding_start(1.0)"},
      {"padding_end", "1", ".padding_end(1.0)"},
      {"margin_start", "2", ".margin_start(2.0)"},
      {"margin_end", "2", ".margin_end(2.0)"},
      {"inset_start", "3", ".inset_start(3.0)"},
      {"inset_end", "3", ".inset_end(3.0)"},
      {"gap", " 8 ", ".gap(8.0)"},
      {"gap_x", "8", ".gap_x(8.0)"},
      {"gap_y", "8", ".gap_y(8.0)"},
      {"grow", "1", ".flex_grow(1.0)"},
      {"shrink", "0", ".flex_shrink(0.0)"},
      {"aspect", "1.5", ".aspect_ratio(1.5)"},
      {"aspect_ratio", "2", ".aspect_ratio(2.0)"},
      {"width", "50%", ".width(SizeDimension::Percent(0.5))"},
      {"width", "120", ".width(120.0)"},
      {"height", "10", ".height(10.0)"},
      {"min_width", "1", ".min_width(1.0)"},
      {"max_width", "1", ".max_width(1.0)"},
      {"min_height", "1", ".min_height(1.0)"},
      {"max_height", "25%", ".max_height(SizeDimension::Percent(0.25))"},
      {"basis", "10", ".flex_basis(10.0)"},
      {"flex_basis", "10", ".flex_basis(10.0)"},
      {"direction", "row", ".flex_row()"},
      {"direction", "col", ".flex_column()"},
      {"direction", "column", ".flex_column()"},
      {"direction", "row_reverse", ".flex_row_reverse()"},
      {"direction", "column-reverse", std::nullopt},
      {"wrap", "", ".flex_wrap()"},
      {"wrap", "wrap", ".flex_wrap()"},
      {"wrap", "true", ".flex_wrap()"},
      {"wrap", "false", std::nullopt},
      {"align", "center", ".align_items(AlignItems::CENTER)"},
      {"align", "stretch", ".align_items(AlignItems::STRETCH)"},
      {"align", "flex-start", ".align_items(AlignItems::FLEX_START)"},
      {"align", "flex-end", ".align_items(AlignItems::FLEX_END)"},
      {"align", "between", std::nullopt},
      {"self", "end", ".align_self_end()"},
      {"self", "stretch", ".align_self_stretch()"},
      {"self", "flex-end", std::nullopt},
      {"justify", "space-between", ".justify_content(JustifyContent::SPACE_BETWEEN)"},
      {"justify", "between", ".justify_content(JustifyContent::SPACE_BETWEEN)"},
      {"justify", "around", ".justify_content(JustifyContent::SPACE_AROUND)"},
      {"justify", "space-evenly", ".justify_content(JustifyContent::SPACE_EVENLY)"},
      {"justify", "start", ".justify_content(JustifyContent::START)"},
      {"justify", "flex-start", std::nullopt},
      {"justify", "stretch", std::nullopt},
      {"cols", "3",
       ".display_grid().grid_template_columns(vec![TemplateTrack::repeat(3, TemplateTrack::fr(1.0))])"},
      {"cols", "fill 200px",
       ".display_grid().grid_template_columns(vec![TemplateTrack::fill(TemplateTrack::minmax(TemplateTrack::"
       "px(200.0), "
       "TemplateTrack::fr(1.0)))])"},
      {"cols", "fit 10em", std::nullopt},
      {"cols", "1fr 2fr 120px auto",
       ".display_grid().grid_template_columns(vec![TemplateTrack::fr(1.0), TemplateTrack::fr(2.0), "
       "TemplateTrack::px(120.0), TemplateTrack::auto()])"},
      {"cols", "80 1fr",
       ".display_grid().grid_template_columns(vec![TemplateTrack::px(80.0), TemplateTrack::fr(1.0)])"},
      {"cols", "1fr oops", std::nullopt},
      {"cols", "", ".display_grid().grid_template_columns(vec![])"},
      {"span", "+2", ".grid_column_span(2)"},
      {"span", "70000", std::nullopt},
      {"span", "-1", std::nullopt},
      {"row_span", "3", ".grid_row_span(3)"},
      {"color", "#fff", std::nullopt},
      {"Pad", "1", std::nullopt},
  };
  for (const auto& c : cases) {
    // The table's expected calls are compared as optional views, so a missing call and a wrong
    // call both show in the message.
    std::optional<std::string> call = emit_layout_style(c.name, c.value, kNoTheme);
    EXPECT_EQ(call ? std::optional<std::string_view>(*call) : std::nullopt, c.call)
        << c.name << ": " << c.value;
  }
}

TEST(EmitStyleFn, LayoutPropertiesOnly) {
  // Only layout properties become calls: `background` and `fill` are dropped without an error.
  component::StyleClass card{"card", {{"padding", "16"}, {"gap", "8"}, {"background", "#fff"}}, 3};
  EXPECT_EQ(emit_style_fn(card, kNoTheme),
            "#[allow(dead_code)]\nfn style_card() -> LayoutStyle {\n    LayoutStyle::new()\n        "
            ".padding_all(16.0)\n"
            "        .gap(8.0)\n}");
  component::StyleClass paint{"Hero-Title", {{"fill", "#fff"}}, 1};
  // The class name is lowercased and `-` becomes `_`. A class with no layout property still gets a
  // function returning a bare `LayoutStyle::new()`.
  EXPECT_EQ(emit_style_fn(paint, kNoTheme),
            "#[allow(dead_code)]\nfn style_hero_title() -> LayoutStyle {\n    LayoutStyle::new()\n}");
  component::StyleClass themed{"t", {{"pad", "theme.gap"}}, 1};
  // Theme values resolve inside style functions too.
  EXPECT_EQ(emit_style_fn(themed, kTheme),
            "#[allow(dead_code)]\nfn style_t() -> LayoutStyle {\n    LayoutStyle::new()\n"
            "        .padding_all(use_theme::<AppTheme>().gap)\n}");
}

}  // namespace
}  // namespace kovix::codegen
