// Every use is a use: references through pattern shorthands, variants in patterns and `Self`;
// definitions of trait items named through a type and of associated types in paths; completion
// of tuple elements, of blanket impls' methods and of methods alone where a call is written.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Short names for the table rows.
constexpr Ask D = Ask::kDefinition, R = Ask::kReferences, C = Ask::kCompletion;

// Reference rows put the declaration in the first «...» and every reference after it in file
// order, the cursor's own place included. The Self rows check that `Self` counts as a use only
// inside an impl of that struct. Definition rows accept a single target: the impl's method where
// the impl writes one, else the trait's default. Completion rows list lookups that must appear
// and, with a leading '-', ones that must not: "0 1 -2" wants the first two tuple elements and no
// third.
const Check kChecks[] = {
    // References.
    {"a field through a pattern's shorthand", R,
     "struct S { «x$0»: u8, y: u8 } fn f(s: S) -> u8 { match s { S { «x», .. } => x } }"},
    {"a field through a let pattern's shorthand, ref and mut ones too", R,
     "struct S { «x»: u8 } fn f(s: S, t: &S, u: S) { let S { «x» } = s; let S { ref «x» } = t; "
     "let S { mut «x» } = u; } fn g(s: S) -> u8 { s.«x$0» }"},
    {"a field through a variant's pattern shorthand", R,
     "enum E { A { «n»: u8 }, B } fn f(e: E) -> u8 { match e { E::A { «n» } => n, E::B => 0 } } "
     "fn g() -> E { E::A { «n$0»: 1 } }"},
    {"the local a pattern's shorthand declares", R,
     "struct S { x: u8 } fn f(s: S) -> u8 { let S { «x» } = s; «x$0» + «x» }"},
    {"a variant through nested, or-patterns and Self", R,
     "enum E { «A», B } impl E { fn is_a(&self) -> bool { matches!(self, Self::«A») } } "
     "fn f(e: Option<E>) { match e { Some(E::«A») | Some(E::B) => {} None => {} } "
     "if let Some(E::«A$0» | E::B) = e {} }"},
    {"a struct through Self", R,
     "struct «S» { v: u8 } impl «S» { fn new() -> «Self» { «Self» { v: 0 } } "
     "fn get(&self) -> u8 { let «Self» { v } = self; *v } } fn f() -> «S$0» { «S»::new() }"},
    {"a struct in impls of other types", R,
     "struct «S»; struct T; impl From<«S»> for T { fn from(_: «S») -> T { T } } "
     "impl T { fn make() -> «S$0» { «S» } }"},
    {"Self in an impl of another type is not a use", R,
     "struct «S»; struct T; impl T { fn new() -> Self { T } fn s() -> «S$0» { «S» } }"},

    // Definitions.
    // As for a method call, the impl's method where the impl writes one.
    {"a trait method named through a type", D,
     "trait Tr { fn frobnicate() -> u8; } struct Foo; impl Tr for Foo { fn «frobnicate»() -> u8 { 1 } } "
     "fn f() { Foo::frobnicate$0(); }"},
    {"a trait's default method named through a type", D,
     "trait Tr { fn «frobnicate»() -> u8 { 1 } } struct Foo; impl Tr for Foo {} "
     "fn f() { Foo::frobnicate$0(); }"},
    {"a trait method named through a type of another module", D,
     "mod m { pub trait Tr { fn frobnicate(&self) -> u8; } pub struct Foo; "
     "impl Tr for Foo { fn «frobnicate»(&self) -> u8 { 1 } } } use m::Tr; "
     "fn f(x: &m::Foo) { m::Foo::frobnicate$0(x); }"},
    {"T::Item through a bound", D,
     "trait It { type «Item»; fn next(&mut self) -> Option<Self::Item>; } fn f<T: It>(x: T::Item$0) {}"},
    {"T::Item through a where clause of an impl", D,
     "trait It { type «Item»; } struct W<T>(T); impl<T> W<T> where T: It { fn g(&self, x: T::Item$0) {} }"},
    {"<T as Trait>::Output of a generic trait", D,
     "trait Add<R> { type «Output»; } fn f<T: Add<u8>>(x: <T as Add<u8>>::Output$0) {}"},
    {"Self::Assoc through a supertrait", D,
     "trait A { type «Assoc»; } trait B: A { fn get(&self) -> Self::Assoc$0; }"},
    {"T::Assoc through a supertrait of the bound", D,
     "trait A { type «Assoc»; } trait B: A {} fn f<T: B>(x: T::Assoc$0) {}"},
    {"a module whose name is also a type's", D,
     "mod «u8» { pub const MAX: u8 = 1; } fn f() -> u8 { u8$0::MAX }"},
    {"an item of a module whose name is also a type's", D,
     "mod u8 { pub fn «parse»() -> u8 { 1 } } fn f() -> u8 { u8::parse$0() }"},

    // Completion.
    {"a tuple's elements", C, "fn f() { let b = (0, 3.14); b.$0 }", "0 1 -2"},
    {"a reference to a tuple's elements", C, "fn f(b: &(u8, char, bool)) { b.$0 }", "0 1 2 -3"},
    {"a blanket impl's method where its trait is in scope", C,
     "trait Tr { fn go(&self) {} } impl<T> Tr for T {} struct S; fn f(s: S) { s.$0 }", "go"},
    {"a blanket impl's method is not offered where its trait is out of scope", C,
     "mod m { pub trait Tr { fn go(&self) {} } impl<T> Tr for T {} } struct S; fn f(s: S) { s.$0 }", "-go"},
    {"a blanket impl's method on a primitive", C,
     "trait Tr { fn go(&self) {} } impl<T> Tr for T {} fn f(n: u32) { n.$0 }", "go"},
    {"methods alone where a call is being written", C,
     "struct S { len: u8 } impl S { fn size(&self) -> u8 { 0 } } fn f(s: S) { s.$0() }", "size -len"},
    {"a tuple's elements are not offered where a call is being written", C, "fn f(b: (u8, u8)) { b.$0() }",
     "-0 -1"},
};

class EveryUseTest : public ::testing::TestWithParam<Check> {};
// Every row runs through check() on its own fixture.
TEST_P(EveryUseTest, Answers) { check(GetParam()); }
// One instance per row, under the prefix Uses.
INSTANTIATE_TEST_SUITE_P(Uses, EveryUseTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
