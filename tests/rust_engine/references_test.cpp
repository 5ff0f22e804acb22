// Find all references: the first «...» marks the declaration's name, the others every reference
// in file order; the cursor may stand on any of them.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

// `fixture` is one file, holding `$0` at the cursor and the marks around the declaration and the
// uses.
struct Case {
  const char* name;
  const char* fixture;
};

// The cursor sits on a use or a declaration, but mark 0 is always the declaration. Unmarked
// spellings must not be found: the later `let x = 2` and its use, `b::g`, `a::g` behind an alias,
// the `w` in a comment, in a string and in an escaped `{{w}}`. In the format string, `{w}`, the
// width `w$` and `{w:?}` are uses. The multibyte text before `ä` checks that ranges agree with the
// marks past it.
const Case kCases[] = {
    {"local", "fn f() { let «x» = 1; let y = «x$0» + «x»; }"},
    {"shadowed local is another symbol", "fn f() { let «x» = 1; let z = «x$0»; let x = 2; x; }"},
    {"parameter", "fn f(«a»: i32) -> i32 { «a» * «a$0» }"},
    {"function", "fn «go»() {} fn f() { «go$0»(); «go»(); }"},
    {"struct", "struct «P»; impl «P» { fn new() -> «P» { «P» } } fn f(p: «P$0») {}"},
    {"field", "struct P { «x»: i32 } fn f(p: P) -> i32 { let q = P { «x»: 1 }; p.«x$0» + q.«x» }"},
    {"method", "struct S; impl S { fn «go»(&self) {} } fn f(s: S) { s.«go$0»(); S::«go»(&s); }"},
    {"variant", "enum E { «A», B } fn f(e: E) { match e { E::«A$0» => {}, E::B => {} } let _ = E::«A»; }"},
    {"lifetime", "fn f<«'a»>(x: &«'a» str) -> &«'a$0» str { x }"},
    {"label", "fn f() { «'l»: loop { break «'l$0»; } }"},
    {"same name elsewhere is not a reference",
     "mod a { pub fn «g»() {} } mod b { pub fn g() {} } fn f() { a::«g$0»(); b::g(); }"},
    {"a match arm's binding from where it is declared",
     "enum E { A(u8) } fn f(e: E) -> u8 { match e { E::A(«n$0») if «n» > 1 => «n», E::A(n) => n } }"},
    {"a use-as alias has references of its own",
     "mod a { pub fn g() {} } use a::g as «h»; fn f() { «h$0»(); a::g(); }"},
    {"a struct through its patterns",
     "struct «P» { x: u8 } fn f(p: «P$0») { let «P» { x } = p; match p { «P» { .. } => {} } }"},
    {"a variant through its patterns",
     "enum E { «A»(u8) } fn f(e: E) { match e { E::«A$0»(n) => {} } if let E::«A»(_) = e {} }"},
    // A rename leaves `Self` as it is (UseForm::kSelfType), but highlight and references show it.
    {"a struct's Self is a use of it",
     "struct «S»; impl «S» { fn new() -> «Self» { «Self» } fn g() { let _ = «S$0»::new(); } }"},
    {"a field through shorthand and patterns",
     "struct S { «x»: u8 } fn f(x: u8) -> S { let s = S { «x» }; let S { «x$0»: y } = s; s }"},
    {"an associated function through Self",
     "struct S; impl S { fn «new»() -> Self { S } fn g() -> Self { Self::«new$0»() } }"},
    {"a local captured by format strings, and named in other strings and comments",
     "fn f() -> String { let «w$0» = 3; /* w */ let s = \"w\"; format!(\"{«w»} {:>«w»$} {«w»:?} w {{w}}\", "
     "s) }"},
    {"non-ASCII text before the names", "fn f() { let «ä» = \"€😀\"; let b = «ä$0» ; «ä»; }"},
};

class ReferencesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReferencesTest, FindsDeclarationThenReferences) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().find_all_references(fx.cursor());
  // A failed query stops here. A query with nothing under the cursor stops at the next line and
  // prints the case.
  ASSERT_TRUE(answer.ok());
  ASSERT_TRUE(answer->has_value()) << c.name;
  // Each of these cases has exactly one symbol under the cursor.
  ASSERT_EQ((*answer)->size(), 1u) << c.name;
  const auto& result = (**answer)[0];
  ASSERT_TRUE(result.declaration.has_value()) << c.name;
  auto [decl_file, decl_range] = fx.mark(0);
  EXPECT_EQ(result.declaration->file, decl_file) << c.name;
  EXPECT_EQ(result.declaration->focus_range, decl_range) << c.name;
  std::vector<std::pair<rust_engine::FileId, rust_engine::TextRange>> got;
  for (const auto& [file, ranges] : result.references) {
    for (auto r : ranges) got.emplace_back(file, r);
  }
  std::vector<std::pair<rust_engine::FileId, rust_engine::TextRange>> want;
  for (std::size_t i = 1; i < fx.mark_count(); ++i) want.push_back(fx.mark(i));
  // Sizes are asserted first, so the loop below never indexes past either vector.
  ASSERT_EQ(got.size(), want.size()) << c.name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << c.name << " #" << i;
    // The start offset is printed because a range that differs from the mark usually differs in
    // where it starts.
    EXPECT_EQ(got[i].second, want[i].second) << c.name << " #" << i << ": got " << got[i].second.start;
  }
}

INSTANTIATE_TEST_SUITE_P(Constructs, ReferencesTest, ::testing::ValuesIn(kCases));

TEST(ReferencesAcrossFiles, ListsEveryFileThatUsesTheItem) {
  // lib.rs re-exports `Circle`, and draw.rs imports it and names it as a parameter type.
  EngineFixture fx(R"(//- /src/lib.rs
mod shapes;
mod draw;
pub use shapes::«Circle»;
//- /src/shapes.rs
pub struct «Circle$0» { pub r: f64 }
//- /src/draw.rs
use crate::shapes::«Circle»;
fn draw(c: &«Circle») {}
)");
  auto answer = fx.analysis().find_all_references(fx.cursor());
  ASSERT_TRUE(answer.ok() && answer->has_value());
  const auto& result = (**answer)[0];
  ASSERT_TRUE(result.declaration);
  EXPECT_EQ(fx.path_of(result.declaration->file), "/src/shapes.rs");
  std::size_t count = 0;
  for (const auto& [file, ranges] : result.references) count += ranges.size();
  // There are three references: the `pub use` in lib.rs, and the `use` and the parameter type in
  // draw.rs.
  EXPECT_EQ(count, 3u);
}

TEST(ReferencesAcrossFiles, NothingUnderTheCursorGivesNoAnswer) {
  // The cursor stands on the whitespace inside a body, where no name lies.
  EngineFixture fx("fn f() { $0 }");
  auto answer = fx.analysis().find_all_references(fx.cursor());
  ASSERT_TRUE(answer.ok());
  // The query succeeds but yields no value. This is apart from a failed status, which the previous
  // line rules out.
  EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace kovix::testing
