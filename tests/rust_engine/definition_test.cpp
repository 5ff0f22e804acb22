// Go to definition: each case marks the cursor with $0 and the expected target's name with «...»;
// a case without a mark expects no answer.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

// Runs go-to-definition at the $0 cursor of Rust fixtures and checks the target against the span
// marked with «...». Two tables drive two parameterized tests. In the single-file test, the answer
// must be exactly one target whose focus range equals the first mark and lies inside its full
// range, or nothing when the row has no mark. In the multi-file test, //- headers split the text
// into files and crates, and the target is matched by path against the last mark. Case holds a
// row's label, which is streamed into failures, and its fixture text.
struct Case {
  const char* name;
  const char* fixture;
};

// Rows without a mark expect no answer: a nested fn reading its parent's local, unknown names, a
// Vec whose type no fixture defines, a generic field of unknown type, a builtin type, and a method
// name shared by two trait impls. The turbofish and forwarding rows require the impl whose self
// type or bound fits the arguments, so W<P>, lacking It, reaches Ot's next. The const and Lit rows
// put a type and a value under one name, and the cursor's position decides which is found.
const Case kCases[] = {
    {"local let", "fn f() { let «x» = 1; let y = x$0 + 1; }"},
    {"shadowing takes the nearest let", "fn f() { let x = 1; let «x» = x + 1; x$0; }"},
    {"let initialiser sees the previous binding", "fn f() { let «x» = 1; let x = x$0 + 1; }"},
    {"parameter", "fn f(«a»: i32) -> i32 { a$0 }"},
    {"closure parameter", "fn f() { let g = |«v»: u8| v$0 + 1; }"},
    {"match arm binding", "enum E { A(i32) } fn f(e: E) { match e { E::A(«n») => n$0, } }"},
    {"match guard sees the arm's bindings",
     "fn f(o: (i32, i32)) { match o { («a», _) if a$0 > 0 => {} _ => {} } }"},
    {"if let binding", "struct S(i32); fn f(s: S) { if let S(«v») = s { v$0; } }"},
    {"while let binding", "fn f(mut it: u8) { while let «x» = it { x$0; } }"},
    {"for binding", "fn f() { for «i» in 0..3 { i$0; } }"},
    {"struct pattern shorthand", "struct P { x: i32 } fn f(p: P) { let P { «x» } = p; x$0; }"},
    {"function item", "fn «helper»() {} fn f() { helper$0(); }"},
    {"item in a function body", "fn f() { fn «inner»() {} inner$0(); }"},
    {"item in a block after its use", "fn f() { inner$0(); fn «inner»() {} }"},
    {"struct in a type", "struct «Point»; fn f(p: Point$0) {}"},
    {"struct literal", "struct «Point» { x: i32 } fn f() { Point$0 { x: 1 }; }"},
    {"struct field in literal", "struct Point { «x»: i32 } fn f() { Point { x$0: 1 }; }"},
    {"field access", "struct Point { «x»: i32 } fn f(p: Point) { p.x$0; }"},
    {"field through a reference", "struct Point { «x»: i32 } fn f(p: &Point) { p.x$0; }"},
    {"tuple struct constructor", "struct «Meters»(f64); fn f() { Meters$0(1.0); }"},
    {"enum variant path", "enum Color { «Red», Green } fn f() { Color::Red$0; }"},
    {"enum variant in pattern",
     "enum Color { «Red», Green } fn f(c: Color) { match c { Color::Red$0 => {}, _ => {} } }"},
    {"inherent method", "struct S; impl S { fn «go»(&self) {} } fn f(s: S) { s.go$0(); }"},
    {"associated function", "struct S; impl S { fn «new»() -> S { S } } fn f() { S::new$0(); }"},
    {"method on a constructed value",
     "struct S; impl S { fn new() -> Self { S } fn «go»(&self) {} } fn f() { let s = S::new(); s.go$0(); }"},
    {"trait method through an impl",
     "trait T { fn run(&self); } struct S; impl T for S { fn «run»(&self) {} } fn f(s: S) { s.run$0(); }"},
    {"trait default method",
     "trait T { fn «run»(&self) {} } struct S; impl T for S {} fn f(s: S) { s.run$0(); }"},
    {"associated const", "struct S; impl S { const «MAX»: u32 = 3; } fn f() { S::MAX$0; }"},
    {"Self in an impl", "struct «S»; impl S { fn new() -> Self$0 { S } }"},
    {"Self constructor path",
     "struct S; impl S { fn «new»() -> Self { S } fn make() -> Self { Self::new$0() } }"},
    {"self parameter", "struct S { v: i32 } impl S { fn get(&«self») -> i32 { self$0.v } }"},
    {"method called with a turbofish",
     "struct S; impl S { fn «get»<T>(&self) -> Option<T> { None } } fn f(s: &S) { s.get$0::<u8>(); }"},
    {"a type's turbofish picks the impl for its arguments",
     "trait D { fn make() -> Self; } struct B<T: ?Sized>(*const T); struct C;\n"
     "impl D for B<C> { fn make() -> Self { loop {} } }\n"
     "impl D for B<str> { fn «make»() -> Self { loop {} } }\n"
     "fn f() { B::<str>::make$0(); }"},
    {"a type's turbofish picks a generic impl for its arguments",
     "trait D { fn make() -> Self; } struct B<T: ?Sized>(*const T);\n"
     "impl D for B<str> { fn make() -> Self { loop {} } }\n"
     "impl<T> D for B<[T]> { fn «make»() -> Self { loop {} } }\n"
     "fn f() { B::<[u8]>::make$0(); }"},
    {"an impl forwarding its trait to a parameter skips an argument without it",
     "trait It { fn next(&self); } trait Ot { fn next(&self); } struct W<I>(I); struct P; struct Q;\n"
     "impl It for Q { fn next(&self) {} }\n"
     "impl<I: It> It for W<I> { fn next(&self) {} }\n"
     "impl Ot for W<P> { fn «next»(&self) {} }\n"
     "fn f(w: W<P>) { w.next$0(); }"},
    {"an impl forwarding its trait to a parameter skips a slice without it",
     "trait It { fn len(&self); } trait Ot { fn len(&self); } struct W<I: ?Sized>(*const I);\n"
     "impl<I: It + ?Sized> It for W<I> { fn len(&self) {} }\n"
     "impl<T> Ot for W<[T]> { fn «len»(&self) {} }\n"
     "fn f(w: W<[u8]>) { w.len$0(); }"},
    {"an impl forwarding its trait to a parameter applies to an argument with it",
     "trait It { fn next(&self); } trait Ot { fn next(&self); } struct W<I>(I); struct P; struct Q;\n"
     "impl It for Q { fn next(&self) {} }\n"
     "impl<I> It for W<I> where I: It { fn «next»(&self) {} }\n"
     "impl Ot for W<P> { fn next(&self) {} }\n"
     "fn f(w: W<Q>) { w.next$0(); }"},
    {"a match whose other arms diverge has its one arm's type",
     "enum R<T, E> { Ok(T), Err(E) } use R::*; trait M { fn «end»(self) -> R<(), ()>; }\n"
     "trait Ser { type Map: M; fn map(self) -> R<Self::Map, ()>; }\n"
     "fn f<S: Ser>(s: S) -> R<(), ()> { let m = match s.map() { Ok(v) => v, Err(e) => return Err(e) }; "
     "m.end$0() }"},
    {"a closure's parameter from a bound over every lifetime",
     "struct Cur; impl Cur { fn «ident»(&self) {} } struct P;\n"
     "impl P { fn step<F, R>(&self, f: F) -> R where F: for<'c> FnOnce(&'c Cur) -> R { loop {} } }\n"
     "fn g(p: P) { p.step(|cursor| cursor.ident$0()); }"},
    {"method on self", "struct S; impl S { fn «a»(&self) {} fn b(&self) { self.a$0(); } }"},
    {"generic parameter", "fn f<«T»>(t: T$0) {}"},
    {"lifetime", "fn f<«'a»>(x: &'a$0 str) -> &'a str { x }"},
    {"label", "fn f() { «'outer»: loop { loop { break 'outer$0; } } }"},
    {"macro_rules", "macro_rules! «twice» { ($e:expr) => { $e * 2 } } fn f() { twice$0!(3); }"},
    {"const", "const «LIMIT»: usize = 4; fn f() -> usize { LIMIT$0 }"},
    {"static", "static «NAME»: &str = \"x\"; fn f() { NAME$0; }"},
    {"type alias", "type «Id» = u32; fn f(i: Id$0) {}"},
    {"a method through self: Box<Self>",
     "struct S; impl S { fn «g»(&self) {} fn f(self: Box<Self>) { self.g$0(); } }"},
    {"a method through self: &Self",
     "struct S; impl S { fn «g»(&self) {} fn f(self: &Self) { self.g$0(); } }"},
    {"a method with a typed self is a method",
     "struct S; impl S { fn «g»(self: &Self) {} } fn f(s: S) { s.g$0(); }"},
    {"UFCS through Self",
     "trait Tr { fn «m»(); } struct S; impl Tr for S { fn m() {} } impl S { fn f() { <Self as Tr>::m$0(); } "
     "}"},
    {"a method called through Self",
     "struct S; impl S { fn «g»(&self) {} fn f(&self) { Self::g$0(self); } }"},
    {"inline module path", "mod util { pub fn «helper»() {} } fn f() { util::helper$0(); }"},
    {"use of an inline module item",
     "mod util { pub fn «helper»() {} } use util::helper; fn f() { helper$0(); }"},
    {"use group", "mod a { pub struct «X»; pub struct Y; } use a::{X, Y}; fn f(x: X$0) {}"},
    {"use glob", "mod a { pub fn «g»() {} } use a::*; fn f() { g$0(); }"},
    {"a name of use-as goes to the item it names",
     "mod a { pub fn «g»() {} } use a::g as h; fn f() { h$0(); }"},
    {"a module of use-as goes to the module",
     "mod «m» { pub fn g() {} } use self::m as n; fn f() { n$0::g(); }"},
    {"a block's use-as goes to the item", "mod a { pub fn «g»() {} } fn f() { use a::g as h; h$0(); }"},
    {"use path segment", "mod a { pub fn «g»() {} } use a::g$0;"},
    {"use self in a group", "mod a { pub mod «b» {} } use a::{b::{self$0}};"},
    {"super", "fn «top»() {} mod m { fn f() { super::top$0(); } }"},
    {"crate path", "mod m { pub struct «S»; } mod n { fn f(s: crate::m::S$0) {} }"},
    {"glob of the parent module", "struct «Config»; mod tests { use super::*; fn f(c: Config$0) {} }"},
    {"private items are seen by a child glob",
     "fn «hidden»() {} mod tests { use super::*; fn f() { hidden$0(); } }"},
    {"use inside a function", "mod a { pub fn «g»() {} } fn f() { use a::g; g$0(); }"},
    {"enum glob in a function",
     "enum K { «One», Two } fn f(k: K) { use K::*; match k { One$0 => {}, Two => {} } }"},
    {"nested function does not see outer locals", "fn f() { let x = 1; fn g() { x$0; } }"},
    {"unknown name", "fn f() { missing$0(); }"},
    {"method of an unknown type", "fn f(v: Vec<u8>) { v.len$0(); }"},
    {"two trait impls with one name",
     "trait A { fn go(&self); } trait B { fn go(&self); } struct S; impl A for S { fn go(&self) {} } impl B "
     "for S { fn go(&self) {} } fn f(s: S) { s.go$0(); }"},
    {"builtin type has no target", "fn f(x: u32$0) {}"},
    {"inside a macro call", "fn f() { let «x» = 1; println!(\"{}\", x$0); }"},
    {"declaration name is its own target", "fn «here$0»() {}"},
    {"non-ASCII text before the cursor", "fn f() { let «größe» = \"é€😀\"; let z = größe$0; }"},
    {"function return type chain",
     "struct A; struct B { «v»: i32 } impl A { fn b(&self) -> B { B { v: 1 } } } fn f(a: A) { a.b().v$0; }"},
    {"deref of a reference", "struct P { «x»: i32 } fn f(p: &P) { let q = *p; q.x$0; }"},
    {"let with annotation",
     "struct P { «x»: i32 } fn f() { let p: P = make(); p.x$0; } fn make() -> P { P { x: 1 } }"},
    {"generic struct field is not guessed",
     "struct W<T> { v: T } struct P { x: i32 } fn f<U>(w: W<U>) { w.v.x$0; }"},
    {"generic struct field of a known argument",
     "struct W<T> { v: T } struct P { «x»: i32 } fn f(w: W<P>) { w.v.x$0; }"},
    {"const parameter in an array type", "struct A<const «N»: usize> { xs: [u8; N$0] }"},
    {"const parameter of an impl",
     "struct A<const N: usize>; impl<const «M»: usize> A<M> { fn f() -> [u8; M$0] { loop {} } }"},
    {"const parameter as a value", "fn f<const «N»: usize>() -> usize { N$0 }"},
    {"const parameter in a self type's arguments",
     "struct A<const N: usize>; impl<const «M»: usize> A<M$0> {}"},
    {"array length is a value", "struct N {} const «N»: usize = 3; fn f() { let a = [0u8; N$0]; }"},
    {"array type length is a value", "struct N {} const «N»: usize = 3; fn f(a: [u8; N$0]) {}"},
    {"const generic argument",
     "struct A<const N: usize>; struct C {} const «C»: usize = 2; fn f(a: A<{ C$0 }>) {}"},
    {"const generic argument without braces",
     "struct A<const N: usize>; const «C»: usize = 2; fn f(a: A<C$0>) {}"},
    {"a use of a type and a function takes the type in a type",
     "mod a { pub enum «Lit» {} #[allow(non_snake_case)] pub fn Lit() {} } use a::Lit; fn f(l: Lit$0) {}"},
    {"a use of a type and a function takes the function in a call",
     "mod a { pub enum Lit {} #[allow(non_snake_case)] pub fn «Lit»() {} } use a::Lit; fn f() { Lit$0(); }"},
    {"a use of a type and a function takes the function as a value",
     "mod a { pub enum Lit {} #[allow(non_snake_case)] pub fn «Lit»() {} } use a::Lit; fn f() { g(Lit$0); }"},
    {"a glob of a type and a function takes the type in a type",
     "mod a { pub enum «Lit» {} #[allow(non_snake_case)] pub fn Lit() {} } use a::*; fn f(l: Lit$0) {}"},
    {"a re-exported type and function through a glob",
     "mod a { pub enum «Lit» {} #[allow(non_snake_case)] pub fn Lit() {} } mod b { pub use crate::a::Lit; } "
     "use b::*; fn f(l: Lit$0) {}"},
    {"a re-exported type and function, called through a glob",
     "mod a { pub enum Lit {} #[allow(non_snake_case)] pub fn «Lit»() {} } mod b { pub use crate::a::Lit; } "
     "use b::*; fn f() { Lit$0(); }"},
    {"a path's module beside a function of its name",
     "mod m { pub mod «parse» { pub struct P; } pub fn parse() {} } use m::parse; fn f(p: parse$0::P) {}"},
    {"a use path's module beside a function of its name",
     "mod m { pub mod «parse» { pub struct P; } pub fn parse() {} } use m::parse$0::P;"},
    {"a type through a module beside a function of its name",
     "mod m { pub mod parse { pub struct «P»; } pub fn parse() {} } use m::parse::P; fn f(p: P$0) {}"},
    {"a crate path's module beside a function of its name",
     "mod «parse» { pub struct P; } pub fn parse() {} mod n { fn f(p: crate::parse$0::P) {} }"},
};

class DefinitionTest : public ::testing::TestWithParam<Case> {};

// answer is an ok-checked result holding an optional list of targets, hence the double dereference
// below.
TEST_P(DefinitionTest, FindsTheMarkedTarget) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().goto_definition(fx.cursor());
  ASSERT_TRUE(answer.ok());
  if (fx.mark_count() == 0) {
    // Either no list or an empty list passes for a row without a mark.
    EXPECT_TRUE(!answer->has_value() || (*answer)->empty()) << c.name;
    return;
  }
  ASSERT_TRUE(answer->has_value()) << c.name;
  // Exactly one target is required, so an answer listing several candidates fails even when one of
  // them is the marked one.
  ASSERT_EQ((*answer)->size(), 1u) << c.name;
  const auto& target = (**answer)[0];
  // The first mark, as file and range; each row of kCases has at most one «...», so this is the
  // only mark.
  auto [file, range] = fx.mark(0);
  EXPECT_EQ(target.file, file) << c.name;
  ASSERT_TRUE(target.focus_range.has_value()) << c.name;
  // On a mismatch the received start and end offsets are printed, so the wrong span can be located
  // in the fixture.
  EXPECT_EQ(*target.focus_range, range)
      << c.name << ": got " << target.focus_range->start << ".." << target.focus_range->end;
  // The name's span must lie within the declaration's full range, as checked by covers.
  EXPECT_TRUE(target.full_range.covers(*target.focus_range)) << c.name;
}

// Makes one test per kCases row under the Constructs prefix.
INSTANTIATE_TEST_SUITE_P(Constructs, DefinitionTest, ::testing::ValuesIn(kCases));

// Several files: mod files in both layouts, #[path], and crates that depend on each other.
struct FileCase {
  // Row label, streamed into each failure message.
  const char* name;
  const char* fixture;
};

// Raw strings keep each //- header at the start of its own line; a header may name a crate and its
// deps. The module-name row puts an empty «» at the start of util.rs, so the whole file is the
// target. The non-ASCII row has an extra mark inside a comment, and the test reads the last mark,
// which is the function's name.
const FileCase kFileCases[] = {
    {"mod file beside the root", R"(//- /src/lib.rs
mod util;
fn f() { util::helper$0(); }
//- /src/util.rs
pub fn «helper»() {})"},
    {"mod.rs layout", R"(//- /src/lib.rs
mod net;
use net::Socket;
fn f(s: Socket$0) {}
//- /src/net/mod.rs
pub struct «Socket»;)"},
    {"nested mod file of a non-mod-rs file", R"(//- /src/lib.rs
mod a;
fn f() { a::b::deep$0(); }
//- /src/a.rs
pub mod b;
//- /src/a/b.rs
pub fn «deep»() {})"},
    {"path attribute", R"(//- /src/lib.rs
#[path = "other/place.rs"]
mod moved;
fn f() { moved::there$0(); }
//- /src/other/place.rs
pub fn «there»() {})"},
    {"module name goes to the file", R"(//- /src/lib.rs
mod util;
fn f() { util$0::helper(); }
//- /src/util.rs
«»pub fn helper() {})"},
    {"dependency crate", R"(//- /dep/lib.rs crate:dep
pub fn «shared»() {}
//- /src/lib.rs crate:app deps:dep
fn f() { dep::shared$0(); }
)"},
    {"re-export through a dependency", R"(//- /dep/lib.rs crate:dep
mod inner { pub struct «Thing»; }
pub use inner::Thing;
//- /src/lib.rs crate:app deps:dep
use dep::Thing;
fn f(t: Thing$0) {}
)"},
    {"method from an impl in another file", R"(//- /src/lib.rs
mod ty;
mod ext;
fn f(w: ty::Widget) { w.draw$0(); }
//- /src/ty.rs
pub struct Widget;
//- /src/ext.rs
impl crate::ty::Widget { pub fn «draw»(&self) {} }
)"},
    {"macro_export from another module", R"(//- /src/lib.rs
mod macros;
fn f() { shout$0!(); }
//- /src/macros.rs
#[macro_export]
macro_rules! «shout» { () => {} }
)"},
    {"non-ASCII text in another file", R"(//- /src/lib.rs
mod wörter;
fn f() { wörter::grüße$0(); }
//- /src/wörter.rs
// «größer» als
pub fn «grüße»() {}
)"},
};

class MultiFileDefinitionTest : public ::testing::TestWithParam<FileCase> {};

// Every row marks a target, so an absent or empty answer always fails here, unlike in the
// single-file test.
TEST_P(MultiFileDefinitionTest, FindsTheMarkedTarget) {
  const FileCase& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().goto_definition(fx.cursor());
  ASSERT_TRUE(answer.ok());
  ASSERT_TRUE(answer->has_value()) << c.name;
  ASSERT_EQ((*answer)->size(), 1u) << c.name;
  const auto& target = (**answer)[0];
  // The last mark is the target; earlier marks, such as the one in a comment of the non-ASCII row,
  // are not matched.
  auto [file, range] = fx.mark(fx.mark_count() - 1);
  // Both sides are mapped through path_of before comparing, so the target must be the file named
  // by the mark's header.
  EXPECT_EQ(fx.path_of(target.file), fx.path_of(file)) << c.name;
  // An empty mark stands for a whole module file. The target then has no focus range, and its full
  // range starts at offset 0.
  if (range.start == range.end) {
    EXPECT_FALSE(target.focus_range.has_value()) << c.name << ": a module file has no name to focus";
    EXPECT_EQ(target.full_range.start, 0u) << c.name;
  } else {
    ASSERT_TRUE(target.focus_range.has_value()) << c.name;
    EXPECT_EQ(*target.focus_range, range) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MultiFileDefinitionTest, ::testing::ValuesIn(kFileCases));

}  // namespace
}  // namespace kovix::testing
