// Diagnostics: syntax errors at their ranges, and only the semantic findings that cannot be false.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "rust_engine/ide/questions.hpp"
#include "rust_engine/syntax/syntax.hpp"

namespace kovix::testing {
namespace {

// One table row: `name` labels failures, `fixture` is the first file's text with «...» marks, and
// `codes` lists the expected findings. Mark i gives the expected range of finding i, so a row
// needs at least as many marks as codes. An empty mark «» asks for an empty range at the place
// where code is missing.
struct Case {
  const char* name;
  const char* fixture;
  std::vector<std::string> codes;  // one per «...» mark, in order
};

// A row with no codes requires silence. Many rows sit beside a near case that must still report:
// `<=` after `as *const _` parses, while `<` is reported at the empty mark just after `e`. The row
// with the same vec! call twice has two marks and two codes, so each finding must land at its own
// place rather than both at the first.
const Case kCases[] = {
    {"clean code", "struct S { a: i32 }\nimpl S { fn get(&self) -> i32 { self.a } }\n", {}},
    {"missing semicolon", "fn f() { let x = 1«» let y = 2; }", {"syntax-error"}},
    {"stray token", "fn f() { «)» }", {"syntax-error"}},
    {"unknown names are not errors", "fn f() { undefined_thing(); let v: Vec<Unknown> = vec![]; }", {}},
    {"macro bodies are not checked",
     "macro_rules! m { ($($t:tt)*) => {} } fn f() { m!(this is not rust ;;; ); }",
     {}},
    {"missing module file", "mod «absent»;\nfn f() {}", {"unresolved-module"}},
    {"module behind a cfg is not reported", "#[cfg(feature = \"x\")]\nmod absent;", {}},
    {"module inside a cfg module is not reported", "#[cfg(test)]\nmod tests { mod absent; }", {}},
    {"tokens the grammar lacks inside macros",
     "macro_rules! p { (~) => {}; ($($t:tt)~*) => {} } fn f() { p!(~); }",
     {}},
    {"try! of 2015 code", "fn f() -> Result<(), ()> { let v = try!(g()); Ok(v) }", {}},
    {"raw borrow", "fn f(x: u8) { let p = &raw const x; }", {}},
    {"a value named raw borrowed", "fn f(raw: &[u8]) { let a = &raw[1..]; assert_eq!(a, &raw[4..5]); }", {}},
    {"negative impl", "struct S; impl !Send for S {}", {}},
    {"<= after a cast's type", "fn f(p: *const u8, e: *const u8) -> bool { p as *const _ <= e }", {}},
    {"<= after a cast's type in assert!",
     "fn f(p: *const u8, e: *const u8) { debug_assert!(p as *const _ <= e, \"past the end\"); }",
     {}},
    {"< after a cast's type is still an error",
     "fn f(p: *const u8, e: *const u8) -> bool { p as *const _ < e«» }",
     {"syntax-error"}},
    {"where clause on a unit struct", "struct Check\nwhere\n    u8: Copy;", {}},
    {"attributes on pattern fields",
     "struct L { inner: u8 } enum T { Lit(L) }\n"
     "fn f(t: T) { match t { T::Lit(L {\n #[cfg(a)]\n inner: x,\n .. }) => {} } }",
     {}},
    {"a real error beside a macro is still found", "fn f() { m!(~); let x «=» ; }", {"syntax-error"}},
    {"non-ASCII text before an error", "fn f() { let s = \"größe €😀\"; «)» }", {"syntax-error"}},
    {"missing code where it is missing, not at the next line",
     "fn f() { let a = 1 +«»\n\n    let b = 1; }",
     {"syntax-error"}},
    {"missing field name after a dot at a line's end",
     "struct P { x: i32 }\nfn f(p: P) { let a = p.«»\n\n    let b = 1; }",
     {"syntax-error"}},
    {"missing code before comment lines, where it is missing",
     "fn f() { let a = 1 *«»   // twice\n    // \"quoted\" //\n    let b = 1; }",
     {"syntax-error"}},
    {"an operand missing inside vec!", "fn f(c: i32) { let a = vec![c >«» ]; }", {"syntax-error"}},
    {"the same faulty call twice, each where it is",
     "fn f(c: i32) { let a = vec![c >«» ];\n    let b = vec![c >«» ]; }",
     {"syntax-error", "syntax-error"}},
    {"a field name missing inside format!",
     "fn f(c: i32) { let s = format!(\"{}\", &(c.«»)); }",
     {"syntax-error"}},
    {"one error inside nested standard macros",
     "fn f(c: i32) { println!(\"{:?}\", vec![c *«»]); }",
     {"syntax-error"}},
    {"standard macro arguments that read as expressions",
     "fn f(v: Vec<i32>) { let a = vec![1; 3]; let s = format!(\"{} {x}\", v.len(), x = 2);\n"
     "    assert!(v.is_empty(), \"{}\", a.len()); println!{\"{}\", s}; let e: Vec<i32> = vec![]; }",
     {}},
    {"a pattern in matches!, alone or inside another macro",
     "fn f(o: Option<i32>) -> bool { assert!(matches!(o, Some(x) if x > 1)); matches!(o, Some(_) | None) }",
     {}},
    {"another macro's tokens inside a standard macro", "fn f() { println!(\"{}\", m!(~ ;;)); }", {}},
};

// Holds no state; GetParam hands each instance one row of kCases.
class DiagnosticsTest : public ::testing::TestWithParam<Case> {};

// The count is asserted before the loop, so an extra or a missing finding fails the row and
// indexing by i stays in range. Findings are matched to marks by position, so the engine's order
// matters: finding i must carry codes[i], error severity, exactly mark i's range and a non-empty
// message.
TEST_P(DiagnosticsTest, ReportsExactlyTheMarkedFindings) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  // Only the first fixture file's findings are asked for.
  auto answer = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  // When the counts differ, the message names the row and, if there is one, the first finding's
  // message; the empty check keeps (*answer)[0] from being read on an empty answer.
  ASSERT_EQ(answer->size(), c.codes.size()) << c.name << (answer->empty() ? "" : ": " + (*answer)[0].message);
  for (std::size_t i = 0; i < c.codes.size(); ++i) {
    const auto& d = (*answer)[i];
    EXPECT_EQ(d.code, c.codes[i]) << c.name;
    EXPECT_EQ(d.severity, rust_engine::Severity::kError) << c.name;
    // Start and end are both compared. For `let x = 1«» let`, the expected range is empty and sits
    // right after `1`, so a finding placed at the following `let` fails.
    EXPECT_EQ(d.range, fx.mark(i).second)
        << c.name << ": got " << d.range.start << ".." << d.range.end << " " << d.message;
    EXPECT_FALSE(d.message.empty());
  }
}

// One test instance per row of kCases, under the prefix Findings.
INSTANTIATE_TEST_SUITE_P(Findings, DiagnosticsTest, ::testing::ValuesIn(kCases));

// Missing code is named as Rust names it, not by the grammar's node names.
TEST(Diagnostics, MissingCodeIsNamedInRustsWords) {
  // Each case pairs a fixture with the exact message its first finding must carry; later findings
  // are not looked at.
  const struct {
    const char* fixture;
    const char* message;
  } cases[] = {
      {"fn f() { let x = 1 let y = 2; }", "Syntax Error: expected `;`"},
      {"struct P { x: i32 }\nfn f(p: P) -> i32 { p. }", "Syntax Error: expected a field name"},
      {"struct P { x: i32 }\nfn f(p: P) { let a = p.\n\n    let b = 1; }",
       "Syntax Error: expected a field name"},
      {"fn f() { let a = 1 +\n    let b = 1; }", "Syntax Error: expected an expression"},
      {"fn f() { let a = 1 + // more\n    // to come\n    let b = 1; }",
       "Syntax Error: expected an expression"},
      {"fn f(c: i32) { let a = vec![c > ]; }", "Syntax Error: expected an expression"},
      {"fn f(c: i32) { let a = (c + ); }", "Syntax Error: expected an expression"},
      {"fn f(c: i32) { let s = format!(\"{}\", c.); }", "Syntax Error: expected a field name"},
  };
  // The ASSERT_FALSE on an empty answer ends the case before the first element is read;
  // SCOPED_TRACE tags each failure with the fixture text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    EngineFixture fx(c.fixture);
    auto answer = fx.analysis().diagnostics(fx.ids[0]);
    ASSERT_TRUE(answer.ok());
    ASSERT_FALSE(answer->empty());
    EXPECT_EQ((*answer)[0].message, c.message);
  }
}

// A text outside any workspace gets the same syntax errors, standard macro arguments included.
TEST(Diagnostics, SyntaxErrorsOfATextOfItsOwn) {
  // Each case lists every expected message in order, so an extra, a missing or a reordered finding
  // fails.
  const struct {
    const char* text;
    std::vector<std::string> messages;
  } cases[] = {
      {"fn f() { let a = vec![1; 2]; }", {}},
      {"fn f() { let a = 1 +\n}", {"Syntax Error: expected an expression"}},
      {"fn f() { let a = vec![1 +]; let b = format!(\"{}\", a.); }",
       {"Syntax Error: expected an expression", "Syntax Error: expected a field name"}},
      // Code the parser cannot place is quoted by its first line alone, the next line being other
      // code: here a misspelt section header and the view line below it.
      {"fn f() {}\n[veiw]\ncol gap:4\n", {"Syntax Error: unexpected `[veiw]`"}},
      {"struct S {\n    [veiw]\n    col: u8,\n}\n",
       {"Syntax Error: expected `}`", "Syntax Error: unexpected `[veiw]`"}},
      // Where the first line is an expression, the second is the piece.
      {"fn f() {\n    [veiw]\n    col gap:4\n}", {"Syntax Error: unexpected `col gap:4`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> messages;
    // syntax_diagnostics takes the text alone, with no host, file id or crate graph.
    for (const rust_engine::Diagnostic& d : rust_engine::syntax_diagnostics(c.text))
      messages.push_back(d.message);
    EXPECT_EQ(messages, c.messages);
  }
}

// A lone `mod gone;` with no file beside it: the one finding must name both candidate paths,
// gone.rs and gone/mod.rs.
TEST(Diagnostics, MissingModuleNamesBothFileLayouts) {
  EngineFixture fx("mod gone;");
  auto answer = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0].message, "unresolved module, can't find module file: gone.rs, or gone/mod.rs");
}

// Texts nested past the parser's limits get one finding where the limit was passed and no tree;
// the other files of the crate keep their answers, and the file recovers once the nesting goes.
TEST(Diagnostics, TooDeeplyNestedFilesGetOneFindingAndSpareTheRest) {
  // The first '(' sits at offset 17, right after `fn f() { let _ = `, and the brackets nest 5,000
  // deep.
  const std::string deep_parens =
      "fn f() { let _ = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }\n";
  // A flat sum of 5,001 terms joined by `+`, with no brackets at all.
  std::string long_sum = "fn f() -> i32 { 1";
  for (int i = 0; i < 5000; ++i) long_sum += " + 1";
  long_sum += " }\n";
  // For the parentheses, `at` is the first '(' plus kMaxBracketNesting - 1, the '(' that passes
  // the limit: with a limit of N that is offset 17 + N - 1. An `at` of 0 means the start is not
  // checked, as for the sum.
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t at;  // where the finding starts
  } cases[] = {
      {"5,000 nested parentheses", deep_parens,
       static_cast<std::uint32_t>(deep_parens.find("((") + rust_engine::kMaxBracketNesting - 1)},
      {"a sum of 5,000 terms", long_sum, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // lib.rs declares the deep module and holds a cursor on `Shown`. deep.rs, which is ids[1],
    // holds the case text, so the limit is passed in one file of a crate of two.
    EngineFixture fx(
        "//- /src/lib.rs\nmod deep;\npub struct Shown;\nfn g() { let s = Sh$0own; }\n//- /src/deep.rs\n" +
        c.text);
    auto answer = fx.analysis().diagnostics(fx.ids[1]);
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0].code, "nesting-limit");
    EXPECT_EQ((*answer)[0].message, "nested too deeply to analyse");
    // Only the parentheses case pins the start.
    if (c.at != 0) EXPECT_EQ((*answer)[0].range.start, c.at);
    // The definition asked from lib.rs must still reach Shown, which shows that the deep file does
    // not spoil the other file's answers.
    auto definition = fx.analysis().goto_definition(fx.cursor());
    ASSERT_TRUE(definition.ok());
    ASSERT_TRUE(definition->has_value());
    EXPECT_EQ((*definition)->size(), 1u);
    // The deep file has no tree, so it gets no inlay hints.
    auto hints = fx.analysis().inlay_hints(fx.ids[1]);
    ASSERT_TRUE(hints.ok());
    EXPECT_TRUE(hints->empty());

    // Shallow text clears the finding, and restoring the deep text brings it back, so the answer
    // follows each edit rather than sticking in either state.
    fx.host->set_file_text(fx.ids[1], "fn f() { let _ = ((1)); }\n");
    answer = fx.analysis().diagnostics(fx.ids[1]);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->empty());
    fx.host->set_file_text(fx.ids[1], c.text);
    answer = fx.analysis().diagnostics(fx.ids[1]);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->size(), 1u);
  }
}

}  // namespace
}  // namespace kovix::testing
