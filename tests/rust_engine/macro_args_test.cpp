// The arguments of the standard macros are read as the expressions they are, format strings'
// `{name}` captures included; in other macro calls a name that names one thing in scope is taken
// as a use of it; `compile_error!` is reported.

#include "rust_engine/syntax/macro_args.hpp"

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

constexpr Ask D = Ask::kDefinition, R = Ask::kReferences, H = Ask::kHover, C = Ask::kCompletion;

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

class MacroArgsTest : public ::testing::TestWithParam<Check> {};
TEST_P(MacroArgsTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Macros, MacroArgsTest, ::testing::ValuesIn(kChecks));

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
    for (const auto& capture : rust_engine::format_captures(c.literal, 10)) {
      got.push_back(capture.name);
      EXPECT_EQ(std::string_view(c.literal).substr(capture.range.start - 10,
                                                   capture.range.end - capture.range.start),
                capture.name);
    }
    EXPECT_EQ(got, c.names) << c.literal;
  }
}

TEST(CompileError, ReportedWhereCompiledWithItsMessage) {
  EngineFixture fx(
      "fn f() { «compile_error!(\"`row` is not a \\\"canvas\\\" child\")»; }\n"
      "#[cfg(not(unix))] compile_error!(\"off\");\n"
      "macro_rules! m { () => { compile_error!(\"in a macro body\") } }\n");
  auto answer = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  std::vector<rust_engine::Diagnostic> errors;
  for (const auto& d : *answer) {
    if (d.code == "compile-error") errors.push_back(d);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "`row` is not a \"canvas\" child");
  EXPECT_EQ(errors[0].range, fx.mark(0).second);
  EXPECT_EQ(errors[0].severity, rust_engine::Severity::kError);
}

}  // namespace
}  // namespace kovix::testing
