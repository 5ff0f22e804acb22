/*
 * Checks how component_interface reads a component's text, and checks the helpers it relies on.
 * From the [logic] section it collects the Props struct's field names, types and categories, and
 * whether a Default is available. From the [view] section it decides whether the component takes
 * children. split_prop_fields cuts a struct body into raw fields and parse_prop_field turns each
 * one into a PropField. view_has_children searches a parsed view tree.
 */
#include "codegen/interface.hpp"

#include <gtest/gtest.h>

#include "component/parser.hpp"

namespace kovix::codegen {
namespace {

using Names = std::vector<std::string>;

// The view defaults to a single `col` line so that the text parses when a case only cares about
// the logic.
std::string with_logic(std::string_view logic, std::string_view view = "col\n") {
  return "[logic]\n" + std::string(logic) + "\n[view]\n" + std::string(view);
}

TEST(ComponentInterface, PropsAndTheirKinds) {
  ComponentInterface i = component_interface(
      with_logic("pub struct Props { pub a: i32, b: Option<String> = None, c: Box<dyn Fn() -> Color>,\n"
                 "  label: Box<dyn Fn() -> String>, tint: Rc<dyn Fn() -> kovix::Color>, plain: String,\n"
                 "  spaced: Box<dyn  Fn()  ->  String  > }"));
  // Names come out in declaration order, without `pub` and without default values.
  EXPECT_EQ(i.props, (Names{"a", "b", "c", "label", "tint", "plain", "spaced"}));
  // Only the `Option<...>` field counts as optional here, and it carries the `= None` default.
  EXPECT_EQ(i.optional_props, (Names{"b"}));
  // Closures returning Color are colour props, whether boxed or in Rc and whether the type is
  // written with a `kovix::` path or without one.
  EXPECT_EQ(i.color_props, (Names{"c", "tint"}));
  // Extra whitespace inside the closure type is tolerated, while a plain `String` field is neither
  // a string nor a colour prop.
  EXPECT_EQ(i.string_props, (Names{"label", "spaced"}));
  // Types are kept verbatim, including their original spacing.
  EXPECT_EQ(i.prop_types, (Names{"i32", "Option<String>", "Box<dyn Fn() -> Color>", "Box<dyn Fn() -> String>",
                                 "Rc<dyn Fn() -> kovix::Color>", "String", "Box<dyn  Fn()  ->  String  >"}));
  // Which module declares the component is not known from its text alone.
  EXPECT_TRUE(i.function_name.empty());
  EXPECT_TRUE(i.props_type.empty());
  EXPECT_TRUE(i.has_props);
  // No derive is present, so a field with an `=` value is enough to set has_default.
  EXPECT_TRUE(i.has_default);
  EXPECT_FALSE(i.takes_children);
}

// Each case gives the expected flags and the number of props parsed.
TEST(ComponentInterface, FlagsAndEmptyForms) {
  const struct {
    std::string_view name;
    std::string text;
    bool has_props, has_default, takes_children;
    std::size_t props;
  } cases[] = {
      {"does not parse", "[logic]\nstruct Props { a: i32 }\n[view]\ncol\n[logic]\nx\n", false, false, false,
       0},
      {"no props", with_logic("let a = 1;"), false, false, false, 0},
      {"struct without brace", with_logic("struct Props;"), false, false, false, 0},
      {"unclosed struct", with_logic("struct Props {\n  a: i32,"), true, false, false, 0},
      {"comment above does not default", with_logic("// Default values\nstruct Props { a: i32 }"), true,
       false, false, 1},
      {"derive across a blank line", with_logic("#[derive(Default)]\n\nstruct Props { a: i32 }"), true, true,
       false, 1},
      {"derive with other items", with_logic("#[derive(Clone, Default)]\n// doc\nstruct Props { a: i32 }"),
       true, true, false, 1},
      {"a code line ends the walk", with_logic("#[derive(Default)]\nlet x = 1;\nstruct Props { a: i32 }"),
       true, false, false, 1},
      {"children in a match arm", with_logic("let a = 1;", "match a\n  1 =>\n    children\n"), false, false,
       true, 0},
      {"children only in a preview", "[view]\ncol\n[preview \"p\"]\nchildren\n", false, false, false, 0},
  };
  // The case name is streamed into each expectation so that a failure names its case.
  for (const auto& c : cases) {
    ComponentInterface i = component_interface(c.text);
    EXPECT_EQ(i.has_props, c.has_props) << c.name;
    EXPECT_EQ(i.has_default, c.has_default) << c.name;
    EXPECT_EQ(i.takes_children, c.takes_children) << c.name;
    EXPECT_EQ(i.props.size(), c.props) << c.name;
  }
}

// Commas split fields only at the top level. Commas inside angle brackets and string literals do
// not split, and the `>` of `->` does not close a bracket. A trailing comma leaves its remainder
// as a last piece, here `" "`.
TEST(PropFields, SplitAndParse) {
  EXPECT_EQ(split_prop_fields(
                " a: i32, b: HashMap<String, i32>, f: Box<dyn Fn(i32) -> bool>, s: &'static str = \"a,b\", "),
            (Names{" a: i32", " b: HashMap<String, i32>", " f: Box<dyn Fn(i32) -> bool>",
                   " s: &'static str = \"a,b\"", " "}));
  // Escaped quotes in char literals, commas in block comments and a line comment up to its newline
  // all stay inside one field.
  EXPECT_EQ(split_prop_fields("c: char = ',', d: char = '\\'', /* x, y */ e: u8 // f, g\n, h: u8"),
            (Names{"c: char = ','", " d: char = '\\''", " /* x, y */ e: u8 // f, g\n", " h: u8"}));

  // A missing `=` gives no default, while an empty one gives "". Operators such as `==`, `!=` and
  // `>=` do not split off a default. The last flag is set only for the Option types, even with a
  // space before `<`.
  const struct {
    std::string_view text;
    std::optional<PropField> field;
  } cases[] = {
      {"x: HashMap<String, i32> = HashMap::new()",
       PropField{"x", "HashMap<String, i32>", "HashMap::new()", false}},
      {"f: Box<dyn Fn(i32) -> bool>", PropField{"f", "Box<dyn Fn(i32) -> bool>", std::nullopt, false}},
      {"ok: bool = a == b", PropField{"ok", "bool", "a == b", false}},
      {"x: i32 =", PropField{"x", "i32", "", false}},
      {"  pub  title: Option<String> = None", PropField{"title", "Option<String>", "None", true}},
      {"o: Option <u8>", PropField{"o", "Option <u8>", std::nullopt, true}},
      {"n: =5", PropField{"n", "", "5", false}},
      {"n: =", PropField{"n", "", "", false}},
      {"n:", PropField{"n", "", std::nullopt, false}},
      {"c: bool = a != b", PropField{"c", "bool", "a != b", false}},
      {"c: bool = a >= b", PropField{"c", "bool", "a >= b", false}},
      {"// doc\n  count: i32 = 7", PropField{"count", "i32", "7", false}},
      {"pub(crate) x: i32", std::nullopt},
      {"#[serde(default)] x: i32", std::nullopt},
      {"no colon", std::nullopt},
      {": i32", std::nullopt},
  };
  // The text is streamed so that a failing case is identified.
  for (const auto& c : cases) EXPECT_EQ(parse_prop_field(c.text), c.field) << c.text;
}

// Children are found inside if/else branches and in for bodies, including when they have
// attributes. Comments and a `let` binding named children do not count.
TEST(ViewHasChildren, Branches) {
  auto view = [](std::string_view text) {
    // value() assumes the text parses; every text given here has a view section.
    return component::parse_component("[view]\n" + std::string(text)).value().view;
  };
  EXPECT_TRUE(view_has_children(view("if a\n  col\nelse\n  children\n")));
  EXPECT_TRUE(view_has_children(view("for x in xs\n  row\n    children name:\"a\"\n")));
  EXPECT_FALSE(view_has_children(view("col\n  // children\n  let children = 1\n")));
}

}  // namespace
}  // namespace kovix::codegen
