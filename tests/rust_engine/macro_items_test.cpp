// Items that `macro_rules!` calls write among a module's or an impl's items: their names resolve
// and complete, their impls give methods, and a target inside an expansion is placed on the call's
// token that wrote the name (or on the rule's, when the rule wrote it).

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Short names for the three kinds of question a case asks, so each kChecks entry reads as
// {description, kind, source} plus, for H and C, an expected text. In every source, $0 marks the
// cursor and «…» the span a definition is expected on. A D case with no «…» is one whose
// description says nothing is reached, such as the make! called before its definition, the module
// without macro_use, or cfg_if's off branch. H cases add the hover text, e.g. "let v: f64"; C
// cases add a space-separated list of names.
constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

// The shape of the `cfg-if` crate's macro.
#define CFG_IF_CRATE                                                                                    \
  "//- /cfg_if/lib.rs crate:cfg_if\n"                                                                   \
  "#[macro_export]\n"                                                                                   \
  "macro_rules! cfg_if {\n"                                                                             \
  "    ($(if #[cfg($meta:meta)] { $($tokens:tt)* }) else * else { $($tokens2:tt)* }) => {\n"            \
  "        $crate::cfg_if! { @__items () ; $( ( ($meta) ($($tokens)*) ), )* ( () ($($tokens2)*) ), }\n" \
  "    };\n"                                                                                            \
  "    (@__items ($($not:meta,)*) ; ) => {};\n"                                                         \
  "    (@__items ($($not:meta,)*) ; ( ($($m:meta),*) ($($tokens:tt)*) ), $($rest:tt)*) => {\n"          \
  "        #[cfg(all($($m,)* not(any($($not),*))))] $crate::cfg_if! { @__identity $($tokens)* }\n"      \
  "        $crate::cfg_if! { @__items ($($not,)* $($m,)*) ; $($rest)* }\n"                              \
  "    };\n"                                                                                            \
  "    (@__identity $($tokens:tt)*) => { $($tokens)* };\n"                                              \
  "}\n"

// In the tri! cases the Err arm returns, so the match takes the Ok arm's type. For example,
// tri!(s.map()) gives S::Map, whose bound M supplies end. In the paren! case the macro's `$c =
// p.content` is the only assignment to content, so content is Buf and parse resolves. In the two
// Lit cases a type and a function share the name Lit, and the field's type position is expected to
// pick the enum. That holds both when the struct is written through ast! and when it is not.
const Check kChecks[] = {
    {"a method of what a macro's match gives: one arm does not diverge", D,
     "macro_rules! tri { ($e:expr) => { match $e { Ok(v) => v, Err(e) => return Err(e) } }; }\nenum R<T, E> "
     "{ Ok(T), Err(E) }\nuse R::*;\ntrait M { fn «end»(self) -> R<(), ()>; }\ntrait Ser { type Map: M; fn "
     "map(self) -> R<Self::Map, ()>; }\nfn f<S: Ser>(s: S) -> R<(), ()> { let m = tri!(s.map()); m.end$0() "
     "}"},
    {"a local declared without a value takes what a macro call assigns it", D,
     "macro_rules! paren { ($c:ident in $e:expr) => { match $e { W::P(p) => { $c = p.content; p.token } } "
     "}; }\n"
     "struct Buf;\nimpl Buf { fn «parse»(&self) {} }\nstruct Parens { content: Buf, token: u8 }\n"
     "enum W { P(Parens) }\nfn f(w: W) { let content; paren!(content in w); content.parse$0(); }"},
    // A type and a function of one name, the type written by a macro.
    {"a macro's type beside a function of its name, in a macro's field", D,
     "macro_rules! ast { ($($t:tt)*) => { $($t)* }; }\n"
     "mod lit { ast! { pub enum «Lit» { A } } #[allow(non_snake_case)] pub fn Lit() {} }\n"
     "pub use crate::lit::Lit;\n"
     "mod attr { use super::*; ast! { pub struct S { pub lit: Lit$0 } } }"},
    {"a macro's type beside a function of its name, in a field", D,
     "macro_rules! ast { ($($t:tt)*) => { $($t)* }; }\n"
     "mod lit { ast! { pub enum «Lit» { A } } #[allow(non_snake_case)] pub fn Lit() {} }\n"
     "pub use crate::lit::Lit;\n"
     "mod attr { use super::*; pub struct S { pub lit: Lit$0 } }"},
    {"a generic parameter a macro's impl declares from a call's token", D,
     "macro_rules! imp { (($p:ident), $t:ty) => { impl<$p> Tr for $t {} }; }\n"
     "trait Tr {}\nstruct W<T>(T);\nimp!((«T»), W<T$0>);"},
    {"a parameter of a function a macro writes, used in another argument", D,
     "macro_rules! fns { ($a:ident, $e:expr) => { fn g($a: u8) -> u8 { $e } }; }\nfns!(«x», x$0 + 1);"},
    {"a local of a function a macro writes shows its type", H,
     "macro_rules! fns { ($($t:tt)*) => { $($t)* }; }\nstruct P(u8);\nfns! { fn g(v: u8) { let mut w$0 = "
     "P(v); } }",
     "let w: P"},
    {"a call's name does not reach a local the rule declares", D,
     "macro_rules! fns { ($e:expr) => { fn g(v: u8) -> u8 { $e } }; }\nfns!(v$0 + 1);"},
    // A crate's own macros, in textual order.
    {"a function a macro names by an ident argument", D,
     "macro_rules! make { ($n:ident) => { pub fn $n() -> u8 { 0 } }; }\nmake!(«made»);\nfn f() { made$0(); "
     "}"},
    {"a name the rule itself writes", D,
     "macro_rules! make { () => { pub fn «fixed»() {} }; }\nmake!();\nfn f() { fixed$0(); }"},
    {"completion offers what a macro wrote", C,
     "macro_rules! make { ($($n:ident),*) => { $(pub fn $n() {})* }; }\nmake!(one, two);\nfn f() { $0 }",
     "one two"},
    {"a call before the definition writes nothing", D,
     "make!(early);\nmacro_rules! make { ($n:ident) => { fn $n() {} }; }\nfn f() { early$0(); }"},
    {"a struct and its impl written by a macro", H,
     "macro_rules! wrapper { ($name:ident, $t:ty) => { pub struct $name(pub $t); impl $name { pub fn "
     "get(&self) "
     "-> $t { self.0 } } }; }\nwrapper!(Meters, f64);\nfn f(m: Meters) { let v = m.get(); v$0; }",
     "let v: f64"},
    {"a trait impl a macro writes gives the trait's methods", H,
     "trait Area { fn area(&self) -> f64; }\nstruct Sq(f64);\nmacro_rules! area { ($t:ty) => { impl Area for "
     "$t { "
     "fn area(&self) -> f64 { 0.0 } } }; }\narea!(Sq);\nfn f(s: Sq) { let a = s.area(); a$0; }",
     "let a: f64"},
    {"methods written into an impl block by a repetition", C,
     "macro_rules! getters { ($($f:ident: $t:ty),*) => { $(pub fn $f(&self) -> $t { self.$f })* }; }\n"
     "struct P { x: i32, y: i32 }\nimpl P { getters!(x: i32, y: i32); }\nfn f(p: P) { p.$0 }",
     "x y"},
    {"a macro calling another one", D,
     "macro_rules! inner { ($n:ident) => { pub struct $n; }; }\nmacro_rules! outer { ($n:ident) => { "
     "inner!($n); }; }\nouter!(«Deep»);\nfn f(_: Deep$0) {}"},
    {"a module's macros reach past it under macro_use", D,
     "#[macro_use]\nmod macros {\n    macro_rules! make { ($n:ident) => { pub fn $n() {} }; "
     "}\n}\nmake!(«used»);\n"
     "fn f() { used$0(); }"},
    {"without macro_use they stay inside the module", D,
     "mod macros {\n    macro_rules! make { ($n:ident) => { pub fn $n() {} }; }\n}\nmake!(unused);\n"
     "fn f() { unused$0(); }"},
    {"of two definitions the one whose cfg holds", D,
     "#[cfg(unix)]\nmacro_rules! pick { () => { fn «chosen»() {} }; }\n#[cfg(windows)]\nmacro_rules! pick { "
     "() => "
     "{ fn chosen() {} }; }\npick!();\nfn f() { chosen$0(); }"},
    {"a macro that calls itself forever is cut off", D,
     "macro_rules! again { () => { again!(); }; }\nagain!();\nfn «after»() {}\nfn f() { after$0(); }"},
    {"a macro whose expansion doubles each time is cut off", D,
     "macro_rules! grow { ($($t:tt)*) => { grow!($($t)* $($t)*); }; }\ngrow!(x);\nfn «after»() {}\n"
     "fn f() { after$0(); }"},

    // Calls in expressions: the value of what they write.
    {"the value a macro call in an expression writes", H,
     "struct Point { x: i32 }\nmacro_rules! origin { () => { Point { x: 0 } }; }\nfn f() { let p = "
     "origin!(); p$0; }",
     "let p: Point"},
    {"a block a macro writes, with its own locals", H,
     "macro_rules! list { ($($x:expr),*) => { { let mut v = Vec::new(); $(v.push($x);)* v } }; }\n"
     "struct Vec<T>(T);\nimpl<T> Vec<T> { fn new() -> Vec<T> { loop {} } fn push(&mut self, t: T) {} }\n"
     "fn f() { let l = list!(1u8, 2u8); l$0; }",
     "let l: Vec<u8>"},
    {"a name the call gives means what it means at the call", H,
     "macro_rules! twice { ($e:expr) => { $e + $e }; }\nfn f(n: u8) { let t = twice!(n); t$0; }",
     "let t: u8"},
    {"a try-like macro over a caller's Result", H,
     "enum Result<T, E> { Ok(T), Err(E) }\nuse Result::*;\nstruct Parsed;\nstruct Error;\n"
     "macro_rules! tri { ($e:expr) => { match $e { Ok(v) => v, Err(e) => return Err(e) } }; }\n"
     "fn parse() -> Result<Parsed, Error> { loop {} }\n"
     "fn f() -> Result<(), Error> { let r = parse(); let p = tri!(r); p$0; Ok(()) }",
     "let p: Parsed"},
    {"the macro's own names stay its own", H,
     "macro_rules! make { () => { { let n = 1u16; n } }; }\nfn f(n: u8) { let m = make!(); m$0; }",
     "let m: u16"},
    {"an expression macro of another crate, $crate inside", H,
     "//- /dep/lib.rs crate:dep\npub struct Thing;\n#[macro_export]\nmacro_rules! thing { () => { "
     "$crate::Thing }; "
     "}\n"
     "//- /src/lib.rs crate:app deps:dep\nfn f() { let t = dep::thing!(); t$0; }",
     "let t: Thing"},

    {"the type a macro call in a type writes", D,
     "mod token { pub struct Pound; impl Pound { pub fn «span»(&self) -> u8 { 0 } } }\n#[macro_export]\n"
     "macro_rules! Token { [#] => { $crate::token::Pound }; [!] => { $crate::token::Not }; }\n"
     "struct Attr { pound: Token![#] }\nfn f(a: Attr) { a.pound.span$0(); }"},
    {"a binding typed by a macro call", H,
     "mod token { pub struct Pound; }\nmacro_rules! Token { [#] => { crate::token::Pound }; }\n"
     "fn f(p: Token![#]) { p$0; }",
     "p: Pound"},

    // Macros of other crates, by path, by import and by `#[macro_use]`.
    {"cfg_if by its path: the branch whose cfg holds", D,
     CFG_IF_CRATE
     "//- /src/lib.rs crate:app deps:cfg_if\n"
     "cfg_if::cfg_if! {\n    if #[cfg(windows)] {\n        pub fn which() -> u8 { 1 }\n    } else if "
     "#[cfg(unix)] "
     "{\n        pub fn «which»() -> u8 { 2 }\n    } else {\n        pub fn which() -> u8 { 3 }\n    }\n}\n"
     "fn f() { which$0(); }"},
    {"cfg_if imported by use", D,
     CFG_IF_CRATE "//- /src/lib.rs crate:app deps:cfg_if\n"
                  "use cfg_if::cfg_if;\ncfg_if! {\n    if #[cfg(unix)] {\n        pub struct «Unix»;\n    } "
                  "else {\n        pub "
                  "struct Other;\n    }\n}\nfn f(_: Unix$0) {}"},
    {"cfg_if's off branches are not there", D,
     CFG_IF_CRATE
     "//- /src/lib.rs crate:app deps:cfg_if\n"
     "cfg_if::cfg_if! {\n    if #[cfg(unix)] {\n        pub struct Unix;\n    } else {\n        pub struct "
     "Other;\n    }\n}\nfn f(_: Other$0) {}"},
    {"a macro_use extern crate's macros", D,
     CFG_IF_CRATE
     "//- /src/lib.rs crate:app deps:cfg_if\n"
     "#[macro_use]\nextern crate cfg_if;\ncfg_if! {\n    if #[cfg(unix)] {\n        mod sys {\n            "
     "pub fn "
     "«open»() {}\n        }\n    } else {\n        mod sys {}\n    }\n}\nfn f() { sys::open$0(); }"},
    {"$crate names the macro's own crate", H,
     "//- /dep/lib.rs crate:dep\npub struct Thing;\n#[macro_export]\nmacro_rules! make { () => { pub fn "
     "made() -> "
     "$crate::Thing { $crate::Thing } }; }\n"
     "//- /src/lib.rs crate:app deps:dep\ndep::make!();\nstruct Thing;\nfn f() { let t = made(); t$0; }",
     "let t: Thing"},
    {"$crate in an exported macro used in its own crate", H,
     "mod inner { pub struct Here; }\n#[macro_export]\nmacro_rules! here { () => { pub fn make_here() -> "
     "$crate::inner::Here { $crate::inner::Here } }; }\nhere!();\nfn f() { let h = make_here(); h$0; }",
     "let h: Here"},
};

// Each entry of kChecks becomes one parameter of this fixture. The CFG_IF_CRATE cases depend on
// that macro's expansion shape. The first rule turns `if #[cfg(windows)] {A} else if #[cfg(unix)]
// {B} else {C}` into an @__items list. Each @__items step gates its branch with cfg(all(m,
// not(any(earlier)))) and appends m to the earlier list. So A gets all(windows, not(any())), B
// gets all(unix, not(any(windows))), and C gets all(not(any(windows, unix))). With unix on and
// windows off, as the cfg cases expect, only B's items remain.
class MacroItemsTest : public ::testing::TestWithParam<Check> {};
// Each run asks one case's question through check. The two cut-off cases pass only if expansion
// stops at some limit without dropping the items written after the call, since `after` must still
// be found. again! repeats itself with the same tokens, while grow!'s token list doubles each
// time: x, x x, x x x x, and so on. The call-order case expects a make! written above its
// macro_rules! to contribute nothing, following the textual scoping of macro_rules.
TEST_P(MacroItemsTest, Answers) { check(GetParam()); }
// ValuesIn makes one test per kChecks entry. With no name generator given, GoogleTest names them
// MacroItems/MacroItemsTest.Answers/0, /1 and so on by position, so inserting or removing an entry
// renames every later case. In the Token! cases, Token![#] matches the [#] rule and yields
// crate::token::Pound, so a.pound is a Pound and span resolves to its method.
INSTANTIATE_TEST_SUITE_P(MacroItems, MacroItemsTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
