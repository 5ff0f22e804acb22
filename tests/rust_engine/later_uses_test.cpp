// Types that a binding's later uses decide, as its inlay type hint shows them: each case marks the
// name of one `let` with «...» and gives its hint's type; an empty text means no hint (the type is
// not known, or a literal's type that no use could be read for would be a guess).

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::InlayKind;

// Checks, for each row of a table of small Rust sources, the type that the engine's inlay hint and
// hover give one marked `let` binding. Each row's fixture is appended to a shared prelude that
// defines a minimal generic Vec, loaded into an EngineFixture, and asked for the inlay hints of
// its file. The labels of type hints whose range equals the marked name are joined and compared
// with the row's type. The same binding is then hovered, and the first code line of the hover,
// with `let ` and `mut ` removed, must read as the name followed by that same type, so hint and
// hover agree.
struct Case {
  // Used in every failure message and, through the operator<< below, as the printed parameter.
  const char* name;
  // Rust source with one «...» pair around the binding's name. The name check takes the first « in
  // the combined text and the prelude has none, so the first pair in the fixture is the one
  // tested.
  const char* fixture;
  // Expected type without the `: ` separator. An empty string means no type hint may appear at the
  // mark and the hover must show the bare name: for `let «n» = 5; unknown(n);` the hover line must
  // be just `n`.
  const char* type;
};

// A vector of the fixtures' own, as the library is not loaded.
constexpr const char* kVec =
    "struct Vec<T>(T); impl<T> Vec<T> { fn new() -> Self { loop {} } fn push(&mut self, value: T) {} "
    "fn len(&self) -> usize { 0 } }\n";

// Rows are grouped by the kind of use that decides the type; in `let «a» = 1; let b = a * 2;
// g(b);`, for example, u8 reaches a through b. Several fixtures call `unknown`, which no fixture
// defines, so its result has no type. Rows with an empty type cover such values, uses that
// disagree and bounds that no visible impl meets. Some fixtures add an `impl<T> Vec<T>` block that
// extends the prelude's Vec with methods such as with_capacity or extend_from.
const Case kCases[] = {
    {"a literal written into a slice parameter",
     "struct R; impl R { fn read_exact(&mut self, buf: &mut [u8]) {} }\n"
     "fn f(mut r: R) { let mut «buf» = [0; 4]; r.read_exact(&mut buf); }",
     "[u8; 4]"},
    {"a literal compared with a usize",
     "struct V; impl V { fn len(&self) -> usize { 0 } }\n"
     "fn f(v: V) { let mut «pos» = 0; while pos < v.len() { pos += 1; } }",
     "usize"},
    {"a literal in arithmetic that is then compared",
     "struct V; impl V { fn len(&self) -> usize { 0 } } fn f(v: V) { let «i» = 0; if i + 1 < v.len() {} }",
     "usize"},
    {"a literal assigned a typed value later", "fn f(b: u64) { let mut «n» = 0; n = b; }", "u64"},
    {"a literal returned", "fn f() -> u16 { let «n» = 3; n }", "u16"},
    {"a literal returned early", "fn f(c: bool) -> i64 { let «n» = 3; if c { return n; } 0 }", "i64"},
    {"a literal used as an index", "fn f(xs: [u8; 3]) { let «i» = 1; xs[i]; }", "usize"},
    {"a literal passed to a typed parameter", "fn g(x: u8) {} fn f() { let «n» = 1; g(n); }", "u8"},
    {"a float literal given to a field", "struct P { x: f32 } fn f() { let «x» = 1.5; let p = P { x }; }",
     "f32"},
    {"a literal decided through another binding",
     "fn g(x: u8) {} fn f() { let «a» = 1; let b = a * 2; g(b); }", "u8"},
    {"a literal nothing constrains falls back", "fn f() { let «n» = 5; let m = n + 1; }", "i32"},
    {"a float literal nothing constrains falls back", "fn f() { let «x» = 0.5; }", "f64"},
    {"a literal given to a generic parameter falls back",
     "fn show<T>(t: T) {} fn f() { let «n» = 5; show(n); }", "i32"},
    {"a literal only printed falls back", "fn f() { let «n» = 2; println!(\"{}\", n); }", "i32"},
    {"a literal given where a slice position is asked is a usize",
     "trait SliceIndex<T: ?Sized> {} struct S; impl S { fn get<I: SliceIndex<[u8]>>(&self, i: I) -> u8 { 0 } "
     "}\n"
     "fn f(s: S) { let mut «n» = 0; let m = 1; s.get(m + n); n += 1; }",
     "usize"},
    {"a literal given where a crate's own bound is asked is not guessed",
     "trait Pos {} struct S; impl S { fn get<I: Pos>(&self, i: I) -> u8 { 0 } }\n"
     "fn f(s: S) { let «n» = 0; s.get(n); }",
     ""},
    {"a literal an unknown call takes is not guessed", "fn f() { let «n» = 5; unknown(n); }", ""},
    {"a shadowed name is another binding", "fn g(x: u8) {} fn f() { let «n» = 1; let n = 2u8; g(n); }",
     "i32"},
    {"a generic constructor filled by push", "fn f() { let mut «v» = Vec::new(); v.push(1u8); }", "Vec<u8>"},
    {"a generic constructor filled by a literal", "fn f() { let mut «v» = Vec::new(); v.push(1); }",
     "Vec<i32>"},
    {"a generic constructor nothing fills", "fn f() { let «v» = Vec::new(); v.len(); }", ""},
    {"a vector lent where a slice is asked",
     "fn take(xs: &[u8]) {} fn f() { let «v» = Vec::new(); take(&v); }", "Vec<u8>"},
    {"a map filled by insert",
     "struct HashMap<K, V>(K, V);\n"
     "impl<K, V> HashMap<K, V> { fn new() -> Self { loop {} } fn insert(&mut self, k: K, v: V) {} }\n"
     "fn f() { let mut «m» = HashMap::new(); m.insert(\"a\", true); }",
     "HashMap<&str, bool>"},
    {"collect from the return type",
     "struct I; impl I { fn collect<B>(self) -> B { loop {} } } fn f(i: I) -> Vec<u8> { let «v» = "
     "i.collect(); v "
     "}",
     "Vec<u8>"},
    {"into from a later annotation", "struct S; fn f(s: S) { let «x» = s.into(); let y: u64 = x; }", "u64"},
    {"Default::default() from a parameter",
     "fn take(n: u32) {} fn f() { let «d» = Default::default(); take(d); }", "u32"},
    {"a binding assigned later", "fn f(b: bool) { let «x»; x = b; }", "bool"},
    {"parse then unwrap, from a parameter",
     "struct S; fn take(n: u32) {} fn f(s: S) { let «n» = s.parse().unwrap(); take(n); }", "u32"},
    {"a total added to in a loop", "fn f(xs: [u32; 3]) { let mut «total» = 0; for x in xs { total += x; } }",
     "u32"},
    {"a float total added to from references",
     "fn f(xs: &[f32]) { let mut «sum» = 0.0; for x in xs { sum += x; } }", "f32"},
    {"a vector filled with an expression", "fn f(a: u16) { let mut «v» = Vec::new(); v.push(a * 2); }",
     "Vec<u16>"},
    {"a method whose own parameter stands for the items is not read",
     "impl<T> Vec<T> { fn extend_from<I: Into<T>>(&mut self, i: I) {} }\n"
     "fn f() { let mut «v» = Vec::new(); v.push(1); v.extend_from(2u8); }",
     ""},
    {"uses that decide differently give no type",
     "fn g(x: u8) {} fn h(x: u16) {} fn f() { let «n» = 1; g(n); h(n); }", ""},
    {"a literal that another local makes has that local's type",
     "fn g(x: usize) {} fn f(b: u64) { let mut n = 0; let «shift» = 64 - (n + 1) * 6; let v = b << shift; "
     "g(n); }",
     "usize"},
    {"that local is decided by its own uses past the one it makes",
     "fn g(x: usize) {} fn f(b: u64) { let mut «n» = 0; let shift = 64 - (n + 1) * 6; let v = b << shift; "
     "g(n); }",
     "usize"},
    {"a constructor's argument takes its field's type from the type returned",
     "enum Res<T, E> { Good(T), Bad(E) } fn f() -> Res<Vec<u8>, ()> { let mut «v» = Vec::new(); Res::Good(v) "
     "}",
     "Vec<u8>"},
    {"a variant's field inside another constructor",
     "enum C { Seq(Vec<C>), Nil } enum Res<T, E> { Good(T), Bad(E) }\n"
     "fn f() -> Res<C, ()> { let mut «v» = Vec::new(); Res::Good(C::Seq(v)) }",
     "Vec<C>"},
    {"Self's associated type in a trait impl is the impl's",
     "enum Opt<T> { Sm(T), No } trait Vis { type Value; fn visit(self) -> Opt<Self::Value>; }\n"
     "struct W; impl Vis for W { type Value = Vec<u16>; fn visit(self) -> Opt<Self::Value> { let mut «v» = "
     "Vec::new(); Opt::Sm(v) } }",
     "Vec<u16>"},
    {"a value of a type not known here takes a generic struct's field type",
     "struct Tagged<T> { tag: T, n: u8 } fn g<T>() -> T { loop {} }\n"
     "fn f() -> Tagged<u32> { let «t» = g(); Tagged { tag: t, n: 0 } }",
     "u32"},
    {"a value of a type not known here takes a parameter's exact type",
     "fn take(n: u64) {} fn f() { let «v» = unknown(); take(v); }", "u64"},
    {"a tuple's element takes the element's type asked",
     "fn take(p: (u8, bool)) {} fn f() { let «b» = unknown(); take((1, b)); }", "bool"},
    {"a tuple's element where no tuple is asked is not guessed",
     "fn take(n: u64) {} fn f() { let «b» = unknown(); take((1, b)); }", ""},
    {"a block in an if's condition is asked nothing of the if's",
     "fn f(c: bool) -> u64 { let «v» = unknown(); if { v } { 1 } else { 2 } }", ""},
    {"a value of a type not known here given where a reference is asked is not guessed",
     "fn take(s: &str) {} fn f() { let «s» = unknown(); take(s); }", ""},
    {"a value of a type not known here given where a box is asked is not guessed",
     "struct Box<T>(T); fn take(b: Box<u8>) {} fn f() { let «b» = unknown(); take(b); }", ""},
    {"exact uses that disagree give no type",
     "fn a(x: u8) {} fn b(x: u16) {} fn f() { let «v» = unknown(); a(v); b(v); }", ""},
    {"a value of a type not known here compared with a typed one is not guessed",
     "fn f(n: u8) { let «v» = unknown(); if v == n {} }", ""},
    {"a generic struct literal's parameter that only a later use gives",
     "enum Opt<T> { Sm(T), No } struct V<T> { n: u8, x: Opt<T> } fn take(v: V<u16>) {}\n"
     "fn f() { let «v» = V { n: 1, x: Opt::No }; take(v); }",
     "V<u16>"},
    {"a generic value given for a parameter whose associated type the call's place asks",
     "enum Opt<T> { Sm(T), No } trait Vis { type Value; } struct VV<T> { n: u8, m: Opt<T> }\n"
     "impl<T> Vis for VV<T> { type Value = Vec<T>; } trait De { fn seq<V: Vis>(self, v: V) -> Opt<V::Value>; "
     "}\n"
     "fn f<D: De>(d: D) -> Opt<Vec<u32>> { let «v» = VV { n: 0, m: Opt::No }; d.seq(v) }",
     "VV<u32>"},
    {"the same where two impls of the trait could give the associated type",
     "enum Opt<T> { Sm(T), No } trait Vis { type Value; } struct VV<T> { n: u8, m: Opt<T> }\n"
     "impl Vis for VV<u8> { type Value = Vec<u8>; } impl Vis for VV<u16> { type Value = Vec<u16>; }\n"
     "trait De { fn seq<V: Vis>(self, v: V) -> Opt<V::Value>; }\n"
     "fn f<D: De>(d: D) -> Opt<Vec<u8>> { let «v» = VV { n: 0, m: Opt::No }; d.seq(v) }",
     ""},
    {"a closure's tail takes the type its callee's return type is asked for there",
     "enum Opt<T> { Sm(T), No } enum Res<T, E> { Good(T), Bad(E) } struct W<T> { n: u8, m: Opt<T> }\n"
     "impl<T, E> Res<T, E> { fn map<U, F: FnOnce(T) -> U>(self, f: F) -> Res<U, E> { loop {} } }\n"
     "fn g() -> Res<u8, ()> { loop {} }\n"
     "fn f() -> Res<(u8, W<u16>), ()> { let «w» = W { n: 0, m: Opt::No }; g().map(|v| (v, w)) }",
     "W<u16>"},
    {"a closure's tail takes the return type its Fn bound names",
     "fn each<F: FnMut(u8) -> bool>(f: F) {} fn f() { let «b» = unknown(); each(|x| { b }); }", "bool"},
    {"a scrutinee's arguments from what its arms' bindings are asked",
     "enum Opt<T> { Sm(T), No } struct Tagged<T> { tag: T, n: u8 }\n"
     "fn f() -> Opt<Tagged<u32>> { let «t» = Opt::No; match t { Opt::No => Opt::No, Opt::Sm(x) => "
     "Opt::Sm(Tagged { "
     "tag: x, n: 0 }) } }",
     "Opt<u32>"},
    {"a block's tail given to a field takes the field's type",
     "struct Holder { bounds: Vec<u16>, n: u8 }\n"
     "fn f() -> Holder { Holder { bounds: { let mut «b» = Vec::new(); b }, n: 0 } }",
     "Vec<u16>"},
    {"a block's tail through an if inside a field's block",
     "enum Opt<T> { Sm(T), No } struct Tok; struct Holder { eq: Opt<Tok> }\n"
     "fn f(c: bool) -> Holder { Holder { eq: { if c { let «t» = unknown(); Opt::Sm(t) } else { Opt::No } } } "
     "}",
     "Tok"},
    {"a block's tail given as an argument", "fn take(n: u64) {} fn f() { take({ let «v» = unknown(); v }); }",
     "u64"},
    {"a block's tail returned", "fn f() -> u32 { return { let «v» = unknown(); v }; }", "u32"},
    {"a block's tail bound by a typed let", "fn f() { let x: bool = { let «v» = unknown(); v }; }", "bool"},
    {"a block's tail in a match arm of a typed let",
     "fn f(n: u8) { let x: u16 = match n { 0 => { let «v» = unknown(); v } _ => 1 }; }", "u16"},
    {"a block's value discarded asks nothing", "fn f() { { let «v» = unknown(); v }; }", ""},
    {"a loop's body block asks nothing of its tail", "fn f() -> u8 { loop { let «v» = unknown(); v } }", ""},
    {"a branch's value is asked what the whole is",
     "fn f(c: bool) -> u64 { let «v» = unknown(); if c { v } else { 0 } }", "u64"},
    {"fold's accumulator that only the closure's body decides",
     "struct S; impl S { fn fold<B, F: FnMut(B, usize) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(s: S) { let «t» = s.fold(0, |acc, x| acc + x); }",
     "usize"},
    {"a function passed where a closure is expected",
     "enum Opt<T> { Sm(T), No } impl<T> Opt<T> { fn map<U, F: FnOnce(T) -> U>(self, f: F) -> Opt<U> { loop "
     "{} } }\n"
     "fn len(x: u8) -> u16 { 0 } fn f(o: Opt<u8>) { let «m» = o.map(len); }",
     "Opt<u16>"},
    {"a tuple from branches whose literals the other branch decides",
     "fn f(c: bool, n: usize) { let «t» = if c { (0, n) } else { (n, 0) }; }", "(usize, usize)"},
    // Written types with `_` in them, completed through the impls of the callee's bound.
    {"collect with a turbofish of holes takes the items through the target's impl",
     "trait FromIter<A> {} impl<T> FromIter<T> for Vec<T> {}\n"
     "struct It; impl It { fn collect<B: FromIter<u8>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let «v» = i.collect::<Vec<_>>(); }",
     "Vec<u8>"},
    {"a map of holes takes the pairs' parts",
     "struct Map<K, V>(K, V); trait FromIter<A> {} impl<K, V> FromIter<(K, V)> for Map<K, V> {}\n"
     "struct It; impl It { fn collect<B: FromIter<(u8, bool)>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let «m» = i.collect::<Map<_, _>>(); }",
     "Map<u8, bool>"},
    {"a result of holes completes its value through the value's own impl",
     "enum Res<T, E> { Good(T), Bad(E) } trait FromIter<A> {} impl<T> FromIter<T> for Vec<T> {}\n"
     "impl<A, E, V: FromIter<A>> FromIter<Res<A, E>> for Res<V, E> {}\n"
     "struct It; impl It { fn collect<B: FromIter<Res<u8, bool>>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let «r» = i.collect::<Res<Vec<_>, _>>(); }",
     "Res<Vec<u8>, bool>"},
    {"a target whose impl takes other items is not completed",
     "struct Map<K, V>(K, V); trait FromIter<A> {} impl<K, V> FromIter<(K, V)> for Map<K, V> {}\n"
     "struct It; impl It { fn collect<B: FromIter<u8>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let «m» = i.collect::<Map<_, _>>(); }",
     ""},
    {"of two impls the one whose argument is the items'",
     "struct W<T>(T); trait FromIter<A> {} impl FromIter<char> for W<u8> {} impl FromIter<bool> for W<u16> "
     "{}\n"
     "struct It; impl It { fn collect<B: FromIter<bool>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let «w» = i.collect::<W<_>>(); }",
     "W<u16>"},
    {"a written type of holes asks it of the collect it is given",
     "trait FromIter<A> {} impl<T> FromIter<T> for Vec<T> {}\n"
     "struct It; impl It { fn collect<B: FromIter<u16>>(self) -> B { loop {} } }\n"
     "fn f(i: It) { let v: Vec<_> = i.collect(); let «w» = v; }",
     "Vec<u16>"},
    {"a turbofish of holes leaves the type to the later uses",
     "struct S; impl S { fn parse<F>(&self) -> F { loop {} } } fn take(n: u32) {}\n"
     "fn f(s: S) { let «n» = s.parse::<_>(); take(n); }",
     "u32"},
    {"a map's values from the method of what its method returns",
     "struct Map<K, V>(K, V); struct Entry<'a, K, V>(&'a K, V);\n"
     "impl<K, V> Map<K, V> { fn new() -> Self { loop {} } fn entry(&mut self, k: K) -> Entry<'_, K, V> { "
     "loop {} } }\n"
     "impl<'a, K, V> Entry<'a, K, V> { fn or_insert(self, v: V) -> &'a mut V { loop {} } }\n"
     "fn f() { let mut «m» = Map::new(); *m.entry(1u8).or_insert(0usize) += 1; }",
     "Map<u8, usize>"},
    // Literals whose type a later use decides, not their fallback.
    {"an array's item assigned a typed value", "fn f(m: usize) { let mut «d» = [0; 4]; d[0] = m; }",
     "[usize; 4]"},
    {"an array's item used where nothing can be read keeps it open",
     "fn f() { let mut «d» = [0; 4]; unknown(d[0]); }", ""},
    {"a counter's copy used as an index",
     "struct V; impl V { fn len(&self) -> usize { 0 } }\n"
     "fn f(v: V, xs: [u8; 3]) { let mut i = 0; while i < v.len() { let «old» = i; i += 1; xs[old]; } }",
     "usize"},
    {"an array lent where a free function asks a slice",
     "fn fill(b: &mut [u8]) {} fn f() { let mut «buf» = [0; 8]; fill(&mut buf); }", "[u8; 8]"},
    {"an array's part lent where a method asks a slice",
     "struct R; impl R { fn read(&mut self, b: &mut [u8]) {} }\n"
     "fn f(r: &mut R, n: usize) { let mut «buf» = [0; 8]; r.read(&mut buf[..n]); }",
     "[u8; 8]"},
    {"a copy of an open counter that a loop decides",
     "fn f(v: Vec<u8>) { let mut idx = 0; let mut «save» = 0; for i in 0..v.len() { idx = i; save = idx; } }",
     "usize"},
    {"two open counters summed where a usize is asked",
     "struct B; impl B { fn get(&self, i: usize) -> Option<u8> { None } fn at(&self, i: usize) {} }\n"
     "fn f(b: B) { let mut «a» = 0; let mut s = 0; loop { match b.get(a + s) { Some(_) => { s += 1; } "
     "None => { if s == 0 { if a == 0 { return; } } a += s; s = 0; b.at(a); } } } }",
     "usize"},
    {"the second of two open counters summed where a usize is asked",
     "struct B; impl B { fn get(&self, i: usize) -> Option<u8> { None } fn at(&self, i: usize) {} }\n"
     "fn f(b: B) { let mut a = 0; let mut «s» = 0; loop { match b.get(a + s) { Some(_) => { s += 1; } "
     "None => { if s == 0 { if a == 0 { return; } } a += s; s = 0; b.at(a); } } } }",
     "usize"},
    {"a literal given alone where a slice position is asked is a usize",
     "trait SliceIndex<T: ?Sized> {} impl<T> SliceIndex<[T]> for usize {}\n"
     "struct B; impl B { fn get<I: SliceIndex<[u8]>>(&self, i: I) -> Option<u8> { None } }\n"
     "fn f(b: B) { let «i» = 0; b.get(i); }",
     "usize"},
    {"a literal given for an unbounded type parameter takes its fallback",
     "struct B; impl B { fn show<T>(&self, t: T) {} }\n"
     "fn f(b: B) { let «i» = 0; b.show(i); }",
     "i32"},
    {"a function's type parameter from the raw pointer it is given",
     "unsafe fn read<T>(src: *const T) -> T { loop {} }\n"
     "fn f(s: &[u16]) { let «v» = unsafe { read(s.as_ptr() as *const u16) }; }",
     "u16"},
    {"a reference given where a raw pointer is asked tells nothing",
     "unsafe fn read<T>(src: *const T) -> T { loop {} } fn f(r: &u8) { let «v» = unsafe { read(r) }; }", ""},
    {"a copy of an open counter that nothing here decides is not its fallback",
     "fn f() { let mut idx = 0; let mut «save» = 0; idx = unknown(); save = idx; }", ""},
    {"a counter assigned literals alone takes their fallback", "fn f() { let mut «n» = 0; n = -(1 + 2); }",
     "i32"},
    {"an array's part used where nothing can be read keeps it open",
     "fn f(n: usize) { let mut «buf» = [0; 8]; unknown(&mut buf[..n]); }", ""},
    // Type parameters the compiler shows.
    {"parameters with defaults named in their own impl stay",
     "struct M<K, V, S = u8>(K, V, S);\n"
     "impl<K, V, S> M<K, V, S> { fn make() -> Self { loop {} } fn g() { let «m» = Self::make(); } }",
     "M<K, V, S>"},
    {"Self's function in a generic impl gives the impl's type",
     "struct N<K, V>(K, V);\n"
     "impl<K, V> N<K, V> { fn make() -> Self { loop {} } fn g(&self) { let «n» = Self::make(); } }",
     "N<K, V>"},
    {"a copy of a counter that only indexes", "fn f(xs: [u8; 3]) { let i = 0; let «old» = i; xs[old]; }",
     "usize"},
    {"a parameter of the callee nothing decides is not shown",
     "impl<T> Vec<T> { fn with_capacity(n: usize) -> Self { loop {} } }\n"
     "fn f<T>(x: T) { let «v» = Vec::with_capacity(4); }",
     ""},
    {"a parameter of the callee the pushes decide",
     "impl<T> Vec<T> { fn with_capacity(n: usize) -> Self { loop {} } }\n"
     "fn f<T>(x: T) { let mut «v» = Vec::with_capacity(4); v.push(x); }",
     "Vec<T>"},
    {"a where clause's operator output wins over an impl for another instance",
     "trait Add<R = Self> { type Output; } struct W<T>(T); impl Add for W<u8> { type Output = W<u8>; }\n"
     "fn f<T>(a: W<T>, b: W<T>) where W<T>: Add<Output = W<T>> { let «c» = a + b; }",
     "W<T>"},
    {"an operator impl for another instance gives nothing",
     "trait Add<R = Self> { type Output; } struct W<T>(T); impl Add for W<u8> { type Output = W<u8>; }\n"
     "fn f<T>(a: W<T>, b: W<T>) { let «c» = a + b; }",
     ""},
    {"a whole type asked through a reference is not guessed",
     "struct I; impl I { fn collect<B>(self) -> B { loop {} } } fn take(s: &str) {}\n"
     "fn f(i: I) { let «s» = i.collect(); take(&s); }",
     ""},
};

// Lets googletest print a row by its name when it reports a failing parameter, instead of a dump
// of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Holds no state; each row builds its own engine fixture inside the test body.
class LaterUsesTest : public ::testing::TestWithParam<Case> {};

// One run per row. The hint text must match first, then the hover must agree with it.
TEST_P(LaterUsesTest, TheBindingTakesTheTypeItsUsesDecide) {
  // A reference into kCases, which outlives the test.
  const Case& c = GetParam();
  // The prelude comes first, so `Vec::new`, `push` and `len` resolve in fixtures that do not
  // define Vec, and impl blocks a fixture adds extend that same struct.
  std::string text = std::string(kVec) + c.fixture;
  EngineFixture fx(text);
  // Hints are asked only for the first file id; every mark the test reads is in that text.
  auto answer = fx.analysis().inlay_hints(fx.ids[0]);
  // ASSERT ends this row here, so the loop below never walks a failed answer.
  ASSERT_TRUE(answer.ok()) << c.name;
  // The second element of the first mark serves as the name's range: hints must match it exactly,
  // and the hover is asked at its start.
  auto mark = fx.mark(0).second;
  // Collects the label text of each matching hint. It stays empty when no type hint sits on the
  // mark.
  std::string shown;
  // Walks every hint in the file, because the answer is not narrowed to the mark.
  for (const auto& h : *answer) {
    // Only type hints count, and only those whose range equals the mark exactly. A hint over a
    // wider or shifted range, or a hint of another kind at the same place, is ignored.
    if (h.kind != InlayKind::kType || h.range != mark) continue;
    // A label may come in several parts; their texts are joined in order, so parts `: Vec<` and
    // `u8>` would read `: Vec<u8>`.
    for (const auto& part : h.label) shown += part.text;
  }
  // The separator is added only for a non-empty type: "usize" expects ": usize", and "" expects no
  // hint at all. Two matching hints would be concatenated and would fail this comparison.
  EXPECT_EQ(shown, *c.type ? std::string(": ") + c.type : "") << c.name;
  // The binding's hover, asked afresh, shows the type its hint shows.
  auto hover = fx.analysis().hover({fx.ids[0], mark.start});
  // Hover must succeed and return a value for every row, including rows with no expected type,
  // where it still shows the bare name.
  ASSERT_TRUE(hover.ok()) << c.name;
  ASSERT_TRUE(hover->has_value()) << c.name;
  // The hover is expected to open with a Rust code fence. It is skipped by length without being
  // compared, so the check depends on the markup starting this way.
  const std::string head = "```rust\n";
  std::string line = (*hover)->markup.substr(head.size());
  // Keeps only the first code line, e.g. `let mut buf: [u8; 4]`.
  line = line.substr(0, line.find('\n'));
  // Removes `let ` and then `mut `, in that order, so `let mut buf: [u8; 4]` becomes `buf: [u8;
  // 4]`. In the other order `mut ` would not yet be at the front when it is tested, and it would
  // stay.
  for (const char* prefix : {"let ", "mut "}) {
    if (line.starts_with(prefix)) line.erase(0, std::string_view(prefix).size());
  }
  // Cuts the marked name from the combined text. The delimiters' encoded length is taken from a
  // string_view instead of being assumed to be one byte.
  std::string name = text.substr(text.find("«") + std::string_view("«").size());
  // Everything up to the closing » is the name, e.g. `pos` for `let mut «pos» = 0`.
  name = name.substr(0, name.find("»"));
  // The hover line must equal the name plus the same suffix the hint check used, e.g. `pos:
  // usize`, or just `n` when the row expects no type.
  EXPECT_EQ(line, name + (*c.type ? std::string(": ") + c.type : "")) << c.name;
}

// Creates one test per table row under the prefix Bindings. The default generator names them by
// index, so the case name streamed with each expectation identifies the row.
INSTANTIATE_TEST_SUITE_P(Bindings, LaterUsesTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kovix::testing
