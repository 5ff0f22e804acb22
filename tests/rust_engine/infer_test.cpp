// Types of expressions: each case marks one expression with «...» and gives the type text the
// engine shows for it; an empty text means the type is not known with certainty.

#include "rust_engine/sema/infer.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

// Table-driven checks of type inference on single expressions. Each Case holds Rust source with
// one «» mark and the exact type text expected, where "" means the engine must give no type rather
// than guess one. The test finds the named syntax node spanning exactly the marked range, builds
// an Infer over that file's view, and compares the text of type_of_expr. The rows cover literals
// and suffixes, operators, generics filled from arguments or from the impl's self type, indexing
// and ranges, control flow with ! for blocks that never finish, and operators resolved through a
// trait impl's Output.
struct Case {
  const char* name;
  const char* fixture;
  const char* type;
};

// An unsuffixed integer shows i32 alone but takes the other operand's type, so n + 1 gives usize.
// 2.0 * x gives f32, while 2 * x stays unknown. An arm of unknown type is passed over beside u8 or
// S, but not beside &u8 or an unsuffixed literal. Impl parameters are filled by position from the
// receiver, so Pair<u8, bool>::second gives &bool. A method's own U is not filled, and
// W::new().get() stays unknown because nothing binds T. A break inside an inner while does not
// count toward the outer loop.
const Case kCases[] = {
    {"integer literal", "fn f() { «1»; }", "i32"},
    {"suffixed integer", "fn f() { «7u64»; }", "u64"},
    {"hex with a suffix", "fn f() { «0xffu8»; }", "u8"},
    {"float literal", "fn f() { «1.5»; }", "f64"},
    {"string literal", "fn f() { «\"s\"»; }", "&str"},
    {"byte string is not guessed", "fn f() { «b\"s\"»; }", ""},
    {"byte literal", "fn f() { «b'a'»; }", "u8"},
    {"comparison", "fn f(a: u8) { «a < 2»; }", "bool"},
    {"arithmetic on one type", "fn f(a: u8, b: u8) { «a + b»; }", "u8"},
    {"arithmetic on two types", "fn f(a: u8, b: u16) { «a + b»; }", ""},
    {"cast", "fn f(a: u8) { «a as i64»; }", "i64"},
    {"reference and deref", "struct P; fn f(p: P) { let r = &mut p; «*r»; }", "P"},
    {"mutable reference", "struct P; fn f(p: P) { «&mut p»; }", "&mut P"},
    {"struct literal", "struct P { x: u8 } fn f() { «P { x: 1 }»; }", "P"},
    {"field", "struct P { x: u8 } fn f(p: &P) { «p.x»; }", "u8"},
    {"method return with Self", "struct S; impl S { fn me(&self) -> Self { S } } fn f(s: S) { «s.me()»; }",
     "S"},
    {"associated function through its type",
     "struct S; impl S { fn new() -> Self { S } } fn f() { «S::new()»; }", "S"},
    {"function return", "fn g() -> (u8, bool) { (1, true) } fn f() { «g()»; }", "(u8, bool)"},
    {"let chain of inits", "fn f() { let a = 1u16; let b = a; «b»; }", "u16"},
    {"annotation wins", "fn f() { let a: i8 = 1; «a»; }", "i8"},
    {"generic struct shows no name", "struct W<T>(T); fn f(w: W<u8>) { «w»; }", "W<u8>"},
    {"unknown call", "fn f() { «missing()»; }", ""},
    {"generic function, its parameter from the argument",
     "struct P; fn id<T>(v: T) -> T { v } fn f(p: P) { «id(p)»; }", "P"},
    {"generic function, its parameter behind a reference",
     "struct P; fn swap_in<T>(dest: &mut T, v: T) -> T { v } fn f(mut p: P, q: P) { «swap_in(&mut p, q)»; }",
     "P"},
    {"a string indexed by a range", "fn f(t: &str) { «&t[1..]»; }", "&str"},
    {"a vector indexed by a range", "fn f(v: Vec<u8>) { «&v[..2]»; }", "&[u8]"},
    {"an array indexed by a range", "fn f(a: &mut [u16; 4]) { «&mut a[1..3]»; }", "&mut [u16]"},
    {"a slice indexed by the full range", "fn f(s: &[bool]) { «&s[..]»; }", "&[bool]"},
    {"another type indexed by a range is not read", "struct G; fn f(g: G) { «&g[1..]»; }", ""},
    {"generic function whose parameter no argument gives",
     "fn make<T>() -> T { loop {} } fn f() { «make()»; }", ""},
    {"a method's type parameter from its impl's self type",
     "enum Opt<T> { No, Yes(T) } impl<T> Opt<T> { fn get(self) -> T { loop {} } } fn f(o: Opt<u8>) { "
     "«o.get()»; }",
     "u8"},
    {"the impl's parameters by position",
     "struct Pair<A, B>(A, B); impl<A, B> Pair<A, B> { fn second(&self) -> &B { &self.1 } }\n"
     "fn f(p: Pair<u8, bool>) { «p.second()»; }",
     "&bool"},
    {"substituted into a generic return type",
     "struct W<T>(T); impl<T> W<T> { fn wrap(self) -> W<W<T>> { loop {} } } fn f(w: W<u8>) { «w.wrap()»; }",
     "W<W<u8>>"},
    {"an argument not known stays unknown",
     "struct W<T>(T); impl<T> W<T> { fn new() -> Self { loop {} } fn get(self) -> T { loop {} } }\n"
     "fn f() { «W::new().get()»; }",
     ""},
    {"a method's own parameter is not the impl's",
     "struct W<T>(T); impl<T> W<T> { fn map<U>(self) -> U { loop {} } } fn f(w: W<u8>) { «w.map()»; }", ""},
    {"? on a Result gives its first argument",
     "enum Result<T, E> { Ok(T), Err(E) } fn f(r: Result<u16, ()>) -> Result<(), ()> { «r?»; loop {} }",
     "u16"},
    {"? on another type is not guessed", "struct W<T>(T); fn f(r: W<u16>) -> W<()> { «r?»; loop {} }", ""},
    {"indexing a Vec gives its item", "struct Vec<T>(T); fn f(v: Vec<char>) { «v[0]»; }", "char"},
    {"a range of a Vec is not its item", "struct Vec<T>(T); fn f(v: Vec<char>) { «v[1..]»; }", ""},
    {"indexing a HashMap gives its value",
     "struct HashMap<K, V>(K, V); fn f(m: HashMap<u8, bool>) { «m[&1]»; }", "bool"},
    {"tuple variant constructor", "enum E { A(u8) } fn f() { «E::A(1)»; }", "E"},
    {"a literal takes the other operand's type", "fn f(n: usize) { «n + 1»; }", "usize"},
    {"len minus one", "struct V; impl V { fn len(&self) -> usize { 0 } } fn f(v: V) { «v.len() - 1»; }",
     "usize"},
    {"a float literal on the left", "fn f(x: f32) { «2.0 * x»; }", "f32"},
    {"an integer literal with a float is not guessed", "fn f(x: f32) { «2 * x»; }", ""},
    {"a shift keeps the left operand's type", "fn f(a: u8, b: u32) { «a << b»; }", "u8"},
    {"not on a bool", "fn f(flag: bool) { «!flag»; }", "bool"},
    {"not on an integer", "fn f(m: u16) { «!m»; }", "u16"},
    {"negation of a signed integer", "fn f(x: i64) { «-x»; }", "i64"},
    {"negation of an unsigned integer is not guessed", "fn f(x: u32) { «-x»; }", ""},
    {"compound assignment is unit", "fn f(mut a: u8) { «a += 1»; }", "()"},
    {"if and else agree, a literal taking the other's type",
     "fn f(c: bool, a: u8) { «if c { a } else { 0 }»; }", "u8"},
    {"if without else is unit", "fn f(c: bool) { «if c { g(); }»; }", "()"},
    {"a match with an arm that returns",
     "fn f(o: u8) -> u16 { «match o { 0 => 1u16, _ => return 2 }»; loop {} }", "u16"},
    {"match arms that disagree", "fn f(c: bool, a: u8, b: u16) { «match c { true => a, false => b }»; }", ""},
    {"a match arm of unknown type beside one no coercion reaches",
     "fn f(c: bool, a: u8) { «match c { true => a, false => g() }»; }", "u8"},
    {"an arm of unknown type beside a reference",
     "fn f(c: bool, a: &u8) { «match c { true => a, false => g() }»; }", ""},
    {"an arm of unknown type beside an open literal", "fn f(c: bool) { «if c { 1 } else { g() }»; }", ""},
    {"an else of unknown type beside a struct", "struct S; fn f(c: bool) { «if c { S } else { g() }»; }",
     "S"},
    {"struct update takes the base's type arguments",
     "struct W<T> { a: T, b: T } fn f(w: W<u8>) { «W { a: 1, ..w }»; }", "W<u8>"},
    {"a loop's break value", "fn f() { «loop { break 5u8; }»; }", "u8"},
    {"a break of an inner loop is not the outer's", "fn f() { «loop { while true { break; } break 'a'; }»; }",
     "char"},
    {"a loop without a break never ends", "fn f() { «loop {}»; }", "!"},
    {"a raw pointer's deref", "struct P; fn f(p: *const P) { unsafe { «*p»; } }", "P"},
    {"an unsafe block's value", "fn f(a: u8) { «unsafe { a }»; }", "u8"},
    {"a block that returns has no value of its own", "fn f() -> u8 { let v = «{ return 1; }»; }", "!"},
    {"an operator through its trait's impl",
     "trait Add<R = Self> { type Output; fn add(self, r: R) -> Self::Output; } struct M;\n"
     "impl Add for M { type Output = M; fn add(self, r: M) -> M { r } } fn f(a: M, b: M) { «a + b»; }",
     "M"},
    {"indexing through its trait's impl",
     "trait Index<I> { type Output; } struct G; struct Cell; impl Index<usize> for G { type Output = Cell; "
     "}\n"
     "fn f(g: G) { «g[0]»; }",
     "Cell"},
};

class InferTest : public ::testing::TestWithParam<Case> {};

TEST_P(InferTest, TypeOfTheMarkedExpression) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto analysis = fx.analysis();
  // mark(0) yields the file and the range of the single «» pair.
  auto [file, range] = fx.mark(0);
  rust_engine::FileView view = rust_engine::view_of(analysis.db(), file);
  TSNode expr = rust_engine::named_node_at(view.root, range);
  // The marked range must be exactly a named node; otherwise a parent or child node would be typed
  // and the comparison would test the wrong expression.
  ASSERT_EQ(rust_engine::range_of(expr), range) << c.name;
  rust_engine::sema::Infer infer(analysis.db(), view);
  // The text is compared directly, so a "" row passes only when the engine reports an empty type
  // text.
  EXPECT_EQ(infer.type_of_expr(expr, 0).text, c.type) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Expressions, InferTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kovix::testing
