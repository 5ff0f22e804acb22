// Methods that a `macro_rules!` macro of the same file writes into an impl block: the functions of
// the first rule that matches the call, named literally or by an `ident` argument; their targets
// are their texts in the macro's rule. Rules with repetitions are not read.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

#define FLAG_MACRO                                                                                          \
  "macro_rules! flag { ($bit:expr, $is:ident, $set:ident) => { fn «$is»(&self) -> bool { self.0 & (1 << " \
  "$bit) "                                                                                                  \
  "> 0 } fn $set(&mut self, yes: bool) {} }; }\nstruct S(u8);\nimpl S { flag!(1 + 1, is_on, set_on); }\n"

const Check kChecks[] = {
    {"a method named by an ident argument", D, FLAG_MACRO "fn f(s: S) { s.is_on$0(); }"},
    {"the second function of the rule", D,
     "macro_rules! flag { ($bit:expr, $is:ident, $set:ident) => { fn $is(&self) -> bool { true } fn "
     "«$set»(&mut "
     "self, yes: bool) {} }; }\nstruct S(u8);\nimpl S { flag!(0, is_on, set_on); }\nfn f(mut s: S) { "
     "s.set_on$0(true); }"},
    {"a function named in the rule itself", D,
     "macro_rules! m { () => { fn «fixed»(&self) {} }; }\nstruct S;\nimpl S { m!(); }\nfn f(s: S) { "
     "s.fixed$0(); }"},
    {"the first rule that matches", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; ($a:ident, $b:ident) => { fn «$b»(&self) {} }; }\n"
     "struct S;\nimpl S { m!(one, two); }\nfn f(s: S) { s.two$0(); }"},
    {"no rule matches", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; }\nstruct S;\nimpl S { m!(one, two); }\nfn f(s: S) "
     "{ s.one$0(); }"},
    {"a rule with repetitions is not read", D,
     "macro_rules! m { ($($a:ident),*) => { $(fn $a(&self) {})* }; }\nstruct S;\nimpl S { m!(x); }\nfn f(s: "
     "S) { s.x$0(); }"},
    {"a macro of another name writes nothing", D,
     "macro_rules! m { ($a:ident) => { fn $a(&self) {} }; }\nstruct S;\nimpl S { n!(x); }\nfn f(s: S) { "
     "s.x$0(); }"},
    {"completion offers the written methods", C, FLAG_MACRO "fn f(s: S) { s.$0 }", "is_on set_on"},
    {"a written method's result is not guessed", H, FLAG_MACRO "fn f(s: S) { let b = s.is_on(); b$0; }",
     "let b"},
};

class ImplMacrosTest : public ::testing::TestWithParam<Check> {};
TEST_P(ImplMacrosTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ImplMacros, ImplMacrosTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
