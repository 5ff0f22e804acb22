#include "features/definition.hpp"

#include <gtest/gtest.h>

#include <string>

#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "protocol/records.hpp"
#include "protocol/uri.hpp"
#include "support/annotations.hpp"
#include "support/temp_tree.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;
using kovix::testing::TempTree;

std::string uri_of(const std::filesystem::path& path) { return lsp::path_to_uri(path).value_or("no uri"); }

// "uri:line" for a location covering one line from its start, something else for any other shape.
// Where the line ends is checked by WholeLinesEndAtTheirLength.
std::string describe(const std::optional<lsp::Location>& location) {
  if (!location) return "none";
  const lsp::Range& r = location->range;
  if (r.start.character != 0 || r.end.line != r.start.line) return "not a whole line";
  return location->uri + ":" + std::to_string(r.start.line);
}

std::string at(const std::filesystem::path& path, int line) {
  return uri_of(path) + ":" + std::to_string(line);
}

constexpr std::string_view kComponent =
    "[logic]\n"           // 0
    "let card = 1;\n"     // 1
    "[style]\n"           // 2
    "primary: #ff0000\n"  // 3
    "@primary\n"          // 4
    "  color: primary\n"  // 5
    "@card-big\n"         // 6
    "  fill: #fff\n"      // 7
    "[view]\n";           // 8

// A project: a Cargo workspace holding kovix.toml, the theme in its Rust sources, components.
class DefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("Cargo.toml", "[workspace]\n");
    tree_.write("kovix.toml", "[kovix]\ntheme = \"AppTheme\"\n");
    // Sorted before src/: a copy of the struct in build output must never be read.
    tree_.write(".kovix/build/theme.rs",
                "pub struct AppTheme {\n    pub hidden: Color,\n    pub accent: Color,\n}\n");
    tree_.write("target/debug/theme.rs", "pub struct AppTheme {\n    pub hidden: Color,\n}\n");
    tree_.write("src/a_other.rs", "pub struct Other {\n    pub accent: Color,\n}\n");
    tree_.write("src/theme.rs",
                "use kovix::Color;\n"                // 1
                "pub struct AppTheme {\n"            // 2
                "    pub accent: Color,\n"           // 3
                "    pub spacing: f32,\n"            // 4
                "    pub(crate) bg: Color,\n"        // 5
                "    pub border: Colour,\n"          // 6
                "    pub stop: ColorStop,\n"         // 7
                "    pub nested: Wrapper<{ 1 }>,\n"  // 8
                "    pub after_nested: Color,\n"     // 9
                "}\n"                                // 10
                "pub struct Later {\n    pub late: Color,\n}\n");
    tree_.write("src/ui/a/Card.rsx");
    tree_.write("src/ui/b/Card.rsx");
    tree_.write("src/.hidden/Secret.rsx");
    tree_.write("src/target/Built.rsx");
    document_ = tree_.write("src/app/App.rsx");
    settings_.project_dir = tree_.root();
    settings_.workspace_root = tree_.root();
    settings_.theme = "AppTheme";
    settings_.theme_fields = {"accent", "bg", "stop", "after_nested"};
  }

  std::string find(const std::string& view_line, bool with_settings = true) {
    const Annotations a(std::string(kComponent) + view_line + "\n");
    auto parsed = component::parse_component(a.code());
    if (!parsed.ok()) return "parse error: " + parsed.error().message;
    const auto p = a.point();
    return describe(goto_definition(*parsed, a.code(), uri_of(document_), p.line, p.character,
                                    with_settings ? &settings_ : nullptr));
  }

  TempTree tree_;
  std::filesystem::path document_;
  component::ProjectSettings settings_;
};

TEST_F(DefinitionTest, StyleClassReferences) {
  EXPECT_EQ(find("col @pri^mary"), at(document_, 4));
  EXPECT_EQ(find("col ^@card-big"), at(document_, 6));
  EXPECT_EQ(find("col @card-big^"), at(document_, 6));
  EXPECT_EQ(find("col @miss^ing"), "none");
}

TEST_F(DefinitionTest, ColourValues) {
  EXPECT_EQ(find("box color:prim^ary"), at(document_, 3)) << "a constant wins over a theme field";
  EXPECT_EQ(find("box fill:acc^ent"), at(tree_ / "src/theme.rs", 2));
  EXPECT_EQ(find("box tint:^bg"), at(tree_ / "src/theme.rs", 4)) << "a visibility in parentheses";
  EXPECT_EQ(find("box stroke:stop^"), at(tree_ / "src/theme.rs", 6)) << "the type only starts with Color";
  EXPECT_EQ(find("box to:after_nes^ted"), at(tree_ / "src/theme.rs", 8)) << "braces inside the body";
  EXPECT_EQ(find("box fill:spac^ing"), "none") << "not a colour field";
  EXPECT_EQ(find("box fill:bor^der"), "none") << "Colour is no Color";
  EXPECT_EQ(find("box fill:hid^den"), "none") << "build output is not read";
  EXPECT_EQ(find("box fill:la^te"), "none") << "only the first matching struct of a file";
  EXPECT_EQ(find("box fill:acc^ent", false), "none") << "no settings";
  EXPECT_EQ(find("col fill:theme.acc^ent"), at(tree_ / "src/theme.rs", 2)) << "written theme.<field>";
  EXPECT_EQ(find("col fill:th^eme.bg"), at(tree_ / "src/theme.rs", 4)) << "on the prefix";
  EXPECT_EQ(find("box color:theme.prim^ary"), "none") << "theme.<field> never names a constant";
  EXPECT_EQ(find("box fill:theme.accent^", false), "none") << "theme.<field> without settings";
  EXPECT_EQ(find("box width:prim^ary"), "none") << "not a colour property";
}

TEST_F(DefinitionTest, ThemeStructWithItsBraceOnTheNextLine) {
  tree_.write("src/theme.rs", "pub struct AppTheme\n{\n    pub accent: Color,\n}\n");
  EXPECT_EQ(find("box fill:acc^ent"), at(tree_ / "src/theme.rs", 2));
}

TEST_F(DefinitionTest, ComponentFiles) {
  EXPECT_EQ(find("col\n  Ca^rd"), at(tree_ / "src/ui/a/Card.rsx", 0)) << "the first in path order";
  EXPECT_EQ(find("Card^ title:\"x\""), at(tree_ / "src/ui/a/Card.rsx", 0));
  EXPECT_EQ(find("Sec^ret"), "none") << "hidden directories are not entered";
  EXPECT_EQ(find("Bui^lt"), "none") << "target directories are not entered";
  EXPECT_EQ(find("te^xt \"x\""), "none") << "a built-in tag";
  EXPECT_EQ(find("text \"x\" Ca^rd"), "none") << "not the first word";
  EXPECT_EQ(find("App^"), at(document_, 0)) << "the document itself";
}

TEST_F(DefinitionTest, ComponentFilesBesideTheDocumentWithoutSettings) {
  tree_.write("src/app/Panel.rsx");
  EXPECT_EQ(find("Pan^el", false), at(tree_ / "src/app/Panel.rsx", 0));
  EXPECT_EQ(find("Ca^rd", false), "none") << "only the document's directory is searched";
}

// A whole line ends at its length in UTF-16 code units, never past the protocol's integers.
TEST_F(DefinitionTest, WholeLinesEndAtTheirLength) {
  tree_.write("src/ui/Gauge.rsx", "[logic] // \u00e9t\u00e9 \U0001F600\nlet x = 1;\n");
  struct Case {
    const char* view_line;
    std::uint32_t end;
  };
  const Case cases[] = {
      {"col @card-b^ig", 9},       // "@card-big" in the document
      {"box color:prim^ary", 16},  // "primary: #ff0000"
      {"box fill:acc^ent", 22},    // "    pub accent: Color," in src/theme.rs
      {"Gau^ge", 17},              // "[logic] // été 😀": the emoji is two code units
      {"col\n  Ca^rd", 0},         // an empty file
  };
  for (const Case& c : cases) {
    const Annotations a(std::string(kComponent) + c.view_line + "\n");
    auto parsed = component::parse_component(a.code());
    ASSERT_TRUE(parsed.ok()) << c.view_line;
    const auto p = a.point();
    const std::optional<lsp::Location> found =
        goto_definition(*parsed, a.code(), uri_of(document_), p.line, p.character, &settings_);
    ASSERT_TRUE(found) << c.view_line;
    EXPECT_EQ(found->range.start.character, 0u) << c.view_line;
    EXPECT_EQ(found->range.end.line, found->range.start.line) << c.view_line;
    EXPECT_EQ(found->range.end.character, c.end) << c.view_line;
  }
}

TEST_F(DefinitionTest, OnlyOnViewLines) {
  const std::string text(kComponent);
  auto parsed = component::parse_component(text + "col @primary\n");
  ASSERT_TRUE(parsed.ok());
  const std::string full = text + "col @primary\n";
  // `card` in [logic], the class line in [style], past the end of the text.
  EXPECT_EQ(describe(goto_definition(*parsed, full, uri_of(document_), 1, 5, &settings_)), "none");
  EXPECT_EQ(describe(goto_definition(*parsed, full, uri_of(document_), 4, 2, &settings_)), "none");
  EXPECT_EQ(describe(goto_definition(*parsed, full, uri_of(document_), 30, 0, &settings_)), "none");
}

TEST(ComponentDefinition, ADocumentUriThatIsNoFilePath) {
  EXPECT_EQ(describe(component_definition("Card", nullptr, "untitled:Untitled-1")), "none");
}

TEST(ThemeFieldDefinition, ConstantLinesAreOneBased) {
  const std::vector<component::StyleConstant> constants = {
      {"zero", {component::StyleValue::Raw{"x"}}, 0},
      {"seven", {component::StyleValue::Raw{"x"}}, 7},
  };
  EXPECT_EQ(describe(theme_field_definition(constants, "", "seven", "file:///c.rsx", nullptr)),
            "file:///c.rsx:6");
  EXPECT_EQ(describe(theme_field_definition(constants, "", "zero", "file:///c.rsx", nullptr)),
            "file:///c.rsx:0");
}

}  // namespace
}  // namespace kovix::features
