#include "codegen/colors.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

constexpr std::string_view kWhiteRgba =
    "Color::rgba(255.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0)";

struct ColorCase {
  std::string_view value;
  std::string_view without_theme;
  std::string_view with_theme;  // the theme struct is AppTheme
};

TEST(ColorValueCode, EveryForm) {
  const ColorCase cases[] = {
      {"  #fff  ", kWhiteRgba, kWhiteRgba},
      {"$x", "x.get()", "x.get()"},
      {" $accent ", "accent.get()", "accent.get()"},
      {"$x + 1", "x.get() + 1", "x.get() + 1"},
      {"$a.b", "a.get().b", "a.get().b"},
      {"black", "Color::BLACK", "Color::BLACK"},
      {"white", "Color::WHITE", "Color::WHITE"},
      {"transparent", "Color::TRANSPARENT", "Color::TRANSPARENT"},
      {"Black", "COLOR_BLACK", "use_theme::<AppTheme>().black"},
      {"Color::RED", "Color::RED", "Color::RED"},
      {"rgb(1, 2, 3)", "rgb(1, 2, 3)", "rgb(1, 2, 3)"},
      {"Color::rgb(1.0, 0.0, 0.0)", "Color::rgb(1.0, 0.0, 0.0)", "Color::rgb(1.0, 0.0, 0.0)"},
      {"hsl(210, 0.5, 0.4)", "hsl(210, 0.5, 0.4)", "hsl(210, 0.5, 0.4)"},
      {"accent", "accent", "accent"},  // a [logic] local
      {"primary", "COLOR_PRIMARY", "use_theme::<AppTheme>().primary"},
      {"brand-dark", "COLOR_BRAND_DARK", "use_theme::<AppTheme>().brand_dark"},
      {"theme.primary", "COLOR_THEME_PRIMARY", "use_theme::<AppTheme>().primary"},
      {"theme.primary.darken(0.2)", "theme.primary.darken(0.2)",
       "use_theme::<AppTheme>().primary.darken(0.2)"},
      // A `$` keeps a theme reference from being read as a theme field.
      {"theme.mix($t)", "theme.mix(t.get())", "theme.mix(t.get())"},
      // A "$" that starts no reference is still an expression.
      {"$1", "$1", "$1"},
      // Without an identifier character there is no theme field to name.
      {"", "COLOR_", "COLOR_"},
      {"--", "COLOR_", "COLOR_"},
  };
  ParsedComponent plain("[logic]\nlet accent = Color::RED;\n[view]\n");
  ParsedComponent themed("[logic]\nlet accent = Color::RED;\n[view]\n", "AppTheme");
  plain.context().logic_names = {"accent"};
  themed.context().logic_names = {"accent"};
  for (const ColorCase& c : cases) {
    EXPECT_EQ(color_value_code(plain.context(), c.value), c.without_theme) << "'" << c.value << "'";
    EXPECT_EQ(color_value_code(themed.context(), c.value), c.with_theme)
        << "'" << c.value << "' with a theme";
  }
}

// The component's own colour constants are what their names mean, theme or not; a number constant
// or a name the [style] section does not define is no colour constant.
TEST(ColorValueCode, OwnColourConstantsBeforeThemeFields) {
  const ColorCase cases[] = {
      {"brand", "COLOR_BRAND", "COLOR_BRAND"},
      {"Brand", "COLOR_BRAND", "COLOR_BRAND"},
      {"brand-dark", "COLOR_BRAND_DARK", "COLOR_BRAND_DARK"},
      {"gap", "COLOR_GAP", "use_theme::<AppTheme>().gap"},
      {"primary", "COLOR_PRIMARY", "use_theme::<AppTheme>().primary"},
  };
  const std::string text = "[style]\nbrand: #abc\nbrand_dark: #123\ngap: 4\n[view]\n";
  ParsedComponent plain(text);
  ParsedComponent themed(text, "AppTheme");
  for (const ColorCase& c : cases) {
    EXPECT_EQ(color_value_code(plain.context(), c.value), c.without_theme) << "'" << c.value << "'";
    EXPECT_EQ(color_value_code(themed.context(), c.value), c.with_theme)
        << "'" << c.value << "' with a theme";
  }
}

}  // namespace
}  // namespace kovix::codegen
