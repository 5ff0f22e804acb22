// Text elements: the segments of a literal, the content closure, the text style and the block,
// checked on exact texts (markers included, before the source map cleans them).

#include "codegen/text.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

// Each segment holds its text, whether it is an expression, and, for an expression, the byte
// offset of its start inside the literal (0 for plain text). For example, in "Count: {n}" the
// opening brace is at index 7, so n starts at 8. Doubled braces collapse to one, a lone "}" stays
// plain, an unclosed "{" runs to the end, and an expression ends at its first "}", so "{a{b}c}"
// splits into "a{b" and a plain "c}".
TEST(TextSegments, BracesAndExpressions) {
  using S = TextSegment;
  const struct {
    std::string_view literal;
    std::vector<TextSegment> segments;
  } cases[] = {
      {"", {}},
      {"Hello", {S{"Hello", false, 0}}},
      {"{{Hello}}", {S{"{Hello}", false, 0}}},
      {"a } b", {S{"a } b", false, 0}}},
      {"Count: {n}", {S{"Count: ", false, 0}, S{"n", true, 8}}},
      {"{a}{b}", {S{"a", true, 1}, S{"b", true, 4}}},
      {"{{x}} {y}", {S{"{x} ", false, 0}, S{"y", true, 7}}},
      {"{ }", {S{" ", true, 1}}},
      {"{}", {S{"", true, 1}}},
      {"x {open", {S{"x ", false, 0}, S{"open", true, 3}}},
      {"{a{b}c}", {S{"a{b", true, 1}, S{"c}", false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(text_segments(c.literal), c.segments);
  }
}

class Text : public ::testing::Test {
 protected:
  // The setup of the first element of a component whose [view] is `view`.
  std::string setup(std::string_view view, std::string_view style = "",
                    std::optional<std::string> theme = std::nullopt) {
    // The style text goes before the [view] section, so style constants and classes are parsed
    // before the element.
    testing::ParsedComponent parsed(std::string(style) + testing::view_text(view), std::move(theme));
    // Copied on every call, so a test sets scope_names_ before the setup call it should affect.
    parsed.context().scope_names = scope_names_;
    const NodeCode code = emit_text(parsed.context(), parsed.element());
    // The element is always expected as the first text, bound to __text_0, so only the statement
    // part differs between cases.
    EXPECT_TRUE(code.is_item());
    EXPECT_EQ(code.expr(), "__text_0");
    return code.statement_part();
  }

  // The content, layout and style lines of a block without clone or setup lines.
  static std::string block(std::string_view constructor, std::string_view content, std::string_view layout,
                           std::string_view style) {
    // Fixed 4, 8 and 12 space indents match the emitter's output byte for byte, including the
    // trailing comma after the style and the `?` on the constructor call.
    return "    let __text_0 = {\n        " + std::string(constructor) + "(\n            " +
           std::string(content) + ",\n            " + std::string(layout) + ",\n            " +
           std::string(style) + ",\n        )?\n    };";
  }

  // The style emitted when no size or colour attribute is given: size 14 and black.
  static constexpr std::string_view kPlainStyle = "move || TextStyle::new(14.0, Color::BLACK)";

  // Names of enclosing loops; a literal that mentions one gets a clone of it inside the block.
  std::vector<std::string> scope_names_;
};

// A literal without expressions becomes a non-move closure; a missing literal gives the empty
// text; an escape such as \t is copied as written; a t"..." literal becomes a translate call with
// its key and no arguments.
TEST_F(Text, StaticTranslatedAndMissingLiterals) {
  EXPECT_EQ(setup("text \"Hello\"\n"),
            block("Text::auto", "|| \"Hello\".to_string()", "LayoutStyle::new()", kPlainStyle));
  EXPECT_EQ(setup("text\n"), block("Text::auto", "|| \"\".to_string()", "LayoutStyle::new()", kPlainStyle));
  EXPECT_EQ(setup("text \"{{Hello}} a } b\"\n"),
            block("Text::auto", "|| \"{Hello} a } b\".to_string()", "LayoutStyle::new()", kPlainStyle));
  EXPECT_EQ(setup("text \"tab\\there\"\n"),
            block("Text::auto", "|| \"tab\\there\".to_string()", "LayoutStyle::new()", kPlainStyle));
  EXPECT_EQ(
      setup("text t\"menu.title\"\n"),
      block("Text::auto", "move || kovix::i18n::translate(&crate::__rsx_i18n::CATALOG, \"menu.title\", &[])",
            "LayoutStyle::new()", kPlainStyle));
}

// Markers carry the expression's offset in the component text and its length. "{ a + b }" starts
// at 13 + 8 = 21 and its trimmed text has 5 bytes. A lone name is passed as it is, while a longer
// expression is borrowed as &(...). Doubled braces stay doubled inside format!, and a blank "{ }"
// gets no marker.
TEST_F(Text, Interpolations) {
  // "[view]\ntext \"" is 13 bytes: the literal starts at offset 13.
  EXPECT_EQ(setup("text \"Count: {n}\"\n"),
            block("Text::auto", "move || format!(\"Count: {}\", /*@RSX@EXPR:21:1@*/n)", "LayoutStyle::new()",
                  kPlainStyle));
  EXPECT_EQ(setup("text \"Total { a + b }\"\n"),
            block("Text::auto", "move || format!(\"Total {}\", &(/*@RSX@EXPR:21:5@*/a + b))",
                  "LayoutStyle::new()", kPlainStyle));
  EXPECT_EQ(setup("text \"{{x}} {y} { }\"\n"),
            block("Text::auto", "move || format!(\"{{x}} {} {}\", /*@RSX@EXPR:20:1@*/y, {   })",
                  "LayoutStyle::new()", kPlainStyle));
  // A signal is read and cloned into the block, without a marker; what it reads is borrowed.
  EXPECT_EQ(setup("text \"Hi {$name}\"\n"),
            "    let __text_0 = {\n"
            "        let name = name.clone();\n"
            "        Text::auto(\n"
            "            move || format!(\"Hi {}\", &(name.get())),\n"
            "            LayoutStyle::new(),\n"
            "            move || TextStyle::new(14.0, Color::BLACK),\n"
            "        )?\n"
            "    };");
  // Names of enclosing loops that the literal mentions are cloned too.
  scope_names_ = {"item", "unused"};
  // "{item.title}" starts at 13 + 1 = 14, with length 10; "unused" is never mentioned, so it is
  // not cloned.
  EXPECT_EQ(setup("text \"{item.title}\"\n"),
            "    let __text_0 = {\n"
            "        let item = item.clone();\n"
            "        Text::auto(\n"
            "            move || format!(\"{}\", &(/*@RSX@EXPR:14:10@*/item.title)),\n"
            "            LayoutStyle::new(),\n"
            "            move || TextStyle::new(14.0, Color::BLACK),\n"
            "        )?\n"
            "    };");
}

// The calls come in a fixed order (weight, italic, align, max lines, ellipsis, line height, letter
// spacing), whatever the attribute order. Names are case-sensitive, and a value that is out of
// range or invalid adds no call. With two weights, the first one (heavy, 900) is kept.
TEST_F(Text, StyleCalls) {
  const struct {
    std::string_view attributes;
    std::string_view suffix;
  } cases[] = {
      {"weight:600", ".with_weight(600)"},
      {"weight:semibold", ".with_weight(600)"},
      {"weight:+0700", ".with_weight(700)"},
      {"weight:Bold", ""},
      {"weight:70000", ""},
      {"weight:-1", ""},
      {"weight:heavy weight:100", ".with_weight(900)"},
      {"italic", ".with_italic(true)"},
      {"italic:false", ""},
      {"align:centre", ".with_align(TextAlign::Center)"},
      {"align:right", ".with_align(TextAlign::End)"},
      {"align:Center", ""},
      {"lines:2 ellipsis", ".with_max_lines(2).with_ellipsis(true)"},
      {"lines:-2 ellipsis:no", ""},
      {"letter_spacing:0.5 line_height:1.5", ".with_line_height(1.5).with_letter_spacing(0.5)"},
      {"line_height:tall", ""},
      {"ellipsis align:justified italic:true weight:bold lines:3",
       ".with_weight(700).with_italic(true).with_align(TextAlign::Justify).with_max_lines(3).with_ellipsis("
       "true)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(setup("text \"x\" " + std::string(c.attributes) + "\n"),
              block("Text::auto", "|| \"x\".to_string()", "LayoutStyle::new()",
                    "move || TextStyle::new(14.0, Color::BLACK)" + std::string(c.suffix)));
  }
}

TEST_F(Text, SizeColourAndLayout) {
  // #fff expands to full channels over 255, width:50% becomes Percent(0.5), and the unknown bogus
  // attribute is dropped.
  EXPECT_EQ(
      setup("text \"x\" size:18 color:#fff pad:4 bogus:1 width:50%\n"),
      block("Text::auto", "|| \"x\".to_string()",
            "LayoutStyle::new().padding_all(4.0).width(SizeDimension::Percent(0.5))",
            "move || TextStyle::new(18.0, Color::rgba(255.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0, 255.0 / "
            "255.0))"));
  // A height selects the fixed constructor and comes first in the layout.
  EXPECT_EQ(
      setup("text \"x\" gap:2 height:40\n"),
      block("Text::new", "|| \"x\".to_string()", "LayoutStyle::new().height(40.0).gap(2.0)", kPlainStyle));
  // A signal colour wraps the style closure in a block that clones the signal first.
  EXPECT_EQ(setup("text \"x\" color:$accent\n"),
            block("Text::auto", "|| \"x\".to_string()", "LayoutStyle::new()",
                  "{ let accent = accent.clone(); move || TextStyle::new(14.0, accent.get()) }"));
  // With a theme, a theme.x size and an unknown colour name both read fields of use_theme.
  EXPECT_EQ(setup("text \"x\" size:theme.body color:ink\n", "", "AppTheme"),
            block("Text::auto", "|| \"x\".to_string()", "LayoutStyle::new()",
                  "move || TextStyle::new(use_theme::<AppTheme>().body, use_theme::<AppTheme>().ink)"));
  // A size that uses a signal reads it like the colour does.
  EXPECT_EQ(setup("text \"x\" size($font * 2.0)\n"),
            block("Text::auto", "|| \"x\".to_string()", "LayoutStyle::new()",
                  "{ let font = font.clone(); move || TextStyle::new(font.get() * 2.0, Color::BLACK) }"));
}

// The animated colour starts at the given value, and the style closure retargets it on each run
// before reading it. An opacity clause with no opacity value turns into a compile_error! placed
// first in the block, while the colour still animates.
TEST_F(Text, ColourTransition) {
  EXPECT_EQ(
      setup("text \"x\" color:#000 transition:color 200ms, opacity 1s\n"),
      "    let __text_0 = {\n"
      "        compile_error!(\"transition:opacity has no matching `opacity:` value on this element to "
      "animate\");\n"
      "        let __transition_0 = motion::Animated::new(Color::rgba(0.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, "
      "255.0 / 255.0), motion::tween(std::time::Duration::from_millis(200), motion::Easing::EaseOut));\n"
      "        Text::auto(\n"
      "            || \"x\".to_string(),\n"
      "            LayoutStyle::new(),\n"
      "            move || TextStyle::new(14.0, { __transition_0.retarget(Color::rgba(0.0 / 255.0, 0.0 / "
      "255.0, 0.0 / 255.0, 255.0 / 255.0)); __transition_0.get() }),\n"
      "        )?\n"
      "    };");
}

}  // namespace
}  // namespace kovix::codegen
