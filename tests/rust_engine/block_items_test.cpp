// Items declared in a block form a scope of their own, as a module's do: their impls give their
// types methods and associated items, and they shadow the items outside.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Single-letter aliases keep each row of kChecks short; the second field of a row picks which
// question is asked at the `$0` cursor of its fixture.
constexpr Ask D = Ask::kDefinition, R = Ask::kReferences, H = Ask::kHover, C = Ask::kCompletion;

// Each row is a name, a question, fixture text and, for hover and completion, the expected text.
// The «» marks hold the ranges expected as answers, the way cfg_test.cpp marks its targets. Rows
// with no mark, such as the unknown method or the two trait impls that both define `go`, are the
// ones whose names say no answer is expected.
const Check kChecks[] = {
    {"method of a block struct", D,
     "fn app() { struct Foo; impl Foo { fn «frobnicate»(&self) {} } fn bar(foo: &Foo) { foo.frobnicate$0(); "
     "} }"},
    {"method hover", H,
     "fn app() { struct Foo; impl Foo { fn frobnicate(&self) {} } fn bar(foo: &Foo) { foo.frobnicate$0(); } "
     "}",
     "fn frobnicate(&self)"},
    {"method completion", C,
     "fn app() { struct Foo { n: u8 } impl Foo { fn frobnicate(&self) {} fn make() -> Foo { Foo { n: 0 } } "
     "}\n"
     "fn bar(foo: &Foo) { foo.$0 } }",
     "frobnicate n -make -bar"},
    {"method references", R,
     "fn app() { struct Foo; impl Foo { fn «frobnicate$0»(&self) {} } let f = Foo; f.«frobnicate»(); "
     "Foo::«frobnicate»(&f); }"},
    {"field of a block struct", D, "fn app() { struct P { «x»: i32 } let p = P { x: 1 }; p.x$0; }"},
    {"field in a literal", D, "fn app() { struct P { «x»: i32 } let p = P { x$0: 1 }; }"},
    {"field completion on a literal's type", C,
     "fn app() { struct P { width: i32 } let p = P { width: 1 }; p.$0 }", "width"},
    {"associated function through the path", D,
     "fn app() { struct S; impl S { fn «new»() -> S { S } } let s = S::new$0(); }"},
    {"associated const", D, "fn app() { struct S; impl S { const «MAX»: u8 = 1; } S::MAX$0; }"},
    {"method on a constructed value", D,
     "fn app() { struct S; impl S { fn new() -> Self { S } fn «go»(&self) {} } let s = S::new(); s.go$0(); "
     "}"},
    {"self inside a block impl", D,
     "fn app() { struct S { «v»: u8 } impl S { fn get(&self) -> u8 { self.v$0 } } }"},
    {"trait impl of a block type", D,
     "trait Show { fn show(&self); } fn app() { struct S; impl Show for S { fn «show»(&self) {} } "
     "S.show$0(); }"},
    {"variant of a block enum", D, "fn app() { enum E { «A», B } let e = E::A$0; }"},
    {"variant completion", C, "fn app() { enum Mode { Light, Dark } let m = Mode::$0; }", "Light Dark"},
    {"variant field in a pattern", D,
     "fn app() { enum E { V { «n»: u8 } } let e = E::V { n: 1 }; if let E::V { n$0: m } = e {} }"},
    {"block item shadows the module's", D,
     "struct Foo; impl Foo { fn go(&self) {} } fn app() { struct Foo; impl Foo { fn «go»(&self) {} } "
     "Foo.go$0(); }"},
    {"an inner block's own type of that name takes its own impl", D,
     "fn app() { struct S; impl S { fn go(&self) {} } { struct S; impl S { fn «go»(&self) {} } S.go$0(); } "
     "}"},
    {"an impl in a nested block still counts", D,
     "fn app() { struct S; { impl S { fn «go»(&self) {} } } S.go$0(); }"},
    {"a module item's methods are unchanged", D,
     "struct S; impl S { fn «go»(&self) {} } fn app() { S.go$0(); }"},
    {"use inside a block", D, "mod m { pub struct «T»; } fn app() { use m::T; let t: T$0; }"},
    {"two impls with the name give no answer", D,
     "fn app() { struct S; trait A { fn go(&self); } trait B { fn go(&self); } impl A for S { fn go(&self) "
     "{} }\n"
     "impl B for S { fn go(&self) {} } S.go$0(); }"},
    {"an unknown method gives no answer", D, "fn app() { struct S; impl S { fn go(&self) {} } S.stop$0(); }"},
    {"a block's item is seen in a function nested in the block", D,
     "fn app() { enum «E» { A } fn g() -> E$0 { E::A } }"},
    {"a block's item is seen in an impl nested in the block", D,
     "fn app() { enum E { «A» } struct V; impl V { fn g(&self) -> E { E::A$0 } } }"},
    {"a block's item is seen two functions down", D,
     "trait De { fn de() -> Self; }\nfn app() { enum «Field» { A } impl De for Field { fn de() -> Self { "
     "struct V; impl V { fn v(&self) -> Field$0 { Field::A } } Field::A } } }"},
    {"closure block items", D, "fn app() { let c = || { struct K; impl K { fn «k»(&self) {} } K.k$0(); }; }"},
};

// The fixture holds no state of its own; each Check of the table becomes one instance.
class BlockItemsTest : public ::testing::TestWithParam<Check> {};
// All the work is in check() from engine_checks.hpp, which asks the row's question on its fixture
// and compares the result.
TEST_P(BlockItemsTest, Answers) { check(GetParam()); }
// ValuesIn yields one test for each row of kChecks, under the prefix Blocks, so adding a row needs
// no other change.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockItemsTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
