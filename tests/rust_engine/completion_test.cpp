// Completion: after `.` the receiver's fields and methods, after `::` the path's items, elsewhere
// the names in scope and the keywords.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::CompletionKind;

// Runs the engine's completion request at the $0 cursor of small Rust fixtures and checks what
// comes back by each item's lookup string. A table of Case values drives one parameterized test
// that looks for items that must appear with a given kind and for names that must not appear. The
// other tests build their fixtures in loops and compare details, documentation, or the exact order
// of the whole list. Every test first asserts that the answer is ok before it reads any item.
// Expect pairs a lookup string with the kind that the first item of that lookup must carry.
struct Expect {
  const char* lookup;
  CompletionKind kind;
};

// Every entry of present must be found with its kind, and no item's lookup may equal any entry of
// absent. An empty absent list checks nothing there; an empty present list with absent names, as
// for the Vec receiver, checks that neither scope names nor keywords appear in a dot completion.
struct Case {
  const char* name;
  const char* fixture;
  std::vector<Expect> present;
  std::vector<const char*> absent;
};

// After a dot only members come back: norm but not the self-less new, and make only after ::.
// Nothing at all comes back for Vec, which no fixture defines. In scope, c is absent inside its
// own closure initialiser and after is absent because it is declared past the cursor. The two
// const-parameter cases check that a receiver typed A<4> or A<C> still gets its field and method.
// The last case puts multibyte UTF-8 text before the cursor.
const Case kCases[] = {
    {"fields and methods after a dot",
     "struct P { x: i32, y: i32 } impl P { fn norm(&self) -> i32 { 0 } fn new() -> P { P { x: 0, y: 0 } } }\n"
     "fn f(p: P) { p.$0 }",
     {{"x", CompletionKind::kField}, {"y", CompletionKind::kField}, {"norm", CompletionKind::kMethod}},
     {"f", "let", "new"}},
    {"members while typing a name",
     "struct P { width: i32 } fn f(p: &P) { p.wi$0 }",
     {{"width", CompletionKind::kField}},
     {}},
    {"trait methods of the receiver",
     "trait Draw { fn draw(&self) {} } struct S; impl Draw for S {} fn f(s: S) { s.$0 }",
     {{"draw", CompletionKind::kMethod}},
     {}},
    {"unknown receiver gives nothing", "fn f(v: Vec<u8>) { v.$0 }", {}, {"v", "f", "let"}},
    {"module items after ::",
     "mod shapes { pub struct Circle; pub enum Kind { A } pub fn area() {} pub const PI: f64 = 3.0; }\n"
     "fn f() { shapes::$0 }",
     {{"Circle", CompletionKind::kStruct},
      {"Kind", CompletionKind::kEnum},
      {"area", CompletionKind::kFunction},
      {"PI", CompletionKind::kConstant}},
     {"f"}},
    {"enum variants after ::",
     "enum Color { Red, Green } fn f() { Color::$0 }",
     {{"Red", CompletionKind::kEnumVariant}, {"Green", CompletionKind::kEnumVariant}},
     {}},
    {"associated functions after ::",
     "struct S; impl S { fn new() -> S { S } } fn f() { S::$0 }",
     {{"new", CompletionKind::kFunction}},
     {}},
    {"trait functions without self only after ::",
     "trait Make { fn make() -> Self; fn size(&self) -> u8 { 0 } } struct S; impl Make for S { fn make() -> "
     "S { S } }\n"
     "fn f(s: S) { s.$0 }",
     {{"size", CompletionKind::kMethod}},
     {"make"}},
    {"names in scope",
     "struct Config; trait Run {} type Id = u32; static S: u8 = 1; macro_rules! m { () => {} }\n"
     "fn helper() {}\nfn f(arg: i32) { let local = 1; $0 }",
     {{"local", CompletionKind::kLocal},
      {"arg", CompletionKind::kValueParam},
      {"helper", CompletionKind::kFunction},
      {"Config", CompletionKind::kStruct},
      {"Run", CompletionKind::kTrait},
      {"Id", CompletionKind::kTypeAlias},
      {"S", CompletionKind::kStatic},
      {"u32", CompletionKind::kBuiltinType},
      {"let", CompletionKind::kKeyword},
      {"match", CompletionKind::kKeyword}},
     {}},
    {"self and closure parameters; a let is not in scope in its own initialiser",
     "struct S; impl S { fn m(&self) { let c = |inner: u8| { $0 }; } }",
     {{"self", CompletionKind::kSelfParam}, {"inner", CompletionKind::kValueParam}},
     {"c"}},
    {"later lets are not in scope",
     "fn f() { let before = 1; $0 let after = 2; }",
     {{"before", CompletionKind::kLocal}},
     {"after"}},
    {"modules and crate-level items", "mod util {} fn f() { $0 }", {{"util", CompletionKind::kModule}}, {}},
    {"use tree after ::",
     "mod a { pub fn g() {} pub struct T; } use a::$0;",
     {{"g", CompletionKind::kFunction}, {"T", CompletionKind::kStruct}},
     {}},
    {"use group",
     "mod a { pub fn g() {} pub struct T; } use a::{T, $0};",
     {{"g", CompletionKind::kFunction}},
     {}},
    {"members of a type with a const parameter",
     "struct A<const N: usize> { xs: [u8; N] } impl<const N: usize> A<N> { fn len(&self) -> usize { N } }\n"
     "const C: usize = 4;\nfn f(a: A<4>, b: A<C>) { a.$0 }",
     {{"xs", CompletionKind::kField}, {"len", CompletionKind::kMethod}},
     {}},
    {"members of a type whose const argument is a constant",
     "struct A<const N: usize> { xs: [u8; N] } impl<const N: usize> A<N> { fn len(&self) -> usize { N } }\n"
     "const C: usize = 4;\nfn f(b: A<C>) { b.$0 }",
     {{"xs", CompletionKind::kField}, {"len", CompletionKind::kMethod}},
     {}},
    {"non-ASCII text before the cursor",
     "struct P { größe: u8 } fn f(p: P) { let s = \"€😀\"; p.$0 }",
     {{"größe", CompletionKind::kField}},
     {}},
};

class CompletionTest : public ::testing::TestWithParam<Case> {};

// find_if takes the first item with the lookup, so only that item's kind is checked. A missing
// name stops the case through ASSERT_NE, while absent names use EXPECT so that every stray name is
// reported in one run.
TEST_P(CompletionTest, ListsTheExpectedItems) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().completions(fx.cursor());
  ASSERT_TRUE(answer.ok());
  for (const Expect& e : c.present) {
    auto it =
        std::find_if(answer->begin(), answer->end(), [&](auto& item) { return item.lookup == e.lookup; });
    ASSERT_NE(it, answer->end()) << c.name << ": missing " << e.lookup;
    EXPECT_EQ(it->kind, e.kind) << c.name << ": " << e.lookup;
  }
  for (const char* name : c.absent) {
    auto it = std::find_if(answer->begin(), answer->end(), [&](auto& item) { return item.lookup == name; });
    EXPECT_EQ(it, answer->end()) << c.name << ": unexpected " << name;
  }
}

// Makes one test per kCases row, in table order, under the Contexts prefix; a new row needs no
// other change.
INSTANTIATE_TEST_SUITE_P(Contexts, CompletionTest, ::testing::ValuesIn(kCases));

// The function's detail is its signature without the body, and its documentation is the /// text
// without the marker and the following space. The local from let n = 1 has detail i32 and no
// documentation, and a keyword has no detail. P and p are present but not checked.
TEST(Completion, ItemsCarryDetailAndDocumentation) {
  EngineFixture fx(
      "/// Adds two numbers.\nfn add(a: i32, b: i32) -> i32 { a + b }\nstruct P { x: f64 }\n"
      "fn f(p: P) { let n = 1; $0 }");
  auto answer = fx.analysis().completions(fx.cursor());
  ASSERT_TRUE(answer.ok());
  auto find = [&](std::string_view name) {
    return std::find_if(answer->begin(), answer->end(), [&](auto& item) { return item.lookup == name; });
  };
  auto add = find("add");
  ASSERT_NE(add, answer->end());
  EXPECT_EQ(add->detail, "fn add(a: i32, b: i32) -> i32");
  EXPECT_EQ(add->documentation, "Adds two numbers.");
  auto n = find("n");
  ASSERT_NE(n, answer->end());
  EXPECT_EQ(n->detail, "i32");
  EXPECT_FALSE(n->documentation.has_value());
  auto kw = find("while");
  ASSERT_NE(kw, answer->end());
  EXPECT_FALSE(kw->detail.has_value());
}

// Details and documentation of library-style items: attributes and link reference definitions are
// not shown, nor a where clause that only says `Self: Sized`.
TEST(Completion, DetailsShowTheLibraryAsItReads) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* lookup;
    const char* detail;
    const char* documentation;  // nullptr: none
  };
  // A library-style trait is prepended to every fixture below, and $0 sits only in the appended
  // text, so all four cases complete against the same declarations.
  const char* iter =
      "pub trait Iter {\n"
      "    /// Borrows the iterator; see [`Iter::count`].\n"
      "    ///\n"
      "    /// [`Iter::count`]: ../../std/iter/trait.Iterator.html#method.count\n"
      "    #[inline]\n"
      "    #[stable(feature = \"rust1\", since = \"1.0.0\")]\n"
      "    fn by_ref(&mut self) -> &mut Self\n"
      "    where\n"
      "        Self: Sized,\n"
      "    {\n"
      "        self\n"
      "    }\n"
      "    #[rustc_do_not_const_check]\n"
      "    fn count(self) -> usize\n"
      "    where\n"
      "        Self: Sized;\n"
      "    #[must_use = \"lazy\"]\n"
      "    fn map<B, F>(self, #[rustc_x] f: F) -> Map<Self, F>\n"
      "    where\n"
      "        Self: Sized,\n"
      "        F: FnMut(u8) -> B,\n"
      "    {\n"
      "        loop {}\n"
      "    }\n"
      "}\n";
  // Attributes are dropped from the detail, including the one on map's parameter. A where clause
  // of only Self: Sized is dropped, but map keeps its whole clause, joined onto one line, because
  // it also bounds F. In by_ref's documentation the link reference definition line disappears and
  // [`Iter::count`] keeps only its backticked text. The last case reaches a free const fn through
  // the typed prefix le.
  const Case cases[] = {
      {"a default method with a sized self bound", "fn f<I: Iter>(i: I) { i.$0 }", "by_ref",
       "fn by_ref(&mut self) -> &mut Self", "Borrows the iterator; see `Iter::count`."},
      {"a required method with a sized self bound", "fn f<I: Iter>(i: I) { i.$0 }", "count",
       "fn count(self) -> usize", nullptr},
      {"other bounds keep the clause", "fn f<I: Iter>(i: I) { i.$0 }", "map",
       "fn map<B, F>(self, f: F) -> Map<Self, F> where Self: Sized, F: FnMut(u8) -> B", nullptr},
      {"a constant function among attributes",
       "#[stable(feature = \"rust1\", since = \"1.0.0\")]\n#[rustc_const_stable(feature = \"c\", since = "
       "\"1.0.0\")]\n#[must_use]\npub const fn len(#[rustc_y] n: usize) -> usize { n }\nfn f() { le$0 }",
       "len", "pub const fn len(n: usize) -> usize", nullptr},
  };
  // This is a plain loop rather than TEST_P, so each assertion streams c.name to show which case
  // failed. An ASSERT failure ends the whole test and skips the remaining cases.
  for (const Case& c : cases) {
    EngineFixture fx(std::string(iter) + c.fixture);
    auto answer = fx.analysis().completions(fx.cursor());
    ASSERT_TRUE(answer.ok()) << c.name;
    auto it =
        std::find_if(answer->begin(), answer->end(), [&](auto& item) { return item.lookup == c.lookup; });
    ASSERT_NE(it, answer->end()) << c.name;
    EXPECT_EQ(it->detail, c.detail) << c.name;
    // nullptr in the table means the item must carry no documentation, which differs from an empty
    // string.
    if (c.documentation)
      EXPECT_EQ(it->documentation, c.documentation) << c.name;
    else
      EXPECT_FALSE(it->documentation.has_value()) << c.name;
  }
}

// After a dot: the inherent methods, then the methods of the traits in scope, whatever the order of
// the impls.
TEST(Completion, InherentMethodsComeFirstThenThoseOfTheTraitsInScope) {
  // The whole answer is compared, in order, with methods, so any extra item such as a keyword or a
  // scope name also fails a case.
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<std::string> methods;
  };
  // Both traits live inside shapes, so neither is in scope in the appended code until a use or a
  // bound brings it in.
  const char* shapes =
      "mod shapes { pub trait Area { fn area(&self) {} } pub trait Hidden { fn hidden(&self) {} } }\n";
  // In the first case Hidden is implemented before Area and the inherent impl comes last. The
  // expected list is still own then area, and hidden is left out because only Area is imported.
  // The block case imports Area inside f itself; the bound case has neither an impl nor an import.
  const Case cases[] = {
      {"a trait out of scope is left out",
       "use shapes::Area;\nstruct S;\nimpl shapes::Hidden for S {}\nimpl shapes::Area for S {}\n"
       "impl S { fn own(&self) {} }\nfn f(s: S) { s.$0 }",
       {"own", "area"}},
      {"a trait imported as _",
       "use shapes::Area as _;\nstruct S;\nimpl shapes::Area for S {}\nfn f(s: S) { s.$0 }",
       {"area"}},
      {"a trait of the module",
       "trait Own { fn mine(&self) {} }\nstruct S;\nimpl Own for S {}\nimpl S { fn own(&self) {} }\n"
       "fn f(s: S) { s.$0 }",
       {"own", "mine"}},
      {"a block importing items of its own keeps every trait",
       "struct S;\nimpl shapes::Area for S {}\nfn f(s: S) { use shapes::Area; s.$0 }",
       {"area"}},
      {"a bound needs no import", "fn f<T: shapes::Area>(t: T) { t.$0 }", {"area"}},
  };
  for (const Case& c : cases) {
    EngineFixture fx(std::string(shapes) + c.fixture);
    auto answer = fx.analysis().completions(fx.cursor());
    ASSERT_TRUE(answer.ok()) << c.name;
    std::vector<std::string> methods;
    // The lookups are gathered in answer order, so EXPECT_EQ also checks ordering and count.
    for (const auto& item : *answer) methods.push_back(item.lookup);
    EXPECT_EQ(methods, c.methods) << c.name;
  }
}

// After a dot, a trait's methods only where the trait is in scope, and nothing that another crate
// keeps private or hides from its documentation.
TEST(Completion, TraitMethodsNeedTheirTraitInScope) {
  struct Case {
    const char* name;
    const char* app;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // The //- headers split this text into files, each naming its crate and dependencies. The app
  // file header comes last, so each case's code and its $0 land in app. Every trait has a blanket
  // impl over all T, so app's S implements all of them, and the cases differ only in visibility,
  // doc(hidden) and imports.
  const char* dep =
      "//- /dep/lib.rs crate:dep\n"
      "pub mod borrow { pub trait Borrow { fn borrow(&self) {} } impl<T> Borrow for T {} }\n"
      "mod sealed { pub trait Bound { fn lower_bound(&self) {} } impl<T> Bound for T {} }\n"
      "pub(crate) trait Inner { fn inner(&self) {} }\nimpl<T> Inner for T {}\n"
      "pub trait Total { #[doc(hidden)] fn assert_total(&self) {} fn total(&self) {} }\n"
      "impl<T> Total for T {}\n"
      "#[doc(hidden)] pub trait Quiet { fn quiet(&self) {} }\nimpl<T> Quiet for T {}\n"
      "pub struct W;\nimpl W { #[doc(hidden)] pub fn secret(&self) {} pub fn open(&self) {} }\n"
      "//- /src/lib.rs crate:app deps:dep\n";
  // A glob of dep brings in Total but not the crate-private Inner or Bound from the private sealed
  // module. doc(hidden) hides assert_total, Quiet and W::secret across crates, yet app's own
  // hidden mine is offered. A use in a block that has ended no longer counts, drop is not offered,
  // and inside impl m::Tr the other method of Tr needs no import.
  const Case cases[] = {
      {"no trait imported",
       "struct S;\nfn f(s: S) { s.$0 }",
       {},
       {"borrow", "lower_bound", "inner", "total"}},
      {"a use line", "use dep::borrow::Borrow;\nstruct S;\nfn f(s: S) { s.$0 }", {"borrow"}, {"total"}},
      {"a use as _", "use dep::borrow::Borrow as _;\nstruct S;\nfn f(s: S) { s.$0 }", {"borrow"}, {}},
      {"a glob import", "use dep::borrow::*;\nstruct S;\nfn f(s: S) { s.$0 }", {"borrow"}, {}},
      {"a use in the block around",
       "struct S;\nfn f(s: S) { use dep::borrow::Borrow; s.$0 }",
       {"borrow"},
       {}},
      {"a use in a block that has ended",
       "struct S;\nfn f(s: S) { { use dep::borrow::Borrow; } s.$0 }",
       {},
       {"borrow"}},
      {"a glob of another crate brings in its public traits only",
       "use dep::*;\nstruct S;\nfn f(s: S) { s.$0 }",
       {"total"},
       {"inner", "lower_bound"}},
      {"items another crate hides",
       "use dep::*;\nstruct S;\nfn f(s: S) { s.$0 }",
       {"total"},
       {"assert_total", "quiet"}},
      {"an inherent method another crate hides", "fn f(w: dep::W) { w.$0 }", {"open"}, {"secret"}},
      {"the crate's own hidden items",
       "struct S;\nimpl S { #[doc(hidden)] fn mine(&self) {} }\nfn f(s: S) { s.$0 }",
       {"mine"},
       {}},
      {"a trait of a child module, not imported",
       "mod m { pub trait Tr { fn tr(&self) {} } impl<T> Tr for T {} }\nstruct S;\nfn f(s: S) { s.$0 }",
       {},
       {"tr"}},
      {"a destructor is not called by name",
       "trait Drop { fn drop(&mut self); }\nstruct S;\nimpl Drop for S { fn drop(&mut self) {} }\n"
       "impl S { fn close(&self) {} }\nfn f(s: S) { s.$0 }",
       {"close"},
       {"drop"}},
      {"the trait that the impl around implements",
       "mod m { pub trait Tr { fn go(&self); fn other(&self) {} } }\nstruct S;\n"
       "impl m::Tr for S { fn go(&self) { self.$0 } }",
       {"other"},
       {}},
  };
  for (const Case& c : cases) {
    EngineFixture fx(std::string(dep) + c.app);
    auto answer = fx.analysis().completions(fx.cursor());
    ASSERT_TRUE(answer.ok()) << c.name;
    auto offered = [&](std::string_view name) {
      return std::any_of(answer->begin(), answer->end(), [&](auto& item) { return item.lookup == name; });
    };
    // EXPECT rather than ASSERT, so every missing or unexpected name of a case is reported
    // together.
    for (const char* name : c.present) EXPECT_TRUE(offered(name)) << c.name << ": missing " << name;
    for (const char* name : c.absent) EXPECT_FALSE(offered(name)) << c.name << ": unexpected " << name;
  }
}

// The blanket impls of the traits in scope are all looked at, however many blanket impls the other
// crates of the project hold.
TEST(Completion, BlanketImplsInScopeAreOfferedWhateverTheProjectsSize) {
  // Runs once with big empty and once with 300 traits in big, each named Ti with method ti and a
  // blanket impl. app imports none of them, so in both runs the answer must be exactly borrow,
  // with no t method and borrow not lost.
  for (int others : {0, 300}) {
    std::string text = "//- /big/lib.rs crate:big\n";
    for (int i = 0; i < others; ++i)
      text += "pub trait T" + std::to_string(i) + " { fn t" + std::to_string(i) + "(&self) {} } impl<X> T" +
              std::to_string(i) + " for X {}\n";
    text +=
        "//- /dep/lib.rs crate:dep\npub trait Borrow { fn borrow(&self) {} }\nimpl<T> Borrow for T {}\n"
        "//- /src/lib.rs crate:app deps:big,dep\nuse dep::Borrow;\nstruct S;\nfn f(s: S) { s.$0 }\n";
    EngineFixture fx(text);
    auto answer = fx.analysis().completions(fx.cursor());
    ASSERT_TRUE(answer.ok()) << others;
    std::vector<std::string> methods;
    for (const auto& item : *answer) methods.push_back(item.lookup);
    EXPECT_EQ(methods, std::vector<std::string>{"borrow"}) << others << " blanket impls elsewhere";
  }
}

// A macro's lookup carries its trailing !, so the search is for shout! and would miss an item
// whose lookup is plain shout.
TEST(Completion, MacrosAreListedWithTheirBang) {
  EngineFixture fx("macro_rules! shout { () => {} } fn f() { sh$0 }");
  auto answer = fx.analysis().completions(fx.cursor());
  ASSERT_TRUE(answer.ok());
  auto it = std::find_if(answer->begin(), answer->end(), [](auto& item) { return item.lookup == "shout!"; });
  ASSERT_NE(it, answer->end());
  EXPECT_EQ(it->kind, CompletionKind::kMacro);
}

}  // namespace
}  // namespace kovix::testing
