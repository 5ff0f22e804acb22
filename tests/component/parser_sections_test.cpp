// Lines, section headers, `[logic]`, `[style]` and preview blocks, and their parse errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/parse_test_helpers.hpp"
#include "component/parser.hpp"

namespace kovix::component {
namespace {

using testing::element;
using testing::expect_parse_error;
using testing::parse_ok;

TEST(Sections, EmptyText) {
  EXPECT_EQ(parse_ok(""), ComponentFile{});
  EXPECT_EQ(parse_ok("\n\n  \n"), ComponentFile{});
}

TEST(Sections, Logic) {
  struct Case {
    const char* name;
    std::string text;
    std::string logic;
    std::size_t logic_line;
  };
  const std::vector<Case> cases = {
      {"blank lines at both ends dropped", "[logic]\n\nfn a() {}\n\n\n", "fn a() {}", 3},
      {"leading blank lines before header", "\n \n[logic]\nlet x = 1;\n", "let x = 1;", 4},
      {"indentation and trailing blanks kept", "[logic]\n  a  \n\n\tb\n", "  a  \n\n\tb", 2},
      {"CRLF line ends removed", "[logic]\r\nfn a() {\r\n}\r\n", "fn a() {\n}", 2},
      {"only blank lines", "[logic]\n\n  \n", "", 0},
      {"no logic", "[view]\ncol\n", "", 0},
      {"header with white space around", "  [logic]\t\nx\n", "x", 2},
      {"last line without line feed", "[logic]\nx", "x", 2},
      {"one carriage return removed", "[logic]\nx\r\r\n", "x\r", 2},
      // A repeated header keeps its line as an empty one, so logic line k stays file line
      // logic_line + k.
      {"repeated header between code", "[logic]\nfn a() {}\n[logic]\nfn b() {}", "fn a() {}\n\nfn b() {}", 2},
      {"repeated headers after a blank line", "[logic]\na\n\n[logic]\n  [logic]\nb\n", "a\n\n\n\nb", 2},
      {"repeated header before the code", "[logic]\n[logic]\n\nfn a() {}\n", "fn a() {}", 4},
      {"repeated header after the code", "[logic]\nfn a() {}\n[logic]\n", "fn a() {}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentFile file = parse_ok(c.text);
    EXPECT_EQ(file.logic, c.logic);
    EXPECT_EQ(file.logic_line, c.logic_line);
  }
}

TEST(Sections, StyleConstants) {
  const ComponentFile file = parse_ok(
      "[style]\n"
      "brand: #1E90FF\n"
      "size: 12\n"
      "\n"
      "big: 1e3\n"
      "font: Inter Bold\n"
      "a::b: c\n"
      ": empty name\n"
      "neg: -0.5\n"
      "nan: NaN\n");
  const auto& k = file.style.constants;
  ASSERT_EQ(k.size(), 8u);
  EXPECT_EQ(k[0], (StyleConstant{"brand", {StyleValue::Color{"#1E90FF"}}, 2}));
  EXPECT_EQ(k[1], (StyleConstant{"size", {StyleValue::Number{12}}, 3}));
  EXPECT_EQ(k[2], (StyleConstant{"big", {StyleValue::Number{1000}}, 5}));
  EXPECT_EQ(k[3], (StyleConstant{"font", {StyleValue::Raw{"Inter Bold"}}, 6}));
  EXPECT_EQ(k[4], (StyleConstant{"a::b", {StyleValue::Raw{"c"}}, 7}));
  EXPECT_EQ(k[5], (StyleConstant{"", {StyleValue::Raw{"empty name"}}, 8}));
  EXPECT_EQ(k[6], (StyleConstant{"neg", {StyleValue::Number{-0.5f}}, 9}));
  EXPECT_TRUE(k[7].value.is_number());
}

TEST(Sections, StyleClasses) {
  const ComponentFile file = parse_ok(
      "[style]\n"
      "@card: pad:8 color:#fff\n"
      "@empty:\n"
      "@: x:1\n"
      "@panel\n"
      "    pad: 4 8\n"
      "\n"
      "    color: #000\n"
      "gap: 4\n"
      "@row\n"
      "  a::b: c\n"
      "  @nested\n"
      "    k: v\n");
  const auto& classes = file.style.classes;
  ASSERT_EQ(classes.size(), 6u);
  EXPECT_EQ(classes[0], (StyleClass{"card", {{"pad", "8"}, {"color", "#fff"}}, 2}));
  EXPECT_EQ(classes[1], (StyleClass{"empty", {}, 3}));
  EXPECT_EQ(classes[2], (StyleClass{"", {{"x", "1"}}, 4}));
  EXPECT_EQ(classes[3], (StyleClass{"panel", {{"pad", "4 8"}, {"color", "#000"}}, 5}));
  EXPECT_EQ(classes[4], (StyleClass{"row", {{"a::b", "c"}}, 10}));
  // A deeper line starting with '@' ends the block and is a class of its own.
  EXPECT_EQ(classes[5], (StyleClass{"nested", {{"k", "v"}}, 12}));
  ASSERT_EQ(file.style.constants.size(), 1u);
  EXPECT_EQ(file.style.constants[0].name, "gap");
  EXPECT_EQ(file.style.constants[0].line, 9u);
}

TEST(Sections, Previews) {
  const ComponentFile file = parse_ok(
      "[view]\n"
      "    col\n"
      "        text \"a\"\n"
      "[preview \"Card \\\"big\\\"\" surface:360x240 animate :x y:]\n"
      "\n"
      "row\n"
      "[view]\n"
      "box\n"
      "[  preview \"Empty\"  ]\n");
  ASSERT_EQ(file.view.size(), 1u);
  EXPECT_EQ(element(file.view[0]).tag, "col");
  ASSERT_EQ(file.previews.size(), 2u);
  EXPECT_EQ(file.previews[1].name, "Empty");
  const PreviewSection& p = file.previews[0];
  EXPECT_EQ(p.name, "Card \"big\"");
  EXPECT_EQ(p.attributes,
            (std::vector<KeyValue>{{"surface", "360x240"}, {"animate", ""}, {"", "x"}, {"y", ""}}));
  EXPECT_EQ(p.line, 4u);
  // A `[view]` header after a preview continues its body.
  ASSERT_EQ(p.body.size(), 2u);
  EXPECT_EQ(element(p.body[0]).tag, "row");
  EXPECT_EQ(element(p.body[1]).tag, "box");
}

TEST(Sections, PreviewBodies) {
  const ComponentFile file = parse_ok(
      "[view]\ncol\n"
      "[preview \"A\"]\n"
      "[preview \"B\"]\n"
      "  row\n"
      "    text\n");
  ASSERT_EQ(file.previews.size(), 2u);
  EXPECT_TRUE(file.previews[0].body.empty());
  EXPECT_EQ(file.previews[1].name, "B");
  ASSERT_EQ(file.previews[1].body.size(), 1u);
  EXPECT_EQ(element(file.previews[1].body[0]).children.size(), 1u);
}

TEST(Sections, PreviewHeader) {
  struct Case {
    std::string_view line;
    std::optional<std::string> rest;
  };
  const std::vector<Case> cases = {
      {"[preview \"A\" surface:1x2]", "\"A\" surface:1x2"},
      {"[preview]", ""},
      {"[ preview ]", ""},
      {"[preview\t\u00a0\"A\"]", "\"A\""},
      {"[previews]", std::nullopt},
      {"[preview\"A\"]", std::nullopt},
      {"[Preview]", std::nullopt},
      {"preview", std::nullopt},
      {"[preview", std::nullopt},
      {"]", std::nullopt},
      {"[]", std::nullopt},
      {"[view]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(preview_header(c.line), c.rest) << c.line;
}

TEST(Sections, ViewBaseIndentation) {
  // The view is indented by four, the preview body starts at column 0.
  const ComponentFile file = parse_ok(
      "[view]\n"
      "\n"
      "    col\n"
      "      text\n"
      "    row\n"
      "[preview \"P\"]\n"
      "box\n");
  ASSERT_EQ(file.view.size(), 2u);
  EXPECT_EQ(element(file.view[0]).children.size(), 1u);
  EXPECT_EQ(file.previews.at(0).body.size(), 1u);
}

TEST(Sections, OutOfOrderSectionsKeepEveryLine) {
  const ComponentFile file = parse_ok(
      "[view]\n"
      "col\n"
      "[style]\n"
      "gap: 4\n"
      "[logic]\n"
      "let a = 1;\n"
      "[view]\n"
      "row\n"
      "[preview \"P\"]\n"
      "box\n"
      "[style]\n"
      "@c: x:1\n");
  EXPECT_EQ(file.logic, "let a = 1;");
  EXPECT_EQ(file.logic_line, 6u);
  ASSERT_EQ(file.view.size(), 2u);
  EXPECT_EQ(element(file.view[1]).tag, "row");
  EXPECT_EQ(file.style.constants.size(), 1u);
  ASSERT_EQ(file.style.classes.size(), 1u);
  EXPECT_EQ(file.style.classes[0].line, 12u);
  EXPECT_EQ(file.previews.size(), 1u);
}

TEST(Sections, OnlyView) {
  const ComponentFile file = parse_ok("[view]\ncol\n");
  EXPECT_EQ(file.logic, "");
  EXPECT_EQ(file.logic_line, 0u);
  EXPECT_EQ(file.style, StyleSheet{});
  EXPECT_EQ(file.view.size(), 1u);
}

TEST(Sections, Errors) {
  const std::string bad_hex = "invalid hex color `#12345`: expected #rgb, #rrggbb or #rrggbbaa";
  const std::string indentation =
      "inconsistent indentation: this line does not line up with any enclosing element";
  const std::string preview_name = "preview needs a quoted name, e.g. `[preview \"My preview\"]`";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    std::size_t line;
  };
  const std::vector<Case> cases = {
      {"content before header", "\nfn a() {}\n[logic]\n",
       "content before [logic]: add a [logic] section header", 2},
      {"capitalised header", "[Logic]\n", "content before [logic]: add a [logic] section header", 1},
      {"space inside header", "[ logic]\n", "content before [logic]: add a [logic] section header", 1},
      {"content before wins over later errors", "[Style]\n[style]\nbad\n",
       "content before [logic]: add a [logic] section header", 1},
      {"constant without separator", "[style]\nbrand #fff\n",
       "expected `name: value` in style constant, got `brand #fff`", 2},
      {"constant without value", "[style]\n\nbrand:  \n",
       "style constant `brand` is missing a value after `:`", 3},
      {"constant bad hex", "[style]\nc: #12345\n", bad_hex, 2},
      {"class without name", "[style]\n@\n", "style class is missing a name after `@`", 2},
      {"class name only white space", "[style]\n@  \n", "style class is missing a name after `@`", 2},
      {"inline token without separator", "[style]\n@c: pad:8 wide\n",
       "expected `key:value` in inline style class, got `wide`", 2},
      {"inline spaced value", "[style]\n@c: pad: 8\n", "style property `pad` is missing a value after `:`",
       2},
      {"inline bad hex", "[style]\n@c: color:#12345\n", bad_hex, 2},
      {"property without separator", "[style]\n@card\n  pad 4\n",
       "expected `key: value` in style class `card`, got `pad 4`", 3},
      {"property without value", "[style]\n@card\n\n  pad:\n",
       "style property `pad` is missing a value after `:`", 4},
      {"property bad hex", "[style]\n@card\n  c: #12345\n", bad_hex, 3},
      {"view line lines up with nothing", "[view]\ncol\n    text \"a\"\n  text \"b\"\n", indentation, 4},
      {"shallowest later line sets the base", "[view]\n  col\nrow\n", indentation, 2},
      {"preview body left over", "[view]\n[preview \"P\"]\n  col\nrow\n", indentation, 4},
      {"preview without name", "[preview]\n", preview_name, 1},
      {"preview unquoted name", "[view]\n[preview Card]\n", preview_name, 2},
      {"preview unterminated name", "[view]\n[preview \"Card]\n", "unterminated preview name string", 2},
      {"second logic section", "[logic]\na\n[view]\ncol\n[logic]\n\nb\n",
       "a second [logic] section: move this code into the first [logic] section", 7},
      // An empty section between the two makes no difference.
      {"second logic section after an empty one", "[logic]\na\n[style]\n[logic]\nb\n",
       "a second [logic] section: move this code into the first [logic] section", 5},
      {"second logic section after an empty view", "[logic]\na\n\n[view]\n[logic]\nb\n",
       "a second [logic] section: move this code into the first [logic] section", 6},
      {"second logic section after an empty preview", "[logic]\na\n[preview \"P\"]\n[logic]\nb\n",
       "a second [logic] section: move this code into the first [logic] section", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_parse_error(c.text, c.message, c.line);
  }
}

TEST(Sections, ALeadingByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const ComponentFile file = parse_ok(bom + "[logic]\nlet a = 1;\n[style]\n@c: x:1\n");
  EXPECT_EQ(file.logic, "let a = 1;");
  EXPECT_EQ(file.logic_line, 2u);
  ASSERT_EQ(file.style.classes.size(), 1u);
  EXPECT_EQ(file.style.classes[0].line, 4u);

  // Offsets still count its three bytes.
  const std::string view = bom + "[view]\ncol pad:1\n";
  const ComponentFile viewed = parse_ok(view);
  ASSERT_EQ(viewed.view.size(), 1u);
  EXPECT_EQ(element(viewed.view[0]).attributes.at(0).value_offset, view.find("1\n"));
  EXPECT_EQ(parse_ok(bom), ComponentFile{});

  // Only at the very start: elsewhere it is a character like any other.
  expect_parse_error(bom + bom + "[logic]\n", "content before [logic]: add a [logic] section header", 1);
  EXPECT_EQ(parse_ok("[logic]\n" + bom + "[style]\n").logic, bom + "[style]");
}

TEST(Sections, OffsetsWithCrlfAndMultiByteText) {
  // Offsets count every byte of earlier lines, carriage returns and multi-byte characters too.
  const std::string text =
      "[logic]\r\n"
      "let s = \"\u00e9\u2603\";\r\n"
      "[view]\r\n"
      "\u3000col pad:1\r\n"
      "  text \"\u00fc\"\r\n";
  const ComponentFile file = parse_ok(text);
  ASSERT_EQ(file.view.size(), 1u);
  const ViewElement& col = element(file.view[0]);
  EXPECT_EQ(col.line, 4u);
  EXPECT_EQ(text.substr(col.text_offset, 3), "col");
  ASSERT_EQ(col.attributes.size(), 1u);
  EXPECT_EQ(text.substr(col.attributes[0].value_offset, 1), "1");
  ASSERT_EQ(col.children.size(), 1u);
  const ViewElement& child = element(col.children[0]);
  EXPECT_EQ(child.line, 5u);
  EXPECT_EQ(text.substr(child.text_offset, 2), "\u00fc");
  EXPECT_EQ(child.text, "\u00fc");
}

}  // namespace
}  // namespace kovix::component
