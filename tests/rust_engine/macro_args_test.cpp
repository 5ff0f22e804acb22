// The arguments of the standard macros are read as the expressions they are, format strings'
// `{name}` captures included; in other macro calls a name that names one thing in scope is taken
// as a use of it; `compile_error!` is reported.

#include "rust_engine/syntax/macro_args.hpp"

#include <cstdlib>

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// One-letter aliases keep each row of kChecks on one line; the letter picks what the engine is
// asked at the `$0` cursor: a definition, references, hover text or completions.
constexpr Ask D = Ask::kDefinition, R = Ask::kReferences, H = Ask::kHover, C = Ask::kCompletion;

// Each row holds a name, an ask and Rust text: `$0` marks the cursor and each « » pair marks a
// range the fixture records. Hover and completion rows add the text expected in the answer. Rows
// named "is no local" or "capture nothing" have no marked range, so for them no definition should
// be found.
const Check kChecks[] = {
    {"format argument", D, "fn f() { let «x» = 1; let s = format!(\"{}\", x$0); }"},
    {"method call in an argument", D,
     "struct S; impl S { fn «go»(&self) -> u8 { 1 } } fn f(s: S) { println!(\"{}\", s.go$0()); }"},
    {"field in an argument", D, "struct P { «x»: i32 } fn f(p: &P) { assert_eq!(p.x$0, 1, \"bad {}\", 2); }"},
    {"implicit capture", D, "fn f() { let «twice» = 2; println!(\"{twice$0}\"); }"},
    {"capture with a format spec", D, "fn f() { let «w» = 2; let v = 1; print!(\"{v:>w$0$}\"); }"},
    {"capture in write! after the writer", D,
     "fn f(out: &mut String) { let «n» = 3; let _ = write!(out, \"{n$0:?}\"); }"},
    {"capture of a named argument is no local", D, "fn f() { let n = 3; println!(\"{n$0}\", n = 4); }"},
    {"a named argument's name is no local", D, "fn f() { let n = 3; println!(\"{n}\", n$0 = 4); }"},
    {"escaped braces capture nothing", D, "fn f() { let n = 3; println!(\"{{n$0}}\"); }"},
    {"vec elements", D, "fn f() { let «a» = 1; let v = vec![a$0, 2]; }"},
    {"vec repeat", D, "fn f() { let «n» = 4; let v = vec![0u8; n$0]; }"},
    {"nested macros", D, "fn f() { let «a» = 1; let v = vec![format!(\"{}\", a$0)]; }"},
    {"nested capture", D, "fn f() { let «a» = 1; let v = vec![format!(\"{a$0}\")]; }"},
    {"matches! scrutinee", D, "enum E { A, B } fn f() { let «e» = E::A; matches!(e$0, E::A); }"},
    {"matches! pattern path", D, "enum E { «A», B } fn f(e: E) -> bool { matches!(e, E::A$0 | E::B) }"},
    {"matches! pattern binding is no outer local", D,
     "fn f(o: Option<u8>) { let v = 1; matches!(o, Some(v$0)); }"},
    {"closure inside a macro", D, "fn f() { let c = vec![|«x»: u8| x$0 + 1]; }"},
    {"dbg! and assert!", D, "fn f() { let «ok» = true; assert!(dbg!(ok$0)); }"},
    {"hover in an argument", H, "fn f() { let total = 4u8; println!(\"{}\", total$0); }", "let total: u8"},
    {"hover on a capture", H, "fn f() { let total = 4u8; println!(\"{total$0}\"); }", "let total: u8"},
    {"completion in an argument", C, "struct P { width: i32 } fn f(p: P) { println!(\"{}\", p.$0); }",
     "width"},
    {"references through captures and arguments", R,
     "fn f() { let «twice» = 2; println!(\"{«twice»} {}\", «twice$0»); let v = vec![«twice»]; }"},
    {"other macros: one candidate by name", D,
     "macro_rules! m { ($e:expr) => { $e } } fn f() { let «k» = 1; m!(k$0); }"},
    {"other macros: references by name", R,
     "macro_rules! m { ($($t:tt)*) => {} } fn f() { let «k$0» = 1; m!(«k» + 2); m!(x.k); }"},
    {"other macros: a value and a type of one name give no definition", D,
     "struct thing; fn f() { let thing = 1; mine!(thing$0); }"},
    {"other macros: a field after a dot is no local", D, "fn f() { let k = 1; mine!(s.k$0); }"},
    {"a standard macro's own name is no local", D, "fn f() { let println = 1; println$0!(\"x\"); }"},
};

// Parameterised over kChecks, so each row runs and fails as its own test case and carries its row
// as the parameter.
class MacroArgsTest : public ::testing::TestWithParam<Check> {};
// All of the work is in check() from engine_checks.hpp; the test only passes it the row.
TEST_P(MacroArgsTest, Answers) { check(GetParam()); }
// ValuesIn makes one instance per element of kChecks, in array order.
INSTANTIATE_TEST_SUITE_P(Macros, MacroArgsTest, ::testing::ValuesIn(kChecks));

// format_captures takes a literal with its quotes, and the offset of that literal in its file, and
// returns the named captures. Positional `{0}` and `{}` give none, `{{`/`}}` escapes give none,
// width and precision names such as `w$` and `p$` count as captures, and an unclosed brace gives
// nothing.
TEST(FormatCaptures, NamesInsideBraces) {
  struct Case {
    const char* literal;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {R"("{a} {b:?} {0} {} {c:>8}")", {"a", "b", "c"}},
      {R"("{{a}} {b}}}")", {"b"}},
      {R"("{x:>w$.p$}")", {"x", "w", "p"}},
      {R"("\"{q}\"")", {"q"}},
      {R"(r#"{raw}"#)", {"raw"}},
      {R"("{ä}")", {"ä"}},
      {R"("{unclosed")", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Each range is a file offset, so 10 is subtracted to index the literal again. In `"{a} ..."`
    // the quote is byte 0 and `a` is byte 2, so the range of `a` is 12-13 and substr(2, 1) gives
    // "a".
    for (const auto& capture : rust_engine::format_captures(c.literal, 10)) {
      got.push_back(capture.name);
      EXPECT_EQ(std::string_view(c.literal).substr(capture.range.start - 10,
                                                   capture.range.end - capture.range.start),
                capture.name);
    }
    // Order counts: the names must come back in the order they appear in the literal.
    EXPECT_EQ(got, c.names) << c.literal;
  }
}

// Edits of a file, each made with and without more calls after it.
struct Edit {
  const char* name;
  const char* before;
  const char* after;
};
// The tail is appended after each edit so that calls lying beyond the edited text have their
// offsets shifted. The test also runs with an empty tail, where the edit ends the file.
const std::string kEditTail =
    "fn g(v: Vec<u8>) { let n = vec![v.len(), 2]; println!(\"{} {}\", n.len(), 3); }\n";
// The edits reach from changes inside one call's arguments to ones that swallow everything after
// them: an opened quote or comment, a removed closing delimiter, a macro left open.
const Edit kEdits[] = {
    {"inside an argument", "fn f(a: u8) { let s = format!(\"{}\", a); }",
     "fn f(a: u8) { let s = format!(\"{}\", a.); }"},
    {"a nested call's argument", "fn f(a: u8) { let v = vec![format!(\"{}\", a)]; }",
     "fn f(a: u8) { let v = vec![format!(\"{}\", a + 1)]; }"},
    {"a new call", "fn f(a: u8) { let s = a; }", "fn f(a: u8) { let s = format!(\"{}\", a); }"},
    {"a new nested call", "fn f(a: u8) { let v = vec![a]; }", "fn f(a: u8) { let v = vec![a, vec![a]]; }"},
    {"a call removed", "fn f(a: u8) { let s = format!(\"{}\", a); }", "fn f(a: u8) { let s = 1; }"},
    {"the name changed", "fn f(a: u8) { let s = format!(\"{}\", a); }",
     "fn f(a: u8) { let s = formax!(\"{}\", a); }"},
    {"the name made standard", "fn f(a: u8) { let s = formax!(\"{}\", a); }",
     "fn f(a: u8) { let s = format!(\"{}\", a); }"},
    {"the bang removed", "fn f(a: u8) { let v = vec![a]; }", "fn f(a: u8) { let v = vec[a]; }"},
    {"a closing delimiter removed", "fn f(a: u8) { let v = vec![a]; let w = 1; }",
     "fn f(a: u8) { let v = vec![a; let w = 1; }"},
    {"braces", "fn f(a: u8) { println!{\"{}\", a} }", "fn f(a: u8) { println!{\"{}\", a, a} }"},
    {"a quote opened before the calls", "fn f(a: u8) { let q = 1; }", "fn f(a: u8) { let q = \"; }"},
    {"a comment opened before the calls", "fn f(a: u8) { let q = 1; }", "fn f(a: u8) { /* let q = 1; }"},
    {"a comment closed", "fn f(a: u8) { /* let q = 1; }", "fn f(a: u8) { /* */ let q = 1; }"},
    {"an unknown macro around the calls", "fn f(a: u8) { let q = 1; }", "fn f(a: u8) { let q = m!(1; }"},
    {"between two calls", "fn f(a: u8) { let s = format!(\"{}\", a); let v = vec![a]; }",
     "fn f(a: u8) { let s = format!(\"{}\", a); let t = 0; let v = vec![a]; }"},
    {"two calls made one", "fn f(a: u8) { let v = vec![a]; let w = vec![a]; }",
     "fn f(a: u8) { let v = vec![a]; }"},
    {"at the very start", "fn f(a: u8) { let v = vec![a]; }", "// note\nfn f(a: u8) { let v = vec![a]; }"},
    {"no change", "fn f(a: u8) { let v = vec![a]; }", "fn f(a: u8) { let v = vec![a]; }"},
};

// The reading of a changed text made from the reading of the text before equals a fresh one:
// text, calls and tree, whether the change stays inside one call or reaches the whole file.
TEST(ExpandStandardMacros, FromAnEarlierReadingEqualsAFreshOne) {
  // Flattens a reading into one string: the tree's text, then one line per call with its name,
  // argument range and whole-call range, then the tree as an S-expression. Two readings compare
  // equal only when all three agree.
  auto shape = [](const rust_engine::ExpandedFile& e) {
    std::string out = e.tree.text() + "\n";
    for (const auto& c : e.calls)
      out += c.name + " " + std::to_string(c.args.start) + "-" + std::to_string(c.args.end) + " " +
             std::to_string(c.call.start) + "-" + std::to_string(c.call.end) + "\n";
    if (e.tree.has_tree()) {
      // ts_node_string returns a malloc'd string that the caller must free. Freeing it right after
      // the append keeps the lambda from leaking once per comparison.
      char* tree = ts_node_string(e.tree.root());
      out += tree;
      std::free(tree);
    }
    return out;
  };
  for (const Edit& c : kEdits) {
    SCOPED_TRACE(c.name);
    for (const std::string& after_tail : {kEditTail, std::string()}) {
      const std::string before = c.before + after_tail;
      const std::string after = c.after + after_tail;
      // The reading of the old text comes first, because the incremental path below needs both the
      // old text and this reading.
      const auto old_tree = rust_engine::SyntaxTree::parse(before);
      const auto earlier = rust_engine::expand_standard_macros(old_tree);
      // The new tree is reparsed from the old one rather than parsed afresh, so both the tree and
      // the calls go through the incremental path.
      const auto new_tree = old_tree.reparse(after);
      // The left side reuses `earlier` and the old text; the right side parses `after` from
      // nothing. Any difference in text, calls or tree fails the edit named by SCOPED_TRACE.
      EXPECT_EQ(shape(rust_engine::expand_standard_macros(new_tree, before, earlier)),
                shape(rust_engine::expand_standard_macros(rust_engine::SyntaxTree::parse(after))));
    }
  }
}

// The calls of a reparsed tree are made from those of the tree before it: they equal a fresh
// tree's, edit after edit.
TEST(OuterCalls, AfterAReparseEqualAFreshTreesCalls) {
  // Compares calls alone: name, argument range and call range, one line per call, in the order
  // outer_calls gives them.
  auto shape = [](const std::vector<rust_engine::MacroCall>& calls) {
    std::string out;
    for (const auto& c : calls)
      out += c.name + " " + std::to_string(c.args.start) + "-" + std::to_string(c.args.end) + " " +
             std::to_string(c.call.start) + "-" + std::to_string(c.call.end) + "\n";
    return out;
  };
  // These edits are used only here. They move where a call begins or ends without changing its
  // arguments, such as typing the bang, breaking the line between a name and its bang, or closing
  // a string.
  const Edit more[] = {
      {"a bang typed after a name", "fn f(a: u8) { let s = format(\"{}\", a); }",
       "fn f(a: u8) { let s = format!(\"{}\", a); }"},
      {"a name ending a line before its bang", "fn f(a: u8) { let s = println\n!(\"{}\", a); }",
       "fn f(a: u8) { let s = println\n!(\"{}\", a + 1); }"},
      {"a call opened around the calls after it", "fn f(a: u8) { let v = 1; let w = vec![a]; }",
       "fn f(a: u8) { let v = vec![1, { let w = vec![a]; }"},
      {"a string closed", "fn f(a: u8) { let q = \"; let v = vec![a]; }",
       "fn f(a: u8) { let q = \"\"; let v = vec![a]; }"},
  };
  // Pointers gather both arrays into one loop without copying the edits.
  std::vector<const Edit*> edits;
  for (const Edit& e : kEdits) edits.push_back(&e);
  for (const Edit& e : more) edits.push_back(&e);
  for (const Edit* c : edits) {
    SCOPED_TRACE(c->name);
    for (const std::string& tail : {kEditTail, std::string()}) {
      auto tree = rust_engine::SyntaxTree::parse(c->before + tail);
      // The result is dropped on purpose: the tree's calls must exist before the reparse, which
      // per the test's claim builds its calls from them.
      rust_engine::outer_calls(tree);
      // There and back again: the second reparse starts from the first one's calls.
      for (const std::string& text : {c->after + tail, c->before + tail}) {
        // The tree is reassigned, so the second pass, back to the old text, reparses from the
        // first reparse rather than from the original parse.
        tree = tree.reparse(text);
        EXPECT_EQ(shape(rust_engine::outer_calls(tree)),
                  shape(rust_engine::outer_calls(rust_engine::SyntaxTree::parse(text))))
            << text;
      }
    }
  }
}

// The engine keeps the reading of a file it edits and makes the next one from it: answers inside
// the calls follow each change, near the calls or inside them.
TEST(ExpandStandardMacros, AnswersInsideCallsFollowEachChange) {
  // Ends f and adds g with its own println! call after it, so every change to f's body is made in
  // front of a call that must still be found.
  const std::string end = " }\nfn g(v: Vec<u8>) { println!(\"{}\", v.len()); }\n";
  // The fixture starts with f's body empty; each step then replaces the whole file text.
  EngineFixture fx("fn f() {" + end);
  struct Step {
    std::string body;
    const char* hovered;  // the last use of this name is hovered
    const char* expect;
  };
  // The steps run in order against one engine, so each reading is built from the one before it.
  // The fifth opens a string that runs over g's call; the sixth hovers inside a `{total}` capture.
  const Step steps[] = {
      {"let total = 4u8; println!(\"{}\", total);", "total", "let total: u8"},
      {"let total = 4u16; println!(\"{}\", total);", "total", "let total: u16"},
      {"let total = 4u16; let other = 1u32; println!(\"{}\", other);", "other", "let other: u32"},
      {"let total = 4u16; println!(\"{}\", vec![total]);", "total", "let total: u16"},
      {"let total = 4u16; println!(\"{}\", vec![total, 1]); let s = \"", "total", "let total: u16"},
      {"let total = 4i64; let s = format!(\"{total}\");", "total", "let total: i64"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.body);
    const std::string text = "fn f() { " + step.body + end;
    // The file text is replaced in place, and the analysis taken after it answers from the
    // engine's updated reading.
    fx.host->set_file_text(fx.ids[0], text);
    // text.find(end) is where f's body ends; rfind from there gives the last use of the name
    // before it, and +1 puts the cursor inside the name. For "let total = 4u8; println!(\"{}\",
    // total);" that is the `total` argument of println!.
    const auto at = static_cast<std::uint32_t>(text.rfind(step.hovered, text.find(end)) + 1);
    auto answer = fx.analysis().hover({fx.ids[0], at});
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(answer->has_value());
    // The markup must open with a rust code fence whose first line is the local's declaration with
    // its inferred type.
    EXPECT_TRUE((*answer)->markup.starts_with(std::string("```rust\n") + step.expect + "\n"))
        << (*answer)->markup;
  }
}

// Three compile_error! calls, but exactly one error is expected: the one in f's body, marked by «
// ». Neither the cfg-gated item nor the one in the macro_rules! body is reported.
TEST(CompileError, ReportedWhereCompiledWithItsMessage) {
  EngineFixture fx(
      "fn f() { «compile_error!(\"`row` is not a \\\"canvas\\\" child\")»; }\n"
      "#[cfg(not(unix))] compile_error!(\"off\");\n"
      "macro_rules! m { () => { compile_error!(\"in a macro body\") } }\n");
  // The analysis may return other diagnostics as well, so the results are filtered by code below.
  auto answer = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  std::vector<rust_engine::Diagnostic> errors;
  for (const auto& d : *answer) {
    if (d.code == "compile-error") errors.push_back(d);
  }
  ASSERT_EQ(errors.size(), 1u);
  // The C++ `\\\"` becomes `\"` in the Rust text, and Rust reads that as a plain quote, so the
  // message holds bare quotes.
  EXPECT_EQ(errors[0].message, "`row` is not a \"canvas\" child");
  // fx.mark(0).second is the first « » range. It spans from the macro's name to its closing
  // parenthesis and leaves out the semicolon.
  EXPECT_EQ(errors[0].range, fx.mark(0).second);
  EXPECT_EQ(errors[0].severity, rust_engine::Severity::kError);
}

}  // namespace
}  // namespace kovix::testing
