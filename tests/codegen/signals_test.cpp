/*
 * Tests the helpers that turn component text into Rust: rewriting `$name` signal reads, collecting
 * captured names and wrapping closures in clone blocks, turning handler text into update closures,
 * and walking parsed view nodes for texts, shared names and colour attributes. Most tests are
 * tables of cases run in a loop, with the input streamed into the failure message so a failing row
 * names itself. The view tests build their nodes through view_of, so they also depend on the
 * component parser accepting the text.
 */
#include "codegen/signals.hpp"

#include <gtest/gtest.h>

#include "component/parser.hpp"

namespace kovix::codegen {
namespace {

using Names = std::vector<std::string>;

// A `$` is a read only when an identifier start (letter or underscore) follows it. So a lone `$`,
// `$1` and `$ x` stay as written, and in `$$a` only the second dollar is rewritten. String
// literals are not skipped: the `$x` inside `"$x"` is rewritten too.
TEST(RewriteSignalReads, References) {
  const struct {
    std::string_view text;
    std::string_view reads;
    std::string_view plain;
  } cases[] = {
      {"$count + 1", "count.get() + 1", "count + 1"},
      {"$a.b", "a.get().b", "a.b"},
      {"$", "$", "$"},
      {"$1", "$1", "$1"},
      {"$ x", "$ x", "$ x"},
      {"$$a", "$a.get()", "$a"},
      {"format!(\"{}\", \"$x\")", "format!(\"{}\", \"x.get()\")", "format!(\"{}\", \"x\")"},
      {"f($_n2, $q)", "f(_n2.get(), q.get())", "f(_n2, q)"},
  };
  for (const auto& c : cases) {
    // The flag picks the form: true appends `.get()` to each read, false just drops the dollar.
    EXPECT_EQ(rewrite_signal_reads(c.text, true), c.reads) << c.text;
    EXPECT_EQ(rewrite_signal_reads(c.text, false), c.plain) << c.text;
  }
}

TEST(CapturedNames, SignalsThenScopeNames) {
  // Signals come first, in order of first appearance, and duplicates are dropped.
  EXPECT_EQ(captured_names({"$a + $b", "$a"}, {}), (Names{"a", "b"}));
  // A scope name counts only as a whole word: `item` appears in `item.len()`, but `i` does not.
  EXPECT_EQ(captured_names({"item.len()"}, {"item", "i"}), (Names{"item"}));
  // Signal `x` comes before scope name `i`, and `item` inside a string literal is not counted.
  EXPECT_EQ(captured_names({"i + $x", "\"item\""}, {"item", "i"}), (Names{"x", "i"}));
  // No `$` here is followed by an identifier, so nothing is captured.
  EXPECT_EQ(captured_names({"$1 $ x"}, {}), Names{});
}

TEST(CloneWrapping, SignalClonesAndCloneBlocks) {
  // The closure goes into a block that first shadows each signal with its clone.
  EXPECT_EQ(wrap_signal_clones({"$count + 1"}, "move || count.get() + 1"),
            "{ let count = count.clone(); move || count.get() + 1 }");
  // Clones follow first appearance across all texts: `a`, then `b`, even though `a` repeats.
  EXPECT_EQ(wrap_signal_clones({"$a", "$b + $a"}, "move || a.get() + b.get()"),
            "{ let a = a.clone(); let b = b.clone(); move || a.get() + b.get() }");
  // With no signal read the closure comes back unchanged, with no block.
  EXPECT_EQ(wrap_signal_clones({"plain"}, "move || x"), "move || x");

  // With no names the body is returned as given, and the indent is not applied.
  EXPECT_EQ(clone_block({}, "    body", "    "), "    body");
  // Braces take the given indent, each `let` line is indented four spaces further, and the body
  // keeps its own indentation.
  EXPECT_EQ(clone_block({"a", "b"}, "        body", "    "),
            "    {\n        let a = a.clone();\n        let b = b.clone();\n        body\n    }");
}

// A lone update statement becomes a brace-less `||` closure, and an explicit closure or a
// single-statement block also collapses to that form. Anything else is wrapped in `|| { ... }`. A
// lone `|` is returned as it is. The dollars stay, because read rewriting is a separate step.
TEST(HandlerClosureCode, Forms) {
  const struct {
    std::string_view value;
    std::string_view closure;
  } cases[] = {
      {"$count += 1", "|| $count.update(|__v| *__v += 1)"},
      {"|e| $x -= e.delta", "|e| $x.update(|__v| *__v -= e.delta)"},
      {"|| { $n *= 2; }", "|| $n.update(|__v| *__v *= 2)"},
      {"{ $n *= 2; }", "|| { { $n.update(|__v| *__v *= 2); } }"},
      {"save()", "|| { save() }"},
      {"$a += 1; $b += 1", "|| { $a.update(|__v| *__v += 1); $b.update(|__v| *__v += 1) }"},
      {"$x += ", "|| { $x += }"},
      {"$x == 1", "|| { $x == 1 }"},
      {"|| {}", "|| {}"},
      {"  $v %= 3  ", "|| $v.update(|__v| *__v %= 3)"},
      {"|", "|"},
  };
  // The input is trimmed first, as the padded `%=` row shows.
  for (const auto& c : cases) EXPECT_EQ(handler_closure_code(c.value), c.closure) << c.value;
}

// A signal is a handle, so `$x op= v` compiles only as an update, wherever it stands in the block.
TEST(HandlerClosureCode, EveryUpdateStatementOfABlock) {
  // Each row checks that an update is found at any statement start: after `{`, after `;`, or at
  // the start of the text. The value runs up to the next `;` or `}` at its own nesting depth, past
  // string literals and inner blocks. Text inside a call or a `let`, and text inside a comment, is
  // left alone.
  const struct {
    std::string_view name;
    std::string_view value;
    std::string_view closure;
  } cases[] = {
      {"after a call", "|| { $a.set(true); $n += 1; }", "|| { $a.set(true); $n.update(|__v| *__v += 1); }"},
      {"before a call, no bars", "$count -= 2; save()", "|| { $count.update(|__v| *__v -= 2); save() }"},
      {"closure parameters", "|e| { $x += e.dx; $y += e.dy; }",
       "|e| { $x.update(|__v| *__v += e.dx); $y.update(|__v| *__v += e.dy); }"},
      {"nested blocks", "|| { if ok { $n += 1; } else { $m *= f(a, b); } }",
       "|| { if ok { $n.update(|__v| *__v += 1); } else { $m.update(|__v| *__v *= f(a, b)); } }"},
      {"one statement in nested braces", "|| { { $n %= 3 } }", "|| { { $n.update(|__v| *__v %= 3) } }"},
      {"a ';' inside a string of the value", "|| { $len += \"a;b\".len(); save() }",
       "|| { $len.update(|__v| *__v += \"a;b\".len()); save() }"},
      {"a block inside the value", "|| { $n += { let k = 2; k }; done() }",
       "|| { $n.update(|__v| *__v += { let k = 2; k }); done() }"},
      {"an empty value stays", "|| { $x +=; $y /= 2 }", "|| { $x +=; $y.update(|__v| *__v /= 2) }"},
      {"not at a statement's start", "|| { f($b += 1); let c = $d == 1; }",
       "|| { f($b += 1); let c = $d == 1; }"},
      {"in a comment", "|| { save(); // $n += 1\n}", "|| { save(); // $n += 1\n}"},
  };
  // Rows are reported by name, because the inputs are long.
  for (const auto& c : cases) EXPECT_EQ(handler_closure_code(c.value), c.closure) << c.name;
}

// Every identifier word is returned, including type names such as `Point`. A lone `_` is dropped
// but `_a` is kept, words starting with a digit are skipped, and repeats are kept.
TEST(PatternIdentifiers, Words) {
  EXPECT_EQ(pattern_identifiers("(i, item)"), (Names{"i", "item"}));
  EXPECT_EQ(pattern_identifiers("Point { x, y: _ }"), (Names{"Point", "x", "y"}));
  EXPECT_EQ(pattern_identifiers("(_, value)"), (Names{"value"}));
  EXPECT_EQ(pattern_identifiers("x1 1x _a (a, a)"), (Names{"x1", "_a", "a", "a"}));
}

TEST(RustStringLiteral, Escapes) {
  EXPECT_EQ(rust_string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(rust_string_literal("a\tb\nc\rd"), "\"a\\tb\\nc\\rd\"");
  EXPECT_EQ(rust_string_literal("\x01\xc3\xa9"), "\"\x01\xc3\xa9\"");
  EXPECT_EQ(rust_string_literal("ends in \\"), "\"ends in \\\\\"");
  EXPECT_EQ(rust_debug_string("a\\\"\t\x01 \xc3\xa9\xe2\x80\xa8"),
            "\"a\\\\\\\"\\t\\u{1} \xc3\xa9\\u{2028}\"");
}

TEST(SetupLines, ErrorsThenLines) {
  // The output is appended to existing text, which is left untouched.
  std::string out = "x\n";
  // Errors are written before lines, each one as a `compile_error!` call with its message escaped
  // as a Rust string, and each line carries the indent and a trailing newline.
  write_setup_lines(out, "    ", {"bad \"a\""}, {"let a = 1;", "let b = 2;"});
  EXPECT_EQ(out, "x\n    compile_error!(\"bad \\\"a\\\"\");\n    let a = 1;\n    let b = 2;\n");
}

// Prepends the `[view]` header the parser needs. On a parse failure it records a test failure and
// returns empty nodes, so the caller's checks still run and fail visibly.
component::ViewNodes view_of(std::string_view view) {
  auto parsed = component::parse_component("[view]\n" + std::string(view));
  EXPECT_TRUE(parsed.ok()) << view;
  return parsed.ok() ? parsed.value().view : component::ViewNodes{};
}

// The expected list holds attribute values, text contents, conditions, both branches, the `for`
// iterable, its key, its attribute and its body `let`, and the match scrutinee and arm body. Loop
// variables, arm patterns such as `Some(v)` and comment lines give nothing.
TEST(SubtreeTexts, DepthFirstInNodeOrder) {
  component::ViewNodes nodes = view_of(
      "col fill:$a\n"
      "  text \"hi {$b}\"\n"
      "  if $c\n"
      "    text \"then\"\n"
      "  else\n"
      "    text \"else\"\n"
      "  for item in $items key item.id gap:$g\n"
      "    let y = item.y\n"
      "  match $m\n"
      "    Some(v)\n"
      "      // nothing\n"
      "      text \"v\"\n");
  std::vector<std::string> texts;
  subtree_texts(nodes, texts);
  EXPECT_EQ(texts, (Names{"$a", "hi {$b}", "$c", "then", "else", "$items", "item.id", "$g", "let y = item.y",
                          "$m", "v"}));
}

TEST(SharedNames, NamedByMoreThanOneText) {
  // Two mentions in one text are one closure's; a mention in a string literal or a comment is none.
  const component::ViewNodes nodes = view_of(
      "col gap:total\n"
      "  text \"{total} of {count}\" color:count\n"
      "  box pad:limit + limit\n"
      "  text \"{f(\\\"limit\\\")}\"\n"
      "  row on_press(label.set(1) // label)\n"
      "  for x in items.iter().enumerate()\n"
      "    text \"{x}\" size:items.len()\n");
  // The count is per text, not per mention. `limit + limit` is one text, the `"limit"` string and
  // the `// label` comment count for nothing, and `absent` is never named. The result keeps the
  // order of the candidate list.
  EXPECT_EQ(names_used_more_than_once(nodes, {"count", "limit", "label", "total", "items", "absent"}),
            (Names{"count", "total", "items"}));
}

// Only colour-bearing attributes (`fill`, `stroke`, `color`) are collected: `pad` is not. The
// search recurses into child elements but not into the `if` branch, so `red` is missing.
TEST(ColorValues, AttributesOfElementsRecursively) {
  component::ViewNodes nodes = view_of(
      "box fill:#fff pad:2 stroke:$s\n"
      "  text \"x\" color:primary\n"
      "  if on\n"
      "    text \"hidden\" color:red\n");
  const auto& element = std::get<component::ViewElement>(nodes[0].value);
  EXPECT_EQ(collect_color_values(element), (Names{"#fff", "$s", "primary"}));
  // The iterator is advanced past each match, so repeated calls walk this element's own colour
  // attributes in order and then return nullopt at the end.
  auto it = element.attributes.cbegin();
  EXPECT_EQ(next_color_attribute_value(it, element.attributes.cend()), "#fff");
  EXPECT_EQ(next_color_attribute_value(it, element.attributes.cend()), "$s");
  EXPECT_EQ(next_color_attribute_value(it, element.attributes.cend()), std::nullopt);
}

TEST(StyleTokens, NameValueWords) {
  // Tokens are split on runs of whitespace. A word with no colon (`bold`) is dropped. A word
  // splits at its first colon only, so `a:b:c` keeps `b:c`, and `:x` gives an empty name.
  std::vector<component::ViewAttribute> tokens = parse_style_tokens("fill:#fff  radius:4 bold a:b:c :x");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].name, "fill");
  EXPECT_EQ(tokens[0].value, "#fff");
  EXPECT_EQ(tokens[1].name, "radius");
  EXPECT_EQ(tokens[1].value, "4");
  EXPECT_EQ(tokens[2].name, "a");
  EXPECT_EQ(tokens[2].value, "b:c");
  EXPECT_EQ(tokens[3].name, "");
  EXPECT_EQ(tokens[3].value, "x");
}

TEST(SharedExpressions, ObjectFitRectStyleAndGradients) {
  // Builds a one-attribute list named `fit` with the given value.
  auto fit = [](std::string value) {
    component::ViewAttribute attribute;
    attribute.name = "fit";
    attribute.value = std::move(value);
    return std::vector<component::ViewAttribute>{attribute};
  };
  // The value is matched after trimming and without regard to case. An empty or missing `fit`
  // falls back to Contain.
  EXPECT_EQ(object_fit_code(fit("COVER")), "move || ObjectFit::Cover");
  EXPECT_EQ(object_fit_code(fit(" fill ")), "move || ObjectFit::Fill");
  EXPECT_EQ(object_fit_code(fit("")), "move || ObjectFit::Contain");
  EXPECT_EQ(object_fit_code({}), "move || ObjectFit::Contain");

  // With none of the optional parts set, the default style is written and the radius argument is
  // not used.
  EXPECT_EQ(rect_style_code(std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt, "4.0"),
            "RectStyle::default()");
  // With only the second argument set, a builder chain is written: the value becomes the fill and
  // the radius is appended.
  EXPECT_EQ(rect_style_code(std::nullopt, "c", std::nullopt, 1, std::nullopt, "4.0"),
            "RectStyle::default().with_fill(c).with_radius(4.0)");
  // When the first argument is present it is the fill paint, and the integer width is written as a
  // float in the stroke (2 becomes 2.0).
  EXPECT_EQ(rect_style_code("p", "c", "s", 2, std::nullopt, "r"),
            "RectStyle { fill: Some(p), stroke: Some(Stroke::new(s, 2.0)), shadow: None, radius: r }");
  // A shadow alone forces the struct form, and the second argument is then wrapped as a solid
  // paint.
  EXPECT_EQ(rect_style_code(std::nullopt, "c", std::nullopt, 1, "sh", "r"),
            "RectStyle { fill: Some(Paint::Solid(c)), stroke: None, shadow: sh, radius: r }");

  // The middle stop sits at the given position. A position of 1.0 gives two stops at 1.0, and with
  // no middle colour only the two ends are written.
  EXPECT_EQ(gradient_stops_code("a", "b", "m", 0.5f), "&[(0.0, a), (0.5, m), (1.0, b)]");
  EXPECT_EQ(gradient_stops_code("a", "b", "m", 1.0f), "&[(0.0, a), (1.0, m), (1.0, b)]");
  EXPECT_EQ(gradient_stops_code("a", "b", std::nullopt, 0.5f), "&[(0.0, a), (1.0, b)]");
}

}  // namespace
}  // namespace kovix::codegen
