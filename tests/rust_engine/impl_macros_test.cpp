// Methods that a `macro_rules!` macro writes into an impl block or a trait: what the first rule that
// matches the call writes, named literally or by an argument; a target is the call's token that gave
// the name, or the rule's when the rule wrote it.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Checks that macro_rules! calls found among impl or trait items are expanded, and that what they
// write acts as real members for go-to-definition (D), hover (H) and completion (C). Each Check
// holds a name, the kind of question and a fixture with a $0 cursor. A D row marks the expected
// target with «», an H row gives the expected hover line, and a C row gives the expected labels,
// where a leading - marks a label that must be absent. The D rows without «» are those whose names
// say nothing is written or found. The one-letter aliases keep the rows short, and the shared
// check() helper does the asking and comparing.
constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

// The rule takes an expr and then two idents, so the whole of 1 + 1 is consumed by $bit and the
// two names come from the call. The «» therefore sits on is_on inside the call, since that token
// gave the method its name. Three rows reuse this text: a definition, a completion listing both
// written methods, and a hover whose bool comes from the written signature.
#define FLAG_MACRO                                                                                      \
  "macro_rules! flag { ($bit:expr, $is:ident, $set:ident) => { fn $is(&self) -> bool { self.0 & (1 << " \
  "$bit) "                                                                                              \
  "> 0 } fn $set(&mut self, yes: bool) {} }; }\nstruct S(u8);\nimpl S { flag!(1 + 1, «is_on», set_on); }\n"

// Writes back what it is given, as serde's serde_if_integer128! does.
#define WIDE "macro_rules! wide { ($($t:tt)*) => { $($t)* }; }\n"

// In "the first rule that matches", m!(one, two) fails the one-ident rule and matches the second,
// which writes only fn two, so s.one would find nothing. "no rule matches" writes nothing at all.
// The repetition rule writes one method per ident, and the «» goes on the call's x. The WIDE rows
// show that locals, parameters and the impl's own type parameter T resolve inside a written method
// as they would in written code.
const Check kChecks[] = {
    {"a method named by an ident argument", D, FLAG_MACRO "fn f(s: S) { s.is_on$0(); }"},
    {"the second function of the rule", D,
     "macro_rules! flag { ($bit:expr, $is:ident, $set:ident) => { fn $is(&self) -> bool { true } fn "
     "$set(&mut "
     "self, yes: bool) {} }; }\nstruct S(u8);\nimpl S { flag!(0, is_on, «set_on»); }\nfn f(mut s: S) { "
     "s.set_on$0(true); }"},
    {"a function named in the rule itself", D,
     "macro_rules! m { () => { fn «fixed»(&self) {} }; }\nstruct S;\nimpl S { m!(); }\nfn f(s: S) { "
     "s.fixed$0(); }"},
    {"the first rule that matches", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; ($a:ident, $b:ident) => { fn $b(&self) {} }; }\n"
     "struct S;\nimpl S { m!(one, «two»); }\nfn f(s: S) { s.two$0(); }"},
    {"no rule matches", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; }\nstruct S;\nimpl S { m!(one, two); }\nfn f(s: S) "
     "{ s.one$0(); }"},
    {"a rule with repetitions", D,
     "macro_rules! m { ($($a:ident),*) => { $(fn $a(&self) {})* }; }\nstruct S;\nimpl S { m!(w, «x»); }\nfn "
     "f(s: S) { s.x$0(); }"},
    {"a trait impl's methods written by a macro", H,
     "trait Area { fn area(&self) -> f64; }\nmacro_rules! area { ($e:expr) => { fn area(&self) -> f64 { $e } "
     "}; "
     "}\nstruct Sq(f64);\nimpl Area for Sq { area!(self.0 * self.0); }\nfn f(s: Sq) { let a = s.area(); a$0; "
     "}",
     "let a: f64"},
    {"a macro of another name writes nothing", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; }\nstruct S;\nimpl S { n!(x); }\nfn f(s: S) { "
     "s.x$0(); }"},
    {"completion offers the written methods", C, FLAG_MACRO "fn f(s: S) { s.$0 }", "is_on set_on"},
    {"a written method's result", H, FLAG_MACRO "fn f(s: S) { let b = s.is_on(); b$0; }", "let b: bool"},
    {"a local of a written impl method shows its type", H,
     WIDE "struct S;\nimpl S { wide! { fn wide(&self, v: u8) { let w$0 = [v; 4]; } } }", "let w: [u8; 4]"},
    {"a written method of an impl names the impl's type parameter", D,
     WIDE "struct W<T>(T);\nimpl<«T»> W<T> { wide! { fn wide(&self, t: T$0) {} } }"},
};

class ImplMacrosTest : public ::testing::TestWithParam<Check> {};
// The body only forwards the row; check() asks the question and compares the answer.
TEST_P(ImplMacrosTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ImplMacros, ImplMacrosTest, ::testing::ValuesIn(kChecks));

// A macro call among a trait's items (serde's `serde_if_integer128! { fn visit_i128 ... }`) writes
// items of that trait: methods, defaults whose bodies resolve, targets of overriding impls, and no
// second trait of its name.
const Check kTraitChecks[] = {
    {"a written method called on a type implementing the trait", D,
     WIDE
     "trait Vis { type Value; fn visit(self) -> Self::Value; wide! { fn «visit_wide»(self) -> u8 { 0 } } }\n"
     "struct S;\nimpl Vis for S { type Value = u8; fn visit(self) -> u8 { 1 } }\n"
     "fn f(s: S) { s.visit_wide$0(); }"},
    {"a written method's Self::Value is the impl's type", H,
     WIDE "trait Vis { type Value; wide! { fn visit_wide(self) -> Self::Value { loop {} } } }\n"
          "struct S;\nimpl Vis for S { type Value = u8; }\nfn f(s: S) { let v = s.visit_wide(); v$0; }",
     "let v: u8"},
    {"Self::Value inside the written method", D,
     WIDE "trait Vis { type «Value»; wide! { fn visit_wide(self) -> Self::Value$0 { loop {} } } }"},
    // A type and a function of one name: only the expansion tells which one the call is.
    {"a written default's body resolves a name of the module", D,
     WIDE "enum Lit { A }\n#[allow(non_snake_case)]\nfn «Lit»() -> u8 { 0 }\n"
          "trait Vis { wide! { fn wide(&self) -> u8 { Lit$0() } } }"},
    {"a local of a written default shows its type", H,
     WIDE "fn helper() -> u16 { 0 }\ntrait Vis { wide! { fn wide(&self) { let w$0 = helper(); } } }",
     "let w: u16"},
    {"a parameter of a written method shows its type", H,
     WIDE "trait Vis { wide! { fn wide(&self, v$0: i128) {} } }", "v: i128"},
    {"a written method names the trait's type parameter", D,
     WIDE "trait Vis<«T»> { wide! { fn wide(&self, t: T$0) {} } }"},
    {"a written default's body calls the trait's other methods", D,
     WIDE "trait Vis { fn «base»(&self) -> u8; wide! { fn wide(&self) -> u8 { self.base$0() } } }"},
    {"a call through a generic bound", D,
     WIDE "trait Vis { wide! { fn «visit_wide»(&self) {} } }\nfn g<T: Vis>(t: T) { t.visit_wide$0(); }"},
    {"a path through a generic bound", D,
     WIDE "trait Vis { wide! { fn «make»() -> u8 { 0 } } }\nfn g<T: Vis>() { T::make$0(); }"},
    {"a qualified path", D,
     WIDE "trait Vis { wide! { fn «make»() -> u8 { 0 } } }\nstruct S;\nimpl Vis for S {}\n"
          "fn g() { <S as Vis>::make$0(); }"},
    {"an impl's method overriding a written one: its name", D,
     WIDE "trait Vis { wide! { fn «visit_wide»(&self) {} } }\nstruct S;\nimpl Vis for S { fn "
          "visit_wide$0(&self) {} }"},
    {"an impl's method overriding a written one: a call on the type", D,
     WIDE "trait Vis { wide! { fn visit_wide(&self) {} } }\nstruct S;\nimpl Vis for S { fn "
          "«visit_wide»(&self) {} }\n"
          "fn f(s: S) { s.visit_wide$0(); }"},
    {"the trait's name names the trait, not the copy its call is read in", D,
     WIDE "trait «Vis» { wide! { fn visit_wide(&self) {} } }\nstruct S;\nimpl Vis$0 for S {}"},
    {"a call a macro writes among the trait's items", D,
     WIDE "macro_rules! twice { ($n:ident) => { wide! { fn $n(&self) {} } }; }\n"
          "trait Vis { twice!(«deep»); }\nfn g<T: Vis>(t: T) { t.deep$0(); }"},
    {"a call of an unknown macro leaves the other items", D,
     "trait Vis { fn before(&self) {} nothing! { fn x(&self) {} } fn «after»(&self) {} }\n"
     "fn g<T: Vis>(t: T) { t.after$0(); }"},
    {"a call that matches no rule writes nothing", D,
     "macro_rules! one { ($n:ident) => { fn $n(&self) {} }; }\ntrait Vis { one!(a, b); }\n"
     "fn g<T: Vis>(t: T) { t.a$0(); }"},
    {"completion offers a written method where the trait is in scope", C,
     "mod m { macro_rules! wide { ($($t:tt)*) => { $($t)* }; }\n"
     "pub trait Vis { fn plain(&self) {} wide! { fn visit_wide(&self) {} } }\nimpl Vis for super::S {} }\n"
     "use m::Vis;\nstruct S;\nfn f(s: S) { s.$0 }",
     "plain visit_wide"},
    {"completion leaves a written method out where the trait is not in scope", C,
     "mod m { macro_rules! wide { ($($t:tt)*) => { $($t)* }; }\n"
     "pub trait Vis { fn plain(&self) {} wide! { fn visit_wide(&self) {} } }\nimpl Vis for super::S {} }\n"
     "struct S;\nfn f(s: S) { s.$0 }",
     "-plain -visit_wide"},
};

// Runs the trait table. A method written among a trait's items must be reachable through an impl,
// a generic bound, T::make or <S as Vis>::make, and its Self::Value must read as the impl's u8. An
// impl's own method of the same name overrides the written one as a call target. Vis$0 must land
// on the trait itself, not on the copy in which the macro call is read. A nested call, twice!
// writing a wide! call, still takes its target from the token deep inside twice!. An unknown macro
// call leaves the items around it intact. Completion lists a written method only where use m::Vis
// brings the trait into scope.
class TraitMacrosTest : public ::testing::TestWithParam<Check> {};
TEST_P(TraitMacrosTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(TraitMacros, TraitMacrosTest, ::testing::ValuesIn(kTraitChecks));

}  // namespace
}  // namespace kovix::testing
