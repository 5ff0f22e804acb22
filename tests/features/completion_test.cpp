#include "features/completion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "component/vocabulary.hpp"
#include "protocol/records.hpp"
#include "support/annotations.hpp"
#include "support/temp_tree.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;
using kovix::testing::TempTree;
using Kind = lsp::CompletionItemKind;
using Target = CompletionTarget;

// --- completion_context ----------------------------------------------------------------------

struct ContextCase {
  const char* name;
  std::string annotated;  // ^ marks the cursor
  std::optional<Target> expected;
};

std::string describe(const std::optional<Target>& target) {
  if (!target) return "no target";
  constexpr const char* kNames[] = {"ElementName", "Attributes", "ColorValue", "StyleClass", "Variable"};
  std::string out = kNames[target->value.index()];
  if (const auto* attributes = target->get_if<Target::Attributes>()) out += "(" + attributes->tag + ")";
  return out;
}

TEST(CompletionContext, TargetsOnViewLines) {
  const std::string view = "[logic]\nlet a = 1;\n[view]\ncol\n";
  const Target element{Target::ElementName{}};
  const auto attributes = [](std::string tag) { return Target{Target::Attributes{std::move(tag)}}; };
  const std::vector<ContextCase> cases = {
      {"column 0", view + "^col", element},
      {"after leading white space only", view + "    ^", element},
      {"within the first word", view + "  bu^tton", element},
      {"after the first word", view + "  button ^", attributes("button")},
      {"typing an attribute", view + "  button wid^", attributes("button")},
      {"after a finished attribute", view + "  button width:10 ^", attributes("button")},
      {"a bare at sign", view + "  button @^", Target{Target::StyleClass{}}},
      {"a class name", view + "  button @card @pri^", Target{Target::StyleClass{}}},
      {"a bare dollar sign", view + "  text $^", Target{Target::Variable{}}},
      {"a signal name", view + "  text $count.ge^", Target{Target::Variable{}}},
      {"a colour property with nothing after the colon", view + "  box color:^",
       Target{Target::ColorValue{}}},
      {"a colour value being typed", view + "  box shadow_color:re^", Target{Target::ColorValue{}}},
      {"a property that is no colour", view + "  box width:^", std::nullopt},
      {"a space after the colon", view + "  box color: ^", attributes("box")},
      {"after a closed string", view + "  text \"a b\" ^", attributes("text")},
      {"inside a string", view + "  text \"hel^", std::nullopt},
      {"an escaped quote does not end the string", view + "  text \"a\\\" b ^", std::nullopt},
      {"a backslash outside a string does nothing", view + "  text \\\"a\" ^", attributes("text")},
      {"a for line", view + "for item in ^items", std::nullopt},
      {"a let line", view + "let x = ^1", std::nullopt},
      {"an if line", view + "if con^d", std::nullopt},
      {"an else line", view + "else ^", std::nullopt},
      {"a match line", view + "match val^ue", std::nullopt},
      {"a keyword still being typed", view + "  mat^", element},
      {"a closure attribute before the cursor", view + "  button on_click:|e| do_it(^)", std::nullopt},
      {"a closure attribute before a class", view + "  button on_click:|e| go() @^", std::nullopt},
      {"inside a parenthesised handler after a dot", view + "  col on_press(|| origin.^)", std::nullopt},
      {"after a comma inside a call", view + "  col on_press(|| add(total, ^))", std::nullopt},
      {"a call still open in a bare value", view + "  box fill:rgb(1, ^", std::nullopt},
      {"after a closed handler", view + "  col on_press(|| go()) ^", attributes("col")},
      {"a parenthesis inside a string does not count", view + "  text \"(\" ^", attributes("text")},
      {"a signal inside a handler", view + "  col on_press(|| $^)", Target{Target::Variable{}}},
      {"a logic line", "[logic]\nlet x = ^signal(0);", std::nullopt},
      {"a style line", "[style]\nprimary: ^#fff", std::nullopt},
      {"before any section", "col ^", std::nullopt},
      {"a preview body", view + "[preview \"P\"]\n  text @^", Target{Target::StyleClass{}}},
  };
  for (const ContextCase& c : cases) {
    const Annotations a(c.annotated);
    const auto p = a.point();
    EXPECT_EQ(describe(completion_context(a.code(), p.line, p.character)), describe(c.expected)) << c.name;
  }
}

TEST(CompletionContext, PositionsPastTheLineOrTheText) {
  const std::string text = "[view]\n  button @x\n";
  // A column past the end of a line stands at its end.
  EXPECT_EQ(describe(completion_context(text, 1, 500)), "StyleClass");
  // A line past the end of the text is empty: an element name is typed there.
  EXPECT_EQ(describe(completion_context(text, 9, 3)), "ElementName");
  EXPECT_EQ(describe(completion_context("", 0, 0)), "no target");
}

// --- item builders ---------------------------------------------------------------------------

// Each item as "label|kind|insertText", or a note when a field the builders never set is present.
std::vector<std::string> describe(const std::vector<lsp::CompletionItem>& items) {
  std::vector<std::string> out;
  for (const lsp::CompletionItem& item : items) {
    lsp::CompletionItem bare;
    bare.label = item.label;
    bare.kind = item.kind;
    bare.insert_text = item.insert_text;
    std::string line = item.label + "|" + (item.kind ? std::to_string(static_cast<int>(*item.kind)) : "-") +
                       "|" + item.insert_text.value_or("-");
    if (!(bare == item)) line += " (extra fields)";
    out.push_back(std::move(line));
  }
  return out;
}

std::string entry(std::string_view label, Kind kind, std::string_view insert = "-") {
  return std::string(label) + "|" + std::to_string(static_cast<int>(kind)) + "|" + std::string(insert);
}

std::vector<std::string> tag_entries() {
  std::vector<std::string> out;
  for (const std::string_view tag : component::kBuiltinTags) out.push_back(entry(tag, Kind::Keyword));
  return out;
}

TEST(ElementNameCompletions, BuiltInTagsWithoutComponentFiles) {
  EXPECT_EQ(describe(element_name_completions({})), tag_entries());
}

TEST(ElementNameCompletions, ComponentStemsInTheOrderGiven) {
  const std::vector<std::filesystem::path> files = {"/p/Card.rsx",      "/p/Target/Upper.rsx", "/p/a.b.rsx",
                                                    "/p/text.rsx",     // a built-in tag: no item
                                                    "/p/bad\xFF.rsx",  // a stem that is not UTF-8
                                                    "/p/ui/Button.rsx", "/p/ui/other/Card.rsx"};
  std::vector<std::string> expected = tag_entries();
  for (const char* name : {"Card", "Upper", "a.b", "Button", "Card"})
    expected.push_back(entry(name, Kind::Module));
  EXPECT_EQ(describe(element_name_completions(files)), expected);
}

TEST(AttributeCompletions, InsertTheNameAndAColon) {
  std::vector<std::string> expected;
  for (const std::string& name : component::tag_attributes("text")) {
    expected.push_back(entry(name, Kind::Property, name + ":"));
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(describe(attribute_completions("text")), expected);
  EXPECT_TRUE(attribute_completions("Card").empty());
  EXPECT_EQ(describe(attribute_completions("children")),
            std::vector<std::string>{entry("name", Kind::Property, "name:")});
}

component::ComponentFile parse(std::string_view text) {
  auto parsed = component::parse_component(text);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? std::move(parsed).value() : component::ComponentFile{};
}

constexpr std::string_view kStyled =
    "[logic]\n"
    "let count = signal(0);\n"
    "let mut total: i32 = memo(move || count.get() * 2);\n"
    "let plain = 5;\n"
    "[style]\n"
    "primary: #ff0000\n"
    "white: #eeeeee\n"
    "spacing: 16\n"
    "@card\n"
    "  color: primary\n"
    "@title-big\n"
    "  color: #fff\n"
    "[view]\n"
    "col @card\n";

TEST(ColorCompletions, ColourConstantsThemeFieldsAndNamedColoursOnce) {
  const component::ComponentFile component = parse(kStyled);
  // `spacing` is a number: no colour.
  EXPECT_EQ(describe(color_completions(component, nullptr)),
            (std::vector<std::string>{entry("primary", Kind::Color), entry("white", Kind::Color),
                                      entry("black", Kind::Color), entry("transparent", Kind::Color)}));

  component::ProjectSettings settings;
  settings.theme = "AppTheme";
  settings.theme_fields = {"accent", "primary", "transparent"};
  EXPECT_EQ(describe(color_completions(component, &settings)),
            (std::vector<std::string>{entry("primary", Kind::Color), entry("white", Kind::Color),
                                      entry("accent", Kind::Color), entry("transparent", Kind::Color),
                                      entry("black", Kind::Color)}));
}

TEST(ColorCompletions, NumberAndRawConstantsAreNoColours) {
  // A number constant named like a named colour does not hide that colour.
  const component::ComponentFile component =
      parse("[style]\nblack: 2\nshade: rgba(0, 0, 0, 0.5)\naccent: #123\n[view]\ncol\n");
  EXPECT_EQ(describe(color_completions(component, nullptr)),
            (std::vector<std::string>{entry("accent", Kind::Color), entry("white", Kind::Color),
                                      entry("black", Kind::Color), entry("transparent", Kind::Color)}));
}

TEST(StyleClassCompletions, OnePerClassInDeclarationOrder) {
  EXPECT_EQ(describe(style_class_completions(parse(kStyled))),
            (std::vector<std::string>{entry("card", Kind::Class, "card"),
                                      entry("title-big", Kind::Class, "title-big")}));
  EXPECT_TRUE(style_class_completions(parse("[view]\ncol\n")).empty());
}

TEST(LogicNameCompletions, SignalsAndMemosOfTheLogicSection) {
  EXPECT_EQ(describe(logic_name_completions(kStyled)),
            (std::vector<std::string>{entry("$count", Kind::Variable, "count"),
                                      entry("$total", Kind::Variable, "total")}));
  // Declarations outside `[logic]` do not count; a second logic section does.
  EXPECT_EQ(describe(logic_name_completions("[view]\nlet a = signal(0)\n[logic]\nlet b = memo(1)\n")),
            std::vector<std::string>{entry("$b", Kind::Variable, "b")});
  EXPECT_TRUE(logic_name_completions("").empty());
}

}  // namespace
}  // namespace kovix::features
