// Engine diagnostics of a generated module placed on the component: exact ranges through spans
// and `[logic]` columns, whole lines (by their UTF-16 length) elsewhere, and the lines without a
// component line moved to a line of their section rather than dropped, but for the compiler's
// findings, which go there and are worded with the user's names.

#include "bridge/diagnostic_mapping.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "protocol/text.hpp"
#include "rust_engine/ide/questions.hpp"

namespace kovix::bridge {
namespace {

//   0 [logic]            2 (empty)          4 col
//   1 let a = 1;         3 [view]           5     text "é {a}"
const std::string kComponent = "[logic]\nlet a = 1;\n\n[view]\ncol\n    text \"\xC3\xA9 {a}\"\n";
const std::string kGenerated =
    "// header\n"                             // 0
    "pub fn card() {\n"                       // 1
    "    let a = 1;\n"                        // 2  from 1
    "    let __children = 0;\n"               // 3
    "    let __col = col();\n"                // 4  from 4
    "    let __text = format!(\"{}\", a);\n"  // 5  from 5; `a` copied from the text literal
    "}\n";                                    // 6
const codegen::LineMap kMap = {std::nullopt, std::nullopt, 1, std::nullopt, 4, 5, std::nullopt};

std::vector<codegen::SourceSpan> spans() {
  // These are the byte offsets of the `a` inside `{a}` and of the `a` in `a);`, linked by one span
  // of length 1.
  const auto source = static_cast<std::uint32_t>(kComponent.rfind("a}"));
  const auto generated = static_cast<std::uint32_t>(kGenerated.rfind("a);"));
  return {{source, 1, generated}};
}

// A diagnostic at the given engine range, with a placeholder message.
lsp::Diagnostic at(lsp::Range range) {
  lsp::Diagnostic d;
  d.range = range;
  d.message = "m";
  return d;
}

TEST(PlaceEngineDiagnostics, ExactWhereTheyMapWholeLinesElsewhereNoneDropped) {
  const struct {
    std::string_view what;
    lsp::Range engine;
    lsp::Range placed;
    codegen::LineMap map = kMap;
  } cases[] = {
      {"a [logic] name", {{2, 8}, {2, 9}}, {{1, 4}, {1, 5}}},
      {"a [logic] range ending on a later line", {{2, 8}, {3, 0}}, {{1, 4}, {1, 10}}},
      {"a [logic] point past its line", {{2, 40}, {2, 40}}, {{1, 10}, {1, 10}}},
      {"a view expression after non-ASCII text", {{5, 31}, {5, 32}}, {{5, 13}, {5, 14}}},
      {"a view expression's end", {{5, 32}, {5, 40}}, {{5, 14}, {5, 14}}},
      {"a view line outside any span", {{4, 4}, {4, 10}}, {{4, 0}, {4, 3}}},
      {"a made-up line before the view", {{3, 4}, {3, 9}}, {{3, 0}, {3, 6}}},
      {"a made-up line after the view", {{6, 0}, {6, 1}}, {{5, 0}, {5, 16}}},
      {"past the module", {{9, 0}, {9, 1}}, {{5, 0}, {5, 16}}},
      {"a made-up line in [logic]", {{1, 0}, {1, 3}}, {{0, 0}, {0, 7}}},
      {"no mapped line at all", {{2, 0}, {2, 1}}, {{0, 0}, {0, 7}}, codegen::LineMap(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<lsp::Diagnostic> placed =
        place_engine_diagnostics({at(c.engine)}, kGenerated, c.map, spans(), kComponent);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].range, c.placed);
    // A line past the component's end reads as empty, so its end character must then be 0.
    const std::string_view line = lsp::line_text(kComponent, placed[0].range.end.line).value_or("");
    // The placed end must not pass the end of its component line, as lsp::line_range measures the
    // whole line.
    EXPECT_LE(placed[0].range.end.character, lsp::line_range(0, line, 0, line.size()).end.character);
  }
}

// The compiler's findings go onto the user's lines in the user's words; those about the code the
// generator made up go.
TEST(PlaceEngineDiagnostics, CompilerFindingsOnTheUsersLinesInTheUsersWords) {
  // The first 10 bytes of kGenerated are its header line. This swaps in a signature taking
  // CardProps and Slots, while every other line keeps its number and its entry in kMap.
  const std::string generated =
      "pub fn card(props: CardProps, mut __slots: Slots) {\n" + kGenerated.substr(10);
  const struct {
    std::string_view what;
    std::string code;
    lsp::Range engine;
    std::string message;
    std::optional<lsp::Range> placed;  // none: dropped
    // Defaults to the engine's message, for cases that expect it shown unchanged.
    std::string shown = message;
  } cases[] = {
      {"an unknown value in [logic]",
       "E0425",
       {{2, 8}, {2, 9}},
       "cannot find value `a` in this scope",
       lsp::Range{{1, 4}, {1, 5}}},
      {"on a line the generator made up",
       "E0425",
       {{3, 8}, {3, 18}},
       "cannot find value `b` in this scope",
       std::nullopt},
      {"an unknown macro on a made-up line",
       "unresolved-macro-call",
       {{6, 0}, {6, 1}},
       "cannot find macro `m` in this scope",
       std::nullopt},
      {"the props struct as the user calls it",
       "E0609",
       {{2, 8}, {2, 9}},
       "no field `x` on type `CardProps`",
       lsp::Range{{1, 4}, {1, 5}},
       "no field `x` on type `Props`"},
      {"a closure's clone as the user's name",
       "E0599",
       {{2, 8}, {2, 9}},
       "no method named `lenn` found for reference `&a_rsx_mv` in the current scope",
       lsp::Range{{1, 4}, {1, 5}},
       "no method named `lenn` found for reference `&a` in the current scope"},
      {"a message naming the generator's own",
       "E0308",
       {{4, 4}, {4, 10}},
       "mismatched types\nexpected `Slots`, found `__Children`",
       std::nullopt},
      {"the theme as a value",
       "E0425",
       {{2, 8}, {2, 9}},
       "cannot find value `theme` in this scope",
       lsp::Range{{1, 4}, {1, 5}},
       "cannot find value `theme` in this scope\nthe theme's values are read with `use_theme::<Theme>()`, as "
       "in `use_theme::<Theme>().primary`"},
      {"a syntax error on a made-up line stays",
       "syntax-error",
       {{3, 4}, {3, 9}},
       "Syntax Error: expected `;`",
       lsp::Range{{3, 0}, {3, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lsp::Diagnostic d = at(c.engine);
    d.code = lsp::NumberOrString(c.code);
    d.message = c.message;
    const std::vector<lsp::Diagnostic> placed =
        place_engine_diagnostics({d}, generated, kMap, {}, kComponent);
    if (!c.placed) {
      // The message is streamed only when the expectation fails, which is when `placed` is not
      // empty, so front() has an element to read.
      EXPECT_TRUE(placed.empty()) << placed.front().message;
      continue;
    }
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].range, *c.placed);
    EXPECT_EQ(placed[0].message, c.shown);
  }
}

// A placed error reduced to its start and message; the defaulted == lets EXPECT_EQ compare whole
// lists.
struct Placed {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  std::string message;
  friend bool operator==(const Placed&, const Placed&) = default;
};

// googletest finds this through argument-dependent lookup, so a mismatch prints each entry as
// "line:character message".
void PrintTo(const Placed& p, std::ostream* out) { *out << p.line << ":" << p.character << " " << p.message; }

// The syntax errors our engine finds in the module generated for the component, placed on the
// component: the start of each and its message. Each range is a point or lies on its line.
std::vector<Placed> placed_syntax_errors(const std::string& component_text) {
  const component::ComponentFile file = component::parse_component(component_text).value();
  const codegen::InterfaceMap no_interfaces;
  auto out = codegen::transpile_component({file, "card", std::nullopt, std::nullopt, no_interfaces});
  // A transpile failure is recorded and yields an empty list, which fails any case expecting an
  // error.
  if (!out.ok()) {
    ADD_FAILURE() << out.error();
    return {};
  }
  const std::string& module = out.value().code;
  std::vector<lsp::Diagnostic> engine;
  // The engine reports byte offsets into the module; they are turned into module positions so that
  // the same placement as for engine diagnostics applies.
  for (const rust_engine::Diagnostic& found : rust_engine::syntax_diagnostics(module)) {
    lsp::Diagnostic d;
    d.range = {lsp::offset_to_position(module, found.range.start),
               lsp::offset_to_position(module, found.range.end)};
    d.code = lsp::NumberOrString(found.code);
    d.message = found.message;
    engine.push_back(std::move(d));
  }
  std::vector<Placed> placed;
  // Unlike the tests above, this passes the generator's own line map, its spans and the end of its
  // [logic].
  for (const lsp::Diagnostic& d :
       place_engine_diagnostics(std::move(engine), module, out.value().line_map, out.value().spans,
                                component_text, out.value().logic_end)) {
    // Placement must not leave a range spanning lines, whatever the engine reported.
    EXPECT_TRUE(d.range.start == d.range.end || d.range.start.line == d.range.end.line) << d.message;
    placed.push_back({d.range.start.line, d.range.start.character, d.message});
  }
  return placed;
}

// A [logic] that does not parse is reported on its own lines, once per fault, in words that name
// no code of the generator's; a view expression's error is reported where it stands in the view.
TEST(PlaceEngineDiagnostics, SyntaxErrorsOnTheLineAndColumnTheyWereTyped) {
  // Each expected start is a column in the user's line. In `    text "{count.}"`, column 17 is the
  // `}` after the dot, where a field name was due. In `    if $a > > $b`, column 12 is the second
  // `>`. In `let z = (1 + ;`, column 13 is the `;`.
  const struct {
    std::string_view what;
    std::string component;
    std::vector<Placed> placed;
  } cases[] = {
      {"a field name missing before a view that opens with a comment",
       "[logic]\nlet z = count.\n[view]\n// note\ncol\n",
       {{1, 14, "Syntax Error: expected a field name"}}},
      {"an unclosed parenthesis, found at the generator's code",
       "[logic]\nlet z = (1 + ;\n[view]\ncol\n    text \"a\"\n",
       {{1, 13, "Syntax Error: unclosed delimiter `(`"}}},
      {"an operand missing at the end",
       "[logic]\nlet count = signal(0);\nlet z = 1 +\n\n[view]\ncol\n",
       {{2, 11, "Syntax Error: expected an expression"}}},
      {"an operand missing before a comment",
       "[logic]\nlet a = 1;   // one\nlet b = a *   // two\n// three\n[view]\ncol\n",
       {{2, 11, "Syntax Error: expected an expression"}}},
      {"an operand missing above more statements",
       "[logic]\nlet b = 2 * // twice\nlet c = 1;\n[view]\ncol\n",
       {{1, 11, "Syntax Error: expected an expression"}}},
      {"an unterminated string",
       "[logic]\nlet s = \"abc;\n[view]\ncol\n    text \"a {s}\"\n",
       {{1, 13, "Syntax Error: unterminated double quote string"}}},
      {"a closure's body left open",
       "[logic]\nlet f = |x: i32| {\n    x + 1\n[view]\ncol on_press(|| f(1))\n",
       {{2, 9, "Syntax Error: unclosed delimiter `{`"}}},
      {"after a Props block",
       "[logic]\npub struct Props {\n    pub n: i32 = 0,\n}\nlet a = props.n +\n[view]\ncol\n",
       {{4, 17, "Syntax Error: expected an expression"}}},
      {"a name the generator renamed for a closure",
       "[logic]\nlet count = signal(0);\nlet b = move || count count;\n[view]\ncol\n",
       {{2, 22, "Syntax Error: unexpected `count`"}}},
      {"a stray token inside [logic]",
       "[logic]\nlet x = ;\nlet y = 2;\n[view]\ncol\n",
       {{1, 6, "Syntax Error: unexpected `=`"}}},
      {"a [logic] fault hides what follows from it in the view",
       "[logic]\nlet z = (1 +;\n[view]\ncol\n    text \"{z.}\"\n",
       {{1, 12, "Syntax Error: unclosed delimiter `(`"}}},
      {"a condition that reads a signal",
       "[logic]\nlet count = signal(0);\n[view]\ncol\n    if $count >\n        text \"a\"\n",
       {{4, 15, "Syntax Error: expected an expression"}}},
      {"between two signals",
       "[logic]\nlet a = signal(0);\nlet b = signal(1);\n[view]\ncol\n    if $a > > $b\n        text \"a\"\n",
       {{5, 12, "Syntax Error: unexpected `>`"}}},
      {"a text interpolation",
       "[logic]\nlet count = 1;\n[view]\ncol\n    text \"{count.}\"\n",
       {{4, 17, "Syntax Error: expected a field name"}}},
      {"a handler that names a signal",
       "[logic]\nlet n = signal(0);\n[view]\ncol on_press(|| $n.)\n",
       {{3, 19, "Syntax Error: expected a field name"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list is compared, so a fault reported twice fails the case, as does an extra error
    // from the view after a [logic] fault.
    EXPECT_EQ(placed_syntax_errors(c.component), c.placed);
  }
}

// left_open gives what the text leaves open at its end, or none. The cases put brackets inside
// strings and character literals, and quotes inside a raw string. They also include lifetimes that
// are no character literals, a `}` hidden by a line comment, a nested block comment closed only
// once, and a `]` that does not close a `(`.
TEST(LeftOpen, WhatTheTextLeavesOpenAtItsEnd) {
  const struct {
    std::string_view code;
    std::optional<std::string> open;
  } cases[] = {
      {"let a = (1 + [2]);", std::nullopt},
      {"let a = f(1, [2", "unclosed delimiter `[`"},
      {"let a = \"(\"; let b = '(';", std::nullopt},
      {"let a = \"x\\\" y", "unterminated double quote string"},
      {"let a = r#\"x\"y\"#; let b = (", "unclosed delimiter `(`"},
      {"let a = r#\"x\"", "unterminated raw string"},
      {"fn f<'a>(x: &'a str) { // }\n", "unclosed delimiter `{`"},
      {"let a = 1; /* a /* b */ c", "unterminated block comment"},
      {"let c = '\\u{e9}'; let d = '\xC3\xA9'; let e = [c, d];", std::nullopt},
      {"let a = (1]; ", "unclosed delimiter `(`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(left_open(c.code), c.open) << c.code;
  }
}

}  // namespace
}  // namespace kovix::bridge
