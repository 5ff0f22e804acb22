// Methods that a `macro_rules!` macro writes into an impl block: what the first rule that matches
// the call writes, named literally or by an argument; a target is the call's token that gave the
// name, or the rule's when the rule wrote it.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

#define FLAG_MACRO                                                                                      \
  "macro_rules! flag { ($bit:expr, $is:ident, $set:ident) => { fn $is(&self) -> bool { self.0 & (1 << " \
  "$bit) "                                                                                              \
  "> 0 } fn $set(&mut self, yes: bool) {} }; }\nstruct S(u8);\nimpl S { flag!(1 + 1, «is_on», set_on); }\n"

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
};

class ImplMacrosTest : public ::testing::TestWithParam<Check> {};
TEST_P(ImplMacrosTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ImplMacros, ImplMacrosTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
