// Element lines and the shared text functions: every attribute form with the offset of its
// value, string literals, and the element line errors.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "component/parse_test_helpers.hpp"
#include "component/parser.hpp"

namespace kovix::component {
namespace {

using testing::expect_parse_error;

constexpr std::string_view kViewHeader = "[view]\n";

// The element of a one-line view whose element line starts at offset 0 of `line`; offsets in
// the result are made relative to the line.
std::optional<ViewElement> element_of(std::string_view line, ParseError* error = nullptr) {
  std::string text(kViewHeader);
  text += line;
  auto parsed = parse_component(text);
  if (!parsed) {
    if (error) *error = parsed.error();
    return std::nullopt;
  }
  if (parsed->view.size() != 1 || !parsed->view[0].is<ViewElement>()) return std::nullopt;
  ViewElement element = *parsed->view[0].get_if<ViewElement>();
  element.text_offset -= kViewHeader.size();
  for (auto& attribute : element.attributes) attribute.value_offset -= kViewHeader.size();
  return element;
}

struct Attr {
  std::string name;
  std::string value;
  std::size_t offset;
  bool quoted = false;
  bool translated = false;
};

struct ElementCase {
  const char* name;
  std::string line;
  std::string tag;
  std::vector<std::string> classes;
  std::vector<Attr> attributes;
  std::optional<std::string> text = std::nullopt;
  std::size_t text_offset = 0;
  bool text_translated = false;
};

TEST(ElementLine, Forms) {
  const std::vector<ElementCase> cases = {
      {"text literal after tag", R"(text "Hi")", "text", {}, {}, "Hi", 6},
      {"text literal before tag", R"("Hi" text)", "text", {}, {}, "Hi", 1},
      {"translated literal", R"(text t"home.title")", "text", {}, {}, "home.title", 7, true},
      {"translated raw keeps escapes", R"(text tr"a\n")", "text", {}, {}, R"(a\n)", 8, true},
      {"raw literal keeps escapes", R"(text r"a\tb")", "text", {}, {}, R"(a\tb)", 7},
      {"unknown escape kept", R"(text "a\qb")", "text", {}, {}, R"(a\qb)", 6},
      {"escaped quote", R"(text "a\"b")", "text", {}, {}, "a\"b", 6},
      {"all escapes", R"(text "\0\\\n\r\t")", "text", {}, {}, std::string("\0\\\n\r\t", 5), 6},
      {"no literal: offset of line", "  col", "col", {}, {}, std::nullopt, 2},
      {"classes and attributes",
       "row pad:8 @card gap:4 wide",
       "row",
       {"card"},
       {{"pad", "8", 8}, {"gap", "4", 20}, {"wide", "", 22}}},
      {"empty class", "row @", "row", {""}, {}},
      {"bare value keeps bracketed space", "box pad:(4, 8)", "box", {}, {{"pad", "(4, 8)", 8}}},
      {"square brackets",
       "grid cols:[1fr, 2fr] x:1",
       "grid",
       {},
       {{"cols", "[1fr, 2fr]", 10}, {"x", "1", 23}}},
      {"unmatched closer keeps white space", "box a:x) b c", "box", {}, {{"a", "x) b c", 6}}},
      {"empty value then flag", "box a: b", "box", {}, {{"a", "", 6}, {"b", "", 7}}},
      {"colon ends line", "box a:", "box", {}, {{"a", "", 6}}},
      {"path separators", "box path:std::f32::MAX", "box", {}, {{"path", "std::f32::MAX", 9}}},
      {"name with path", "box a::b:1", "box", {}, {{"a::b", "1", 9}}},
      {"empty name", "box :1", "box", {}, {{"", "1", 5}}},
      {"closure in parentheses",
       "button on_click(|e| count.set(e.x))",
       "button",
       {},
       {{"on_click", "|e| count.set(e.x)", 16}}},
      {"parenthesis inside string", R"~(button label(")"))~", "button", {}, {{"label", R"~(")")~", 13}}},
      {"escaped quote inside string", R"~(b f("\")" x))~", "b", {}, {{"f", R"~("\")" x)~", 4}}},
      {"paren value trimmed", "b f(  x  )", "b", {}, {{"f", "x", 6}}},
      {"empty paren value", "b f()", "b", {}, {{"f", "", 4}}},
      {"spaced closure after colon is flags",
       "button on_click: |e| x",
       "button",
       {},
       {{"on_click", "", 16}, {"|e|", "", 17}, {"x", "", 21}}},
      {"transition to end of line",
       "col transition: opacity 200ms ease",
       "col",
       {},
       {{"transition", "opacity 200ms ease", 15}}},
      {"transition colon inside brackets",
       "col transition: fade(a: b)",
       "col",
       {},
       {{"transition", "fade(a: b)", 15}}},
      {"quoted attributes",
       R"(img src:"a.png" alt:t"img.alt")",
       "img",
       {},
       {{"src", "a.png", 9, true}, {"alt", "img.alt", 22, true, true}}},
      {"raw quoted attribute", R"(img src:r"a\b")", "img", {}, {{"src", R"(a\b)", 10, true}}},
      {"translated raw attribute", R"(img alt:tr"x\n")", "img", {}, {{"alt", R"(x\n)", 11, true, true}}},
      {"hex colours",
       "box color:#ff0 fill:#ff000080",
       "box",
       {},
       {{"color", "#ff0", 10}, {"fill", "#ff000080", 20}}},
      {"attribute before tag", "pad:4 box", "box", {}, {{"pad", "4", 4}}},
      {"class-looking tag", "@card", "@card", {}, {}},
      {"items without spaces", R"("a"text b:1)", "text", {}, {{"b", "1", 10}}, "a", 1},
      {"multi-byte offsets",
       "t\u00e9xt \u00e9:\"\u00fc\" x:1 \"\u2603\"",
       "t\u00e9xt",
       {},
       {{"\u00e9", "\u00fc", 10, true}, {"x", "1", 16}},
       "\u2603",
       19},
      {"unicode white space separates",
       "row\u00a0pad:1\u3000wide",
       "row",
       {},
       {{"pad", "1", 9}, {"wide", "", 13}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParseError error;
    auto element = element_of(c.line, &error);
    ASSERT_TRUE(element) << error.message;
    EXPECT_EQ(element->tag, c.tag);
    EXPECT_EQ(element->classes, c.classes);
    ASSERT_EQ(element->attributes.size(), c.attributes.size());
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      SCOPED_TRACE(c.attributes[i].name);
      const ViewAttribute& got = element->attributes[i];
      EXPECT_EQ(got.name, c.attributes[i].name);
      EXPECT_EQ(got.value, c.attributes[i].value);
      EXPECT_EQ(got.value_offset, c.attributes[i].offset);
      EXPECT_EQ(got.quoted, c.attributes[i].quoted);
      EXPECT_EQ(got.translated, c.attributes[i].translated);
    }
    EXPECT_EQ(element->text, c.text);
    EXPECT_EQ(element->text_offset, c.text_offset);
    EXPECT_EQ(element->text_translated, c.text_translated);
  }
}

TEST(ElementLine, Errors) {
  const std::string closure =
      "closure attribute `on_click` must use the parenthesized form `on_click(|\u2026| \u2026)`, "
      "not `on_click:|\u2026| \u2026` (the colon form runs to end of line and would swallow the "
      "attributes after it)";
  const std::string transition =
      "transition: must be the last attribute on the line; move the trailing attribute(s) before "
      "it, or wrap the value as transition(...)";
  struct Case {
    const char* name;
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unterminated literal", R"(text "abc)", "unterminated string literal"},
      {"literal ends in backslash", R"(text "abc\)", "unterminated string literal"},
      {"unterminated raw literal", R"(text r")", "unterminated string literal"},
      {"unterminated translated", R"(text t"a)", "unterminated string literal"},
      {"unterminated attribute string", R"(img src:"a.png)",
       "unterminated string literal in attribute value"},
      {"unterminated raw attribute", R"(img src:r"a.png)", "unterminated string literal in attribute value"},
      {"unterminated paren", "button on_click(|e| go(e)", "unterminated `(` in attribute value"},
      {"paren closed only inside string", R"~(b f(")")~", "unterminated `(` in attribute value"},
      {"bad hex colour", "box color:#ff00", "invalid hex color `#ff00`: expected #rgb, #rrggbb or #rrggbbaa"},
      {"hex with bad digit", "box color:#ggg",
       "invalid hex color `#ggg`: expected #rgb, #rrggbb or #rrggbbaa"},
      {"closure after colon", "button on_click:|e| x", closure},
      {"transition not last", "col transition: opacity 200ms pad:4", transition},
      {"missing tag", R"(pad:4 "x")", "view element is missing a tag"},
      {"only a literal", R"("x")", "view element is missing a tag"},
      {"two literals", R"(text "a" "b")",
       "unexpected second string literal `\"b\"`: an element line holds one text literal"},
      {"two literals, translated second", R"(text "a" t"b.c")",
       "unexpected second string literal `t\"b.c\"`: an element line holds one text literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_parse_error("[view]\ncol\n    " + c.line, c.message, 3);
  }
}

TEST(TextFunctions, SplitTokens) {
  EXPECT_EQ(split_tokens("  (a, b)\t\u00a0c  "), (std::vector<std::string>{"(a,", "b)", "c"}));
  EXPECT_TRUE(split_tokens(" \t\u2003 ").empty());
  EXPECT_TRUE(split_tokens("").empty());
}

TEST(TextFunctions, FindSeparator) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> separator;
  };
  const std::vector<Case> cases = {
      {"a:b", 1}, {"a::b: c", 4},     {"a::b", std::nullopt}, {"a:", 1}, {"a::", std::nullopt},
      {":::", 2}, {"", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_separator(c.text), c.separator) << c.text;
}

TEST(TextFunctions, IsHexColor) {
  for (std::string_view yes : {"#fff", "#1E90FF", "#ff000080", "#AbC"}) EXPECT_TRUE(is_hex_color(yes)) << yes;
  for (std::string_view no : {"#", "#ff", "#ffff", "#12345", "#1234567", "#ggg", "fff", "#fff ", ""}) {
    EXPECT_FALSE(is_hex_color(no)) << no;
  }
}

TEST(TextFunctions, QuotedStrings) {
  auto q = read_quoted_string(R"(x"a\"b"y)", 1);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->text, "a\"b");
  EXPECT_EQ(q->end, 7u);
  EXPECT_EQ(q->content, 2u);
  EXPECT_FALSE(read_quoted_string(R"("abc\)", 0));
  EXPECT_FALSE(read_quoted_string("abc", 0));
  EXPECT_FALSE(read_quoted_string("\"", 5));

  auto raw = read_attribute_string(R"(r"a\"b)", 0);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->text, "a\\");
  EXPECT_EQ(raw->end, 5u);
  EXPECT_EQ(raw->content, 2u);
  EXPECT_FALSE(read_attribute_string("r\"", 0));
  EXPECT_FALSE(read_attribute_string("x\"a\"", 0));
}

}  // namespace
}  // namespace kovix::component
