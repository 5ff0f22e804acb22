#include "codegen/transpile.hpp"

#include <gtest/gtest.h>

#include <map>

#include "codegen/asset_source.hpp"
#include "codegen/text_scan.hpp"
#include "component/parser.hpp"
#include "image_fixtures.hpp"
#include "support/temp_tree.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {
namespace {

Result<TranspileOutput, std::string> transpile(std::string_view text, std::string name,
                                               std::optional<std::string> theme = std::nullopt) {
  const InterfaceMap no_interfaces;
  const component::ComponentFile file = component::parse_component(text).value();
  return transpile_component(
      TranspileInput{file, std::move(name), std::move(theme), std::nullopt, no_interfaces});
}

// The [logic] statements end where the view's code begins, right after the function's head when
// there are none.
TEST(Transpile, LogicEndsWhereTheViewsCodeBegins) {
  const struct {
    std::string_view text;
    std::string_view before;  // what the module holds just before the end
    std::string_view after;   // and from it on
  } cases[] = {
      {"[logic]\nlet a = 1;\n// last\n[view]\ncol\n", "    let a = 1;\n    // last\n\n",
       "    let __col_0 = {"},
      {"[logic]\nuse std::fmt;\n[view]\ncol\n", "LayoutError> {\n\n", "    let __col_0 = {"},
      {"[view]\ncol\n", "LayoutError> {\n", "    let __col_0 = {"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto out = transpile(c.text, "card");
    ASSERT_TRUE(out.ok());
    const std::string& code = out.value().code;
    ASSERT_LE(out.value().logic_end, code.size());
    EXPECT_TRUE(code.substr(0, out.value().logic_end).ends_with(c.before)) << code;
    EXPECT_TRUE(code.substr(out.value().logic_end).starts_with(c.after)) << code;
  }
}

// The component texts the spans cover, each checked to be what the module holds at its copy.
std::vector<std::string> covered_texts(const std::string& text, const TranspileOutput& out) {
  std::vector<std::string> covered;
  for (const SourceSpan& span : out.spans) {
    const std::string source = text.substr(span.source_offset, span.length);
    EXPECT_EQ(out.code.substr(span.generated_offset, span.length), source);
    covered.push_back(source);
  }
  return covered;
}

// Transpiles `[view]` holding `view` and expects the spans to cover exactly `expected` (in any
// order); returns the output for further checks.
auto expect_view_spans(std::string_view view, std::vector<std::string> expected, std::string& text) {
  text = "[view]\n" + std::string(view) + "\n";
  auto out = transpile(text, "card");
  if (!out.ok()) {
    ADD_FAILURE() << "transpile failed";
    return out;
  }
  std::vector<std::string> covered = covered_texts(text, out.value());
  std::sort(covered.begin(), covered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(covered, expected) << out.value().code;
  return out;
}

// Props need not be Clone (a text prop is a boxed closure): closures that share them clone a handle.
TEST(Transpile, PropsThatClosuresShareAreOneRc) {
  constexpr std::string_view kProps =
      "[logic]\npub struct Props {\n    pub title: Box<dyn Fn() -> String>,\n}\n\n[view]\n";
  constexpr std::string_view kShare = "    let props = ::std::rc::Rc::new(props);\n";
  const struct {
    std::string_view name;
    std::string_view view;
    bool shared;
  } cases[] = {
      {"two closures", "col\n    text \"{(props.title)()}\"\n    text \"{(props.title)()}!\"\n", true},
      {"a closure built again", "for i in $rows key i\n    text \"{(props.title)()} {i}\"\n", true},
      {"a handler and a text",
       "button label:\"x\" on_press(|| println!(\"{}\", (props.title)()))\ntext \"{(props.title)()}\"\n",
       true},
      {"one closure", "text \"{(props.title)()}\"\n", false},
      {"no closure", "text \"plain\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = transpile(std::string(kProps) + std::string(c.view), "title_block");
    ASSERT_TRUE(out.ok()) << out.error();
    const std::string& code = out.value().code;
    const std::size_t share = code.find(kShare);
    EXPECT_EQ(share != std::string::npos, c.shared) << code;
    if (!c.shared) continue;
    // Once, before the first closure takes its handle.
    EXPECT_EQ(code.find(kShare, share + 1), std::string::npos) << code;
    EXPECT_LT(share, code.find("let props = props.clone();")) << code;
  }
}

TEST(Transpile, NamesWithoutIdentifierCharactersFail) {
  for (std::string name : {"", "--", " . "}) {
    auto out = transpile("[view]\n", name);
    ASSERT_FALSE(out.ok()) << name;
    EXPECT_EQ(out.error(), kEmptyNameError);
  }
  EXPECT_TRUE(transpile("[view]\n", "3d").ok());
}

TEST(Transpile, PropsBlockOnlyWhenClosed) {
  auto unclosed = transpile("[logic]\npub struct Props {\n    a: i32,\n[view]\n", "card");
  ASSERT_TRUE(unclosed.ok());
  EXPECT_FALSE(unclosed.value().has_props);
  EXPECT_NE(unclosed.value().code.find("pub fn card() ->"), std::string::npos);
  EXPECT_NE(unclosed.value().code.find("    pub struct Props {\n"), std::string::npos);

  auto unit = transpile("[logic]\nstruct Props;\n[view]\n", "card");
  EXPECT_FALSE(unit.value().has_props);
  auto closed = transpile("[logic]\nstruct Props {}\n[view]\n", "card");
  EXPECT_TRUE(closed.value().has_props);
  EXPECT_NE(closed.value().code.find("struct CardProps {}\n"), std::string::npos);
}

// Code after the struct's closing brace on its line is no part of the struct: it stays in the
// component function, at its columns and on its component line, and the lines after it keep theirs.
TEST(Transpile, CodeAfterThePropsStructOnItsLastLineStaysInTheFunction) {
  auto out = transpile(
      "[logic]\npub struct Props {\n    pub title: String,\n}struct Other {\n    a: i32,\n}\nlet x = "
      "1;\n[view]\n",
      "card");
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out.value().has_props);
  const std::string& code = out.value().code;
  EXPECT_NE(code.find("pub struct CardProps {\n    pub title: String,\n}\n"), std::string::npos) << code;
  const std::vector<std::string_view> lines = split_code_lines(code);
  std::map<std::string, std::optional<std::uint32_t>> mapped;
  for (std::size_t i = 0; i < lines.size(); ++i)
    mapped[std::string(trim(lines[i]))] = out.value().line_map[i];
  EXPECT_EQ(mapped["struct Other {"], 3u) << code;
  EXPECT_EQ(mapped["a: i32,"], 4u);
  EXPECT_EQ(mapped["let x = 1;"], 6u);
  EXPECT_EQ(code.find("struct CardProps {\n    a: i32"), std::string::npos);
  EXPECT_NE(code.find("     struct Other {\n"), std::string::npos) << code;
}

// A field without a default takes Default::default() only where its type has one: text and colour
// props and handlers are boxed closures, which default to closures giving the empty text, the
// default colour, or doing nothing.
TEST(Transpile, ImplDefaultGivesEveryFieldAValueOfItsType) {
  const struct {
    std::string_view field;
    std::string_view default_line;
  } cases[] = {
      {"label: Box<dyn Fn() -> String>", "            label: Box::new(|| String::new()),\n"},
      {"tint: std::rc::Rc<dyn Fn() -> kovix::Color>",
       "            tint: std::rc::Rc::new(|| Color::BLACK),\n"},
      {"on_press: Box<dyn Fn()>", "            on_press: Box::new(|| {}),\n"},
      {"on_pick: Box<dyn FnMut(usize, &str) -> ()>", "            on_pick: Box::new(|_, _| {}),\n"},
      {"hint: Option<Box<dyn Fn() -> String>>", "            hint: Default::default(),\n"},
      {"pick: Box<dyn Fn(u32) -> bool>", "            pick: Default::default(),\n"},
      {"title: String", "            title: Default::default(),\n"},
      {"count: i32", "            count: Default::default(),\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    auto out = transpile(
        "[logic]\npub struct Props {\n    step: i32 = 1,\n    " + std::string(c.field) + ",\n}\n[view]\n",
        "card");
    ASSERT_TRUE(out.ok());
    EXPECT_NE(out.value().code.find("            step: 1,\n" + std::string(c.default_line)),
              std::string::npos)
        << out.value().code;
  }
}

// With a theme, the component's own colour constants are still declared, and a colour that names
// one is that constant; only names the component does not define are theme fields.
TEST(Transpile, OwnColourConstantsStayWithATheme) {
  const std::string text =
      "[style]\naccent: #ff0000\ngap: 4\n[view]\ntext \"a\" color:accent\ntext \"b\" color:primary\n";
  auto out = transpile(text, "card", "AppTheme");
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  EXPECT_NE(
      code.find("const COLOR_ACCENT: Color = Color::rgba(255.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, 255.0 / "
                "255.0);\nconst SIZE_GAP: f32 = 4.0;\n"),
      std::string::npos)
      << code;
  EXPECT_NE(code.find("TextStyle::new(14.0, COLOR_ACCENT)"), std::string::npos) << code;
  EXPECT_NE(code.find("use_theme::<AppTheme>().primary"), std::string::npos) << code;
  EXPECT_EQ(code.find("use_theme::<AppTheme>().accent"), std::string::npos) << code;
}

// A number style constant named in a value is the constant the module declares, in style
// functions and element attributes alike; a local of the same name stays the local.
TEST(Transpile, NumberConstantsByName) {
  const std::string text =
      "[logic]\nlet wide = 3.0;\n[style]\ncorner: 8\nwide: 200\n@card\n    pad: corner\n[view]\n"
      "col @card gap:corner width:wide\n    img src:\"a.png\" radius:corner\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  EXPECT_NE(code.find("const SIZE_CORNER: f32 = 8.0;\n"), std::string::npos) << code;
  EXPECT_NE(code.find("        .padding_all(SIZE_CORNER)\n"), std::string::npos) << code;
  EXPECT_NE(code.find("style_card().flex_column().gap(SIZE_CORNER).width(wide)"), std::string::npos) << code;
  EXPECT_NE(code.find(".with_radius(SIZE_CORNER)"), std::string::npos) << code;
  EXPECT_EQ(code.find("(corner)"), std::string::npos) << code;
}

TEST(Transpile, PreviewNamesAndSpansInModuleOrder) {
  const std::string text = "[view]\nlet a = 1\n[preview \"Q\\\"\"]\nlet b = 2\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().preview_names, (std::vector<std::string>{"Q\""}));
  ASSERT_EQ(out.value().spans.size(), 2u);
  const SourceSpan& first = out.value().spans[0];
  const SourceSpan& second = out.value().spans[1];
  EXPECT_EQ(text.substr(first.source_offset, first.length), "let a = 1");
  EXPECT_EQ(text.substr(second.source_offset, second.length), "let b = 2");
  EXPECT_LT(first.generated_offset, second.generated_offset);
  EXPECT_EQ(out.value().code.substr(second.generated_offset, second.length), "let b = 2");
}

// Every span covers in the module exactly the bytes it covers in the component, whatever escapes
// and non-ASCII text precede its expression; an expression with an escape of its own is no copy
// of the component's bytes and gets no span.
TEST(Transpile, InterpolationSpansAfterEscapesAndNonAsciiText) {
  const struct {
    std::string_view view;
    std::vector<std::string> spans;
  } cases[] = {
      {R"(text "say \"hi\" {name}")", {"name"}},
      {R"(text "\\\\ {a} \n\t\r\0 {b}")", {"a", "b"}},
      {R"(text "\q {a}")", {"a"}},
      {"text \"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 {price} {a + b}\"", {"price", "a + b"}},
      {R"(text "\"{ count }\" {s == \"x\"} {last}")", {"count", "last"}},
      {R"(text t"say \"hi\" {name}")", {}},
      {R"(text r"say \"{name}")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    const std::string text = "[view]\ncol\n    " + std::string(c.view) + "\n";
    auto out = transpile(text, "card");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(covered_texts(text, out.value()), c.spans);
  }
}

// A signal named with "$" in an attribute, a handler, a condition, an iterable, a key or a gap is
// rewritten (`count.get()`, `count.update(..)`), and the name after the "$" has a span to its
// copy in the module; so does each piece of the text around it that the module holds as written
// (not the closure or `.update(..)` the generator writes around it), and a loop's pattern (in
// its key closure too), iterable and key. The scan is textual: a "$" inside a string literal of a
// handler counts too. A quoted value has no span.
TEST(Transpile, SignalNamesInViewTextsHaveSpans) {
  const struct {
    std::string_view view;
    std::vector<std::string> spans;  // in any order
  } cases[] = {
      {"col on_press($count += 1)", {"count"}},
      {"col on_press(|e| $x -= e.delta + $y)", {"|e| ", "x", " -= e.delta + ", "y"}},
      {"col on_press(move || $a.set($b.get()))", {"|| ", "a", ".set(", "b", ".get())"}},
      {"if $count > 10\n    text \"big\"", {"count", " > 10"}},
      {"if $a && !$b\n    text \"x\"\nelse\n    text \"y\"", {"a", " && !", "b"}},
      {"box fill:$accent", {"accent"}},
      {"box fill:$accent.darker()", {"accent", ".darker()"}},
      {"col opacity:$fade", {"fade"}},
      {"for x in $items\n    text \"{x}\"", {"items", "x", "x"}},
      {"for (i, t) in $todos key t.id gap:$space\n    text \"a\"",
       {"todos", "(i, t)", "(i, t)", "t.id", "space"}},
      {"for x in items.iter()\n    text \"a\"", {"x", "items.iter()"}},
      {"match $mode\n    Mode::A\n        text \"a\"\n    _\n        text \"b\"", {"mode", "Mode::A", "_"}},
      {"input value:$name", {"name"}},
      // An animated value is written twice, its span once per read (scale_x and scale_y).
      {"col rotate:$angle transition: rotate 1s linear", {"angle"}},
      {"box scale:$s transition: scale 200ms", {"s", "s"}},
      {"col on_press(\"$q += 1\")", {"\"", "q", " += 1\""}},
      {"input value:\"$name\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    std::string text;
    auto out = expect_view_spans(c.view, c.spans, text);
    ASSERT_TRUE(out.ok());
    // A signal's span starts right after its "$".
    for (const SourceSpan& span : out.value().spans) {
      const std::string name = text.substr(span.source_offset, span.length);
      if (text.find("$" + name) != std::string::npos) EXPECT_EQ(text[span.source_offset - 1], '$') << name;
    }
  }
}

// A number value written as a Rust expression (a layout property, a text size, a radius) and an
// input's submit closure are copied as the user wrote them, and have a span to each copy; a value
// the generator turns into other code (a number, a percentage, a colour, a style constant) has
// none, and a signal's name has one, as everywhere.
TEST(Transpile, NumberValuesAndSubmitClosuresHaveSpans) {
  const struct {
    std::string_view view;
    std::vector<std::string> spans;  // in any order
  } cases[] = {
      {"row pad_start:indent", {"indent"}},
      {"col width:panel.width()", {"panel.width()"}},
      {"col gap:8 height:50% pad:#fff", {}},
      {"col pad:$space", {"space"}},
      {"text \"a\" max_width:limit", {"limit"}},
      {"input on_submit(|v| add(v))", {"|v| add(v)"}},
      {"input on_submit(move |t| save(t)) width:field_w", {"move |t| save(t)", "field_w"}},
      {"input on_submit($sent += 1)", {"sent"}},
      {"text \"a\" size:font_px", {"font_px"}},
      {"input size:font_px", {"font_px", "font_px"}},
      {"box fill:#fff radius:corner_r", {"corner_r"}},
      {"img src:\"a.png\" radius:r", {"r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    std::string text;
    expect_view_spans(c.view, c.spans, text);
  }
  // A [style] constant named by a layout value is the constant the module declares.
  const std::string text = "[style]\ncorner: 8\n[view]\ncol pad:corner\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(covered_texts(text, out.value()), std::vector<std::string>{}) << out.value().code;
}

// Text of the user's that looks like a marker stays in the module as written and makes no span;
// the markers the generator wrote are still read.
TEST(Transpile, MarkerLookalikesInUserTextStayAsWritten) {
  const std::string text =
      "[view]\n"
      "col on_press(|| log(\"/*@RSX@EXPR:0:3@*/\"))\n"
      "    text \"/*@RSX@EXPR:0:3@*/ {name} @RSX0@\"\n"
      "    text \"//@RSX@POP\"\n"
      "    button on_press(|| /*@RSX@BAKED:0@*/ go())\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  for (std::string_view kept : {"log(\"/*@RSX@EXPR:0:3@*/\")", "\"/*@RSX@EXPR:0:3@*/ {} @RSX0@\"",
                                "\"//@RSX@POP\"", "/*@RSX@BAKED:0@*/ go()"}) {
    EXPECT_NE(code.find(kept), std::string::npos) << kept << "\n" << code;
  }
  EXPECT_EQ(covered_texts(text, out.value()), (std::vector<std::string>{"name", "|| /*@RSX@BAKED:0@*/ go()",
                                                                        "|| log(\"/*@RSX@EXPR:0:3@*/\")"}));
  EXPECT_EQ(code.find("RSX1"), std::string::npos);
}

// Brackets, quotes, semicolons and words inside Rust literals and comments are not code: they
// neither close a handler's parentheses nor end an update's value, nor keep a [logic] statement
// open (so a closure over a signal gets its clone as a statement of its own), nor name a signal.
TEST(Transpile, LiteralsAndCommentsAreNotCode) {
  constexpr std::string_view kSignal = "[logic]\nlet count = signal(0);\n";
  const struct {
    std::string logic;  // after the signal's line
    std::string view;
    std::string_view expected;  // what the module holds
  } cases[] = {
      {"", "col on_press(move || { let p = ')'; $count += 1; })",
       "move || { let p = ')'; count.update(|__v| *__v += 1); }"},
      {"", "col on_press(|| log('\"'))", "|| log('\"')"},
      {"", "col on_press(|| { go(); /* ) */ })", "|| { go(); /* ) */ }"},
      {"", "col on_press(|| { let c = 'é'; let p = '('; go(c, p) })",
       "|| { let c = 'é'; let p = '('; go(c, p) }"},
      {"", "col on_press(move || { $count += 1 /* ; */ + 1; })",
       "count.update(|__v| *__v += 1 /* ; */ + 1);"},
      {"", "col on_press(move || { $count += r#\"a\";b\"#.len() as i32; })",
       "count.update(|__v| *__v += r#\"a\";b\"#.len() as i32);"},
      {"", "col width:pick(')')", "pick(')')"},
      {"let raw = r#\"a\"(\"#;\nlet f = move || count.get();\n", "col",
       "    let count_rsx_mv = count.clone();\n    let f = move || count_rsx_mv.get();\n"},
      {"let x = 1; /* ( */\nlet f = move || count.get();\n", "col",
       "    let count_rsx_mv = count.clone();\n    let f = move || count_rsx_mv.get();\n"},
      {"/* a comment ( over\n   two lines */\nlet f = move || count.get();\n", "col",
       "    let count_rsx_mv = count.clone();\n    let f = move || count_rsx_mv.get();\n"},
      {"let f = move || r#\"a\"count\"#;\n", "col",
       "    let count = signal(0);\n    let f = move || r#\"a\"count\"#;\n"},
      {"/* let f = move || count.get();\n   ( */\nlet n = 1;\n", "col",
       "    let count = signal(0);\n    /* let f = move || count.get();\n       ( */\n    let n = 1;\n"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(kSignal) + c.logic + "[view]\n" + c.view + "\n";
    SCOPED_TRACE(text);
    auto out = transpile(text, "card");
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_NE(out.value().code.find(c.expected), std::string::npos) << out.value().code;
  }
}

// The baked assets of a module share one bound: the component function's fill it first, its
// previews get what is left. Here the bound holds one red pixel's text but not two.
TEST(Transpile, BakedAssetsOfAModuleStayWithinItsBound) {
  testing::TempTree tree;
  const testing::Bytes png = testing::rgba_png(1, 1, {0xff, 0x00, 0x00, 0xff});
  tree.write("assets/a.png", std::string(png.begin(), png.end()));
  const std::string pixel = "ImageData::new(b\"\\xff\\x00\\x00\\xff\".to_vec(), 1, 1)";
  const InterfaceMap no_interfaces;
  const component::ComponentFile file =
      component::parse_component("[view]\nimg src:\"a.png\"\n[preview \"P\"]\nimg src:\"a.png\"\n").value();
  auto out = transpile_component(
      TranspileInput{file, "card", std::nullopt, tree / "assets", no_interfaces, pixel.size() + 10});
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  EXPECT_NE(code.find("static BAKED_IMG_0: std::sync::LazyLock<std::sync::Arc<ImageData>> = "
                      "std::sync::LazyLock::new(|| std::sync::Arc::new(" +
                      pixel + "));"),
            std::string::npos)
      << code;
  const std::string preview = code.substr(code.find("pub fn card_preview_0"));
  EXPECT_NE(
      preview.find("move || compile_error!(\"rsx: failed to bake image asset `a.png`: its baked text is " +
                   std::to_string(pixel.size()) + " bytes; a generated module holds at most " +
                   std::to_string(pixel.size() + 10) + " bytes of baked assets, " +
                   std::to_string(pixel.size()) + " of them taken\")"),
      std::string::npos)
      << preview;
}

}  // namespace
}  // namespace kovix::codegen
