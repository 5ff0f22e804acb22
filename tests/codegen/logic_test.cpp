/*
 * Tests three functions. logic_code splits a component's logic text into hoisted `use` lines and
 * function statements, and each line keeps an optional source line. Under hot reload it rewrites
 * `signal(...)` bindings, and it clones captured signals into `_rsx_mv` copies for `move`
 * closures. logic_let_names lists the top-level `let` bindings, and rename_word swaps a whole word
 * only where it names the binding itself. The statements helper flattens logic_code's output to
 * strings, so each expected list reads as the emitted function body with its source line.
 */
#include "codegen/logic.hpp"

#include <gtest/gtest.h>

namespace kovix::codegen {
namespace {

using Names = std::vector<std::string>;

// The function-level lines as written, "@N" marking a mapped line and "-" an unmapped one.
std::vector<std::string> statements(std::string_view logic, bool hot_reload = false,
                                    LogicOrigin origin = {}) {
  // Each entry is "@N text" for a mapped line or "- text" for a line logic_code inserted itself.
  std::vector<std::string> out;
  // "counter" is the component name; under hot reload it becomes the key prefix, as in
  // "counter::count".
  for (const LogicLine& line : logic_code(logic, origin, "counter", hot_reload).statements) {
    // Every non-empty expected list ends in "- ", an unmapped empty line that logic_code appends
    // after the statements.
    out.push_back((line.line ? "@" + std::to_string(*line.line) : std::string("-")) + " " + line.text);
  }
  return out;
}

TEST(LogicCode, UseStatementsAreHoisted) {
  LogicCode code =
      logic_code("use std::{\n    fmt,\n    rc::Rc,\n};\n    use std::fmt;\nlet a = 1;\nuse broken",
                 {10, 0, 0}, "counter", false);
  // The four hoisted lines are the multi-line `use std::{ ... };` block. The indented `use
  // std::fmt;` and the unterminated `use broken` stay among the statements.
  ASSERT_EQ(code.uses.size(), 4u);
  // Only the first line of a hoisted use gets the allow(unused_imports) attribute; the following
  // lines keep their text unchanged.
  EXPECT_EQ(code.uses[0].text, "#[allow(unused_imports)] use std::{");
  EXPECT_EQ(code.uses[1].text, "    fmt,");
  EXPECT_EQ(code.uses[3].text, "};");
  // The line number of a hoisted use is computed the same way as a statement's: origin 10 plus
  // text index 3.
  EXPECT_EQ(code.uses[3].line, 13u);
  // An indented use and one that never reaches a ';' stay in the function.
  EXPECT_EQ(statements("use a::{\n  b,\n};\n    use std::fmt;\nlet a = 1;\nuse broken"),
            (Names{"@3         use std::fmt;", "@4     let a = 1;", "@5     use broken", "- "}));
  // A use statement ends at the next line ending in ';', whatever lies between.
  EXPECT_EQ(logic_code("use a\nlet b = 1;", {}, "counter", false).uses.size(), 2u);
  // Empty logic yields no statements at all, not even the trailing "- " line.
  EXPECT_TRUE(logic_code("", {}, "counter", false).statements.empty());
}

TEST(LogicCode, LinesAroundACutBlockKeepTheirComponentLines) {
  // Lines 2..4 of the full text were a Props block.
  EXPECT_EQ(statements("let a = 1;\n\nlet b = 2;", false, {7, 2, 3}),
            (Names{"@7     let a = 1;", "@8 ", "@12     let b = 2;", "- "}));
}

// Hot reload rewrites only a simple `let name = signal(init);` into kovix::hot_signal_auto! keyed
// "counter::name", keeping `mut`, the type and the initial expression. A tuple pattern and a memo
// are left as written.
TEST(LogicCode, HotReloadSignals) {
  EXPECT_EQ(statements("let count = signal(0);"), (Names{"@0     let count = signal(0);", "- "}));
  EXPECT_EQ(statements("let count = signal(0);", true),
            (Names{"@0     let count = kovix::hot_signal_auto!(\"counter::count\", 0);", "- "}));
  EXPECT_EQ(statements("  let mut items: Vec<i32> = signal(vec![]);", true),
            (Names{"@0       let mut items: Vec<i32> = kovix::hot_signal_auto!(\"counter::items\", vec![]);",
                   "- "}));
  EXPECT_EQ(statements("let (a, b) = signal(0);\nlet m = memo(|| 1);", true),
            (Names{"@0     let (a, b) = signal(0);", "@1     let m = memo(|| 1);", "- "}));
}

// A signal named as a whole word inside a `move ||` closure on a later line is read through
// `name_rsx_mv`. At statement level an unmapped clone line goes before the statement. Inside an
// open call, chain or struct literal, the closure itself is wrapped in a block holding the clone.
// A closure spanning several lines gets its clone lines before the statement that opens it.
TEST(LogicCode, CapturedSignalsAreCloned) {
  const struct {
    std::string_view name;
    std::string_view logic;
    Names lines;
  } cases[] = {
      {"a statement gets clone lines",
       "let count = signal(0);\nlet handler = move || count.set(0);",
       {"@0     let count = signal(0);", "-     let count_rsx_mv = count.clone();",
        "@1     let handler = move || count_rsx_mv.set(0);", "- "}},
      {"\"move\" is plain text at a statement start",
       "let count = signal(0);\nitems.remove(count.get());",
       {"@0     let count = signal(0);", "-     let count_rsx_mv = count.clone();",
        "@1     items.remove(count_rsx_mv.get());", "- "}},
      {"the declaring line is not captured",
       "let count = signal(move || 1, count);",
       {"@0     let count = signal(move || 1, count);", "- "}},
      {"inside an open call the closure is wrapped",
       "let count = signal(0);\nlet b = Button::new(\n    \"ok\",\n    move || count.set(1), \"x\"\n);",
       {"@0     let count = signal(0);", "@1     let b = Button::new(", "@2         \"ok\",",
        "@3         { let count_rsx_mv = count.clone(); move || count_rsx_mv.set(1) }, \"x\"", "@4     );",
        "- "}},
      {"a method chain continues its statement",
       "let count = signal(0);\nlet b = Button::new()\n    .on_click(move || count.set(1));",
       {"@0     let count = signal(0);", "@1     let b = Button::new()",
        "@2         .on_click({ let count_rsx_mv = count.clone(); move || count_rsx_mv.set(1) });", "- "}},
      {"a struct literal field is no statement",
       "let count = signal(0);\nlet s = S {\n    f: Box::new(move || count.get()),\n};",
       {"@0     let count = signal(0);", "@1     let s = S {",
        "@2         f: Box::new({ let count_rsx_mv = count.clone(); move || count_rsx_mv.get() }),",
        "@3     };", "- "}},
      {"a block opened by a statement holds statements",
       "let count = signal(0);\nif ready {\n    let h = move || count.get();\n}",
       {"@0     let count = signal(0);", "@1     if ready {", "-     let count_rsx_mv = count.clone();",
        "@2         let h = move || count_rsx_mv.get();", "@3     }", "- "}},
      {"the closure ends before a trailing comment",
       "let count = signal(0);\nrun(\n  move || count.get() // read it\n);",
       {"@0     let count = signal(0);", "@1     run(",
        "@2       { let count_rsx_mv = count.clone(); move || count_rsx_mv.get() } // read it", "@3     );",
        "- "}},
      {"only signals named as whole words, outside literals",
       "let a = signal(0);\nlet ab = signal(1);\nf(\n  move || ab.get() + \"a\".len()\n);",
       {"@0     let a = signal(0);", "@1     let ab = signal(1);", "@2     f(",
        "@3       { let ab_rsx_mv = ab.clone(); move || ab_rsx_mv.get() + \"a\".len() }", "@4     );", "- "}},
      {"brackets in strings do not count",
       "let n = signal(0);\nlet s = \"(\";\nlet h = move || n.get();",
       {"@0     let n = signal(0);", "@1     let s = \"(\";", "-     let n_rsx_mv = n.clone();",
        "@2     let h = move || n_rsx_mv.get();", "- "}},
      {"a capture inside a closure that spans lines is cloned before its statement",
       "let count = signal(0);\nlet handler = move || {\n    count.set(0);\n};\nlet later = count.get();",
       {"@0     let count = signal(0);", "-     let count_rsx_mv = count.clone();",
        "@1     let handler = move || {", "@2         count_rsx_mv.set(0);", "@3     };",
        "@4     let later = count.get();", "- "}},
      {"the same for a closure passed to a call",
       "let a = signal(0);\nlet b = signal(0);\nlet m = memo(move || {\n    a.get()\n        + b.get()\n});",
       {"@0     let a = signal(0);", "@1     let b = signal(0);", "-     let a_rsx_mv = a.clone();",
        "-     let b_rsx_mv = b.clone();", "@2     let m = memo(move || {", "@3         a_rsx_mv.get()",
        "@4             + b_rsx_mv.get()", "@5     });", "- "}},
      {"and for one opened on a continuation line",
       "let n = signal(0);\nlet b = Button::new()\n    .on_click(move || {\n        n.set(1);\n    });",
       {"@0     let n = signal(0);", "-     let n_rsx_mv = n.clone();", "@1     let b = Button::new()",
        "@2         .on_click(move || {", "@3             n_rsx_mv.set(1);", "@4         });", "- "}},
      {"a path through the name is no capture",
       "let count = signal(0);\nlet h = move || count::MAX;",
       {"@0     let count = signal(0);", "@1     let h = move || count::MAX;", "- "}},
  };
  // Streaming c.name names the failing case, because the table has no other label.
  for (const auto& c : cases) EXPECT_EQ(statements(c.logic), c.lines) << c.name;
}

// Only top-level `let` bindings count: the one inside the `if` block is left out, and `a`, bound
// twice, is listed once.
TEST(LogicLetNames, TopLevelPatterns) {
  EXPECT_EQ(logic_let_names("let (a, b) = pair;"), (Names{"a", "b"}));
  EXPECT_EQ(logic_let_names("let mut total: f32 = 0.0;"), (Names{"total"}));
  EXPECT_EQ(logic_let_names("let Some(x) = opt else { return };"), (Names{"x"}));
  EXPECT_EQ(logic_let_names("let (n, s): (i32, String) = f();"), (Names{"n", "s", "i32"}));
  EXPECT_EQ(logic_let_names("  let a = 1;\n  if x {\n      let inner = 2;\n  }\n  let a = 3;\n  let ref r;"),
            (Names{"a", "r"}));
  // A pattern name containing non-ASCII bytes is left out, and only `b` is returned.
  EXPECT_EQ(logic_let_names("let (gr\xc3\xb6\xc3\x9f"
                            "e, b) = p;"),
            (Names{"b"}));
}

// A word followed by ':' is kept as a field name after '{' or ',', but renamed at the start of the
// text, where it reads as a binding with a type. Path segments (`count::`, `a::count`), fields
// after '.', strings, char literals and comments are untouched, while a range end like `0..count`
// is renamed.
TEST(RenameWord, WholeWordsOutsideLiteralsAndLabels) {
  const struct {
    std::string_view text;
    std::string_view renamed;
  } cases[] = {
      {"Foo { count: count }", "Foo { count: x }"},
      {"let x = count + counter;", "let x = x + counter;"},
      // A path segment or a field of that name is another thing.
      {"count::MAX", "count::MAX"},
      {"a::count + self.count + 0..count", "a::count + self.count + 0..x"},
      {"\"count\" count", "\"count\" x"},
      {"count // count", "x // count"},
      {"f(a, count : 1)", "f(a, count : 1)"},
      {"{count:", "{count:"},
      {"count: i32", "x: i32"},
      {"'c' count", "'c' x"},
  };
  // Each case renames "count" to "x"; streaming c.text shows which input failed.
  for (const auto& c : cases) EXPECT_EQ(rename_word(c.text, "count", "x"), c.renamed) << c.text;
}

}  // namespace
}  // namespace kovix::codegen
