// Trait items are found through the bounds of type parameters and `where` clauses, through `Self`
// in a trait, through `T::f` and `<T as Trait>::f`, `impl Trait` and `dyn Trait`; an item of a
// trait impl leads to the trait's declaration.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Runs the engine's definition, references, hover and completion queries over small Rust sources
// about traits, with one test case per table row. Each row holds a title, the query kind, and a
// source in which $0 marks the cursor and the spans in « » mark the declarations the query should
// lead to. Hover and completion rows add the expected text. The rows feed a value-parameterized
// gtest fixture whose single test passes each row to check, so a new case needs only a new row.
// The one-letter constants shorten the Ask values so that each row stays on a few lines.
constexpr Ask D = Ask::kDefinition, R = Ask::kReferences, H = Ask::kHover, C = Ask::kCompletion;

// Most positive rows sit next to a negative twin. A row without a « » span expects no target; for
// example, T: A + B where both traits declare go is ambiguous. A hover row whose expected text is
// nullptr expects no hover at all. In the Iterator<Item = u8> row, next returns
// Option<Self::Item>, so n hovers as Option<u8>. A bare I::Item bound gives t no type. D: Display
// meets the bounds of impl<T: Display + ?Sized>, so to_text leads to the trait's declaration,
// while D: Debug meets none. In completion text, new carries a leading minus, and new is the only
// listed function without self.
const Check kChecks[] = {
    {"method through a bound", D,
     "trait Shape { fn «area»(&self) -> f64; } fn f<T: Shape>(t: &T) { t.area$0(); }"},
    {"method through a where clause", D,
     "trait Shape { fn «area»(&self) -> f64; } fn f<T>(t: T) where T: Shape { t.area$0(); }"},
    {"method through a supertrait", D,
     "trait Base { fn «id»(&self) -> u8; } trait Shape: Base {} fn f<T: Shape>(t: &T) { t.id$0(); }"},
    {"bound of an impl's parameter", D,
     "trait Shape { fn «area»(&self); } struct W<T>(T); impl<T: Shape> W<T> { fn g(&self, t: T) { "
     "t.area$0(); } }"},
    {"two bounds with the method give no answer", D,
     "trait A { fn go(&self); } trait B { fn go(&self); } fn f<T: A + B>(t: T) { t.go$0(); }"},
    {"method of impl Trait", D, "trait Shape { fn «area»(&self); } fn f(s: impl Shape) { s.area$0(); }"},
    {"method of dyn Trait", D, "trait Shape { fn «area»(&self); } fn f(s: &dyn Shape) { s.area$0(); }"},
    {"self in a default body", D,
     "trait Shape { fn «area»(&self) -> f64; fn twice(&self) -> f64 { self.area$0() } }"},
    {"a method through the bound of a blanket impl's parameter", D,
     "trait V { fn «exp»(&self); } trait E { fn fmt(&self); } impl<T> E for T where T: V { fn fmt(&self) { "
     "self.exp$0() } }"},
    {"the pointee's method in an impl for mutable references", D,
     "trait Tr { fn «go»(&mut self); } impl<'a, A: ?Sized + Tr> Tr for &'a mut A { fn go(&mut self) { "
     "(**self).go$0() } }"},
    {"the pointee's method in an impl for references bounded by a where clause", D,
     "trait Tr { fn «go»(&self); } impl<'a, A: ?Sized> Tr for &'a A where A: Tr { fn go(&self) { "
     "(**self).go$0() } }"},
    {"a method of the items an iterable's bound names", D,
     "trait IntoIterator { type Item; } trait Show { fn «show»(&self); }\n"
     "fn all<I>(iter: I) where I: IntoIterator, I::Item: Show { for t in iter { t.show$0(); } }"},
    {"a method of the items a bound binds", D,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "trait Into { fn «into_de»(self); } struct Seq<I> { iter: I }\n"
     "impl<I, T> Seq<I> where I: Iterator<Item = T>, T: Into { fn f(&mut self) { if let Option::Some(v) = "
     "self.iter.next() { v.into_de$0(); } } }"},
    {"the items a bound binds are of the bound type", H,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "fn f<I: Iterator<Item = u8>>(mut i: I) { let n$0 = i.next(); }",
     "let n: Option<u8>"},
    {"a method of the items an impl's where clause bounds", D,
     "trait IntoIterator { type Item; } trait Show { fn «show»(&self); } struct W<I>(I);\n"
     "impl<I> W<I> where I: IntoIterator, I::Item: Show { fn all(self, iter: I) { for t in iter { "
     "t.show$0(); } } }"},
    {"the items an iterable's bound names show no type", H,
     "trait IntoIterator { type Item; } trait Show { fn show(&self); }\n"
     "fn all<I>(iter: I) where I: IntoIterator, I::Item: Show { for t$0 in iter {} }",
     "let t"},
    {"a method of a trait object with a lifetime bound", D,
     "trait It<'a, T> { fn «clone_box»(&self) -> u8; }\n"
     "fn c<'a, T>(inner: &(dyn It<'a, T> + 'a)) { inner.clone_box$0(); }"},
    {"a method of a trait object with a lifetime argument", D,
     "trait It<'a, T> { fn «clone_box»(&self) -> u8; }\n"
     "fn c<'a, T>(inner: &dyn It<'a, T>) { inner.clone_box$0(); }"},
    {"self in an impl for a reference to a parameter", H,
     "trait Tr { fn go(&mut self); } impl<'a, A: ?Sized + Tr> Tr for &'a mut A { fn go(&mut self$0) {} }",
     "self: &mut &mut A"},
    {"a blanket impl's method on a parameter its bounds admit names the trait's", D,
     "trait Display {} trait ToText { fn «to_text»(&self) -> u8; }\n"
     "impl<T: Display + ?Sized> ToText for T { fn to_text(&self) -> u8 { 0 } }\n"
     "fn f<D: Display>(d: &D) { d.to_text$0(); }"},
    {"a blanket impl whose bounds the parameter lacks gives nothing", D,
     "trait Display {} trait Debug {} trait ToText { fn to_text(&self) -> u8; }\n"
     "impl<T: Display> ToText for T { fn to_text(&self) -> u8 { 0 } }\n"
     "fn f<D: Debug>(d: &D) { d.to_text$0(); }"},
    {"a blanket impl's method gives its type on a parameter", H,
     "trait Display {} struct Text; trait ToText { fn to_text(&self) -> Text; }\n"
     "impl<T: Display + ?Sized> ToText for T { fn to_text(&self) -> Text { Text } }\n"
     "fn f<D: Display>(d: &D) { let t$0 = d.to_text(); }",
     "let t: Text"},
    {"Self path in a trait", D, "trait Make { fn «make»() -> Self; fn again() -> Self { Self::make$0() } }"},
    {"T::f", D, "trait Make { fn «make»() -> Self; } fn f<T: Make>() -> T { T::make$0() }"},
    {"<T as Trait>::f", D,
     "trait Make { fn «make»() -> Self; } fn f<T: Make>() -> T { <T as Make>::make$0() }"},
    {"<S as Trait>::f names the trait's item", D,
     "trait Make { fn «make»() -> Self; } struct S; impl Make for S { fn make() -> S { S } } fn f() { <S as "
     "Make>::make$0(); }"},
    {"chained through a trait method's Self return", D,
     "trait Step { fn next(&self) -> Self; fn «done»(&self) -> bool; } fn f<T: Step>(t: T) { "
     "t.next().done$0(); }"},
    {"an associated type known by its bounds", D,
     "trait Bound { fn «step»(self) -> Self; } trait Interval { type B: Bound; fn lower(&self) -> Self::B; } "
     "fn f<I: Interval>(i: I) { i.lower().step$0(); }"},
    {"Self's associated type in a default body", D,
     "trait Bound { fn «step»(self) -> Self; } trait Interval { type B: Bound; fn lower(&self) -> Self::B; "
     "fn g(&self) { self.lower().step$0(); } }"},
    {"an associated type of a parameter, by path", D,
     "trait Bound { fn «step»(self) -> Self; } trait Interval { type B: Bound; } fn f<I: Interval>(b: I::B) "
     "{ b.step$0(); }"},
    {"an associated type without bounds has no methods", D,
     "trait Bound { fn step(self) -> Self; } trait Interval { type B; fn lower(&self) -> Self::B; } "
     "fn f<I: Interval>(i: I) { i.lower().step$0(); }"},
    {"Self::f() in a trait gives Self", D,
     "trait Base { fn make() -> Self; } trait Shape: Base { fn «grow»(&mut self); fn twice() { let mut s = "
     "Self::make(); "
     "s.grow$0(); } }"},
    {"T::f() gives T", D,
     "trait Make { fn new() -> Self; fn «go»(&self); } fn f<T: Make>() { T::new().go$0(); }"},
    {"an associated function through an associated type's bound", D,
     "trait Bound { fn «min»() -> Self; } trait Interval { type B: Bound; } fn f<I: Interval>() { "
     "I::B::min$0(); }"},
    {"impl item name leads to the trait's declaration", D,
     "trait Shape { fn «area»(&self); } struct S; impl Shape for S { fn area$0(&self) {} }"},
    {"inherent impl item name is its own target", D, "struct S; impl S { fn «area$0»(&self) {} }"},
    {"an unbounded parameter has no methods", D, "fn f<T>(t: T) { t.area$0(); }"},
    {"completion through a bound", C,
     "trait Shape { fn area(&self); fn new() -> Self; } fn f<T: Shape>(t: T) { t.$0 }", "area -new"},
    {"hover through a bound", H,
     "trait Shape { fn area(&self) -> f64; } fn f<T: Shape>(t: T) { t.area$0(); }", "fn area(&self) -> f64"},
    {"a derived trait's method", D,
     "trait Clone { fn «clone»(&self) -> Self; } #[derive(Debug, Clone)] struct P { x: u8 } fn f(p: P) { "
     "p.clone$0(); }"},
    {"a derived trait's method returns the type", D,
     "trait Clone { fn clone(&self) -> Self; } #[derive(Clone)] enum E { A } impl E { fn «is_a»(&self) -> "
     "bool { true } } "
     "fn f(e: E) { e.clone().is_a$0(); }"},
    {"a derived trait's associated function through the type", D,
     "mod traits { pub trait Default { fn «default»() -> Self; } } #[derive(traits::Default)] struct P; "
     "fn f() { P::default$0(); }"},
    {"a type without the derive has no such method", D,
     "trait Clone { fn clone(&self) -> Self; } #[derive(Debug)] struct P; fn f(p: P) { p.clone$0(); }"},
    {"completion offers a derived trait's methods", C,
     "trait Clone { fn clone(&self) -> Self; } #[derive(Clone)] struct P { x: u8 } fn f(p: P) { p.$0 }",
     "x clone"},
    {"a method of a trait not in scope does not resolve", D,
     "mod m { pub trait Tr { fn go(&self) {} } impl Tr for super::S {} } struct S; fn f(s: S) { s.go$0(); }"},
    {"a method of a trait imported by a use", D,
     "mod m { pub trait Tr { fn «go»(&self) {} } impl Tr for super::S {} } use m::Tr; struct S; "
     "fn f(s: S) { s.go$0(); }"},
    {"a method of a trait imported in the block", D,
     "mod m { pub trait Tr { fn «go»(&self) {} } impl Tr for super::S {} } struct S; "
     "fn f(s: S) { use m::Tr; s.go$0(); }"},
    {"a blanket impl's method needs its trait in scope", D,
     "mod m { pub trait Tr { fn go(&self) {} } impl<T> Tr for T {} } struct S; fn f(s: S) { s.go$0(); }"},
    {"no hover for a method of a trait not in scope", H,
     "mod m { pub trait Tr { fn go(&self) {} } impl Tr for super::S {} } struct S; fn f(s: S) { s.go$0(); }",
     nullptr},
    {"a chain's type through a trait not in scope is unknown", D,
     "mod m { pub trait Tr { fn make(&self) -> super::S { super::S } } impl Tr for super::S {} } struct S; "
     "impl S { fn own(&self) {} } fn f(s: S) { s.make().own$0(); }"},
    {"references of a trait method through bounds", R,
     "trait Shape { fn «area$0»(&self); } fn f<T: Shape>(t: T, u: &dyn Shape) { t.«area»(); u.«area»(); }"},
};

// The fixture is empty because all state comes from the Check that GetParam returns for the
// current instance.
class TraitsTest : public ::testing::TestWithParam<Check> {};
// Each instance hands its own row to check, declared in engine_checks.hpp, which runs the query
// the row names and compares the result with the row's marks or expected text.
TEST_P(TraitsTest, Answers) { check(GetParam()); }
// ValuesIn makes one test per element of kChecks. With no name generator, gtest names each test
// Traits/TraitsTest.Answers/N, where N is the row's index. Inserting a row in the middle therefore
// renumbers every row after it.
INSTANTIATE_TEST_SUITE_P(Traits, TraitsTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
