// Bindings take their types from what they match: patterns in match, if let, while let, let else
// and parameters (variants' and structs' fields, tuples, references and `ref`), `for` items of
// arrays, slices, `Vec` and ranges, closure parameters named by the callee; `Box`, `Rc` and `Arc`
// are seen through; type aliases stand for their types.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Short aliases for the three Ask kinds keep each table row compact. D rows ask where the name at
// $0 is defined, H rows ask for hover text, and C rows ask for completions. In the table, every D
// row has three fields, while each H and C row adds a fourth field with the expected text. D rows
// need no fourth field because their expected answer is marked inside the source itself.
constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

// Each row holds a description, the request kind, a Rust source with $0 at the cursor, and, for
// hover and completion, the expected text. Definition rows mark the target with « » in the source.
// Rows with no such span have descriptions saying nothing is found. Hover text reads "let name:
// Type" for let and pattern bindings and "name: Type" for parameters. A bare "let x" is what rows
// expect when no type is given. Sources declare the Option, Iterator or IntoIterator they rely on
// themselves, and multi-line sources join their pieces with \n.
const Check kChecks[] = {
    {"a match arm's binding where it is declared", H,
     "struct L; enum Pr { Literal(L), Dot(u8) } fn f(p: Pr) -> u8 { match p { Pr::Literal(lit$0) => 1, "
     "Pr::Dot(s) => s } }",
     "let lit: L"},
    {"a ref binding of a match on a dereference, declared", H,
     "struct L; enum Pr { Literal(L), Dot(u8) } impl Pr { fn f(&self) -> u8 { match *self { Pr::Literal(ref "
     "lit$0) => 1, Pr::Dot(s) => s } } }",
     "let lit: &L"},
    {"a ref mut binding, declared", H,
     "struct L; enum Pr { Literal(L), Dot(u8) } fn f(mut p: Pr) { match p { Pr::Literal(ref mut lit$0) => {} "
     "_ => {} } }",
     "let lit: &mut L"},
    {"a struct pattern's ref shorthand field", H,
     "struct L; struct N { name: L, n: u8 } fn f(v: N) { match v { N { ref name$0, n } => {} } }",
     "let name: &L"},
    {"a struct pattern's ref mut shorthand field", H,
     "struct L; struct N { name: L } fn f(mut v: N) { let N { ref mut name$0 } = v; }", "let name: &mut L"},
    {"a struct pattern's plain shorthand field", H,
     "struct L; struct N { name: L } fn f(v: N) { let N { name$0 } = v; }", "let name: L"},
    {"an or-pattern binding through a reference, declared", H,
     "struct L; enum Pr { Literal(L), Dot(u8) } fn f(p: &Pr) { match p { Pr::Literal(lit$0) | "
     "Pr::Literal(lit) => {} _ => {} } }",
     "let lit: &L"},
    {"a guarded arm's binding, declared", H,
     "struct L; enum Pr { Literal(L), Dot(u8) } fn f(p: Pr) { match p { Pr::Dot(n$0) if n > 1 => {} _ => {} "
     "} }",
     "let n: u8"},
    {"a variant whose name starts with _ in an arm's pattern is no binding", D,
     "enum E { A, «__Hidden» } use self::E::*; fn f(e: E) { match e { A => {} __Hidden$0 => {} } }"},
    {"a constant in an arm's pattern is no binding", H,
     "const K: u8 = 1; fn f(p: u8) { match p { K$0 => {} _ => {} } }", "const K: u8 = 1"},
    {"a parameter of the function's own type parameter", H, "struct Q<T>(T); fn f<P>(p: &Q<P>, q$0: P) {}",
     "q: P"},
    {"a parameter whose type holds the type parameter", H, "struct Q<T>(T); fn f<P>(p$0: &Q<P>) {}",
     "p: &Q<P>"},
    {"a parameter of the impl's type parameter", H,
     "struct Q<T>(T); impl<I> Q<I> { fn u(&self, other$0: &Q<I>) {} }", "other: &Q<I>"},
    {"a typed self", H, "struct S; impl S { fn f(self$0: Box<Self>) {} }", "self: Box<S>"},
    {"a binding of a type parameter's value", H, "fn f<P: Clone>(p: P) { let c$0 = p; }", "let c: P"},
    {"a generic call takes its arguments' types, not its parameters'", H,
     "fn id<T>(t: T) -> T { t } fn g() { let y$0 = id(1u8); }", "let y: u8"},
    {"a type parameter's value keeps its bounds' methods", D,
     "trait Tr { fn «go»(&self); } fn f<P: Tr>(p: P) { let c = p; c.go$0(); }"},
    {"match on a variant's field", D,
     "struct P { «x»: i32 } enum E { A(P), B } fn f(e: E) { match e { E::A(p) => { p.x$0; } E::B => {} } }"},
    {"if let on a struct pattern field", D,
     "struct In { «v»: u8 } struct Out { inner: In } fn f(o: Out) { if let Out { inner } = o { inner.v$0; } "
     "}"},
    {"while let with a binding renamed in the pattern", D,
     "struct In { «v»: u8 } enum E { Some { item: In }, None } fn f(e: E) { while let E::Some { item: it } = "
     "e { it.v$0; } }"},
    {"let else", D,
     "struct P { «x»: i32 } enum E { A(P), B } fn f(e: E) { let E::A(p) = e else { return; }; p.x$0; }"},
    {"tuple parameter", D, "struct P { «x»: i32 } fn f((a, p): (u8, P)) { p.x$0; }"},
    {"reference pattern", D, "struct P { «x»: i32 } fn f(r: &P) { let &q = r; q.x$0; }"},
    {"matching through a reference binds by reference", H,
     "struct P; enum E { A(P) } fn f(e: &E) { match e { E::A(p) => { p$0; } } }", "let p: &P"},
    {"ref binding", H, "struct P; fn f(v: P) { let ref r = v; r$0; }", "let r: &P"},
    {"captured pattern", D,
     "struct P { «x»: i32 } enum E { A(P) } fn f(e: E) { match e { whole @ E::A(_) => {} } let E::A(p @ _) = "
     "e; p.x$0; }"},
    {"for over an array", D, "struct P { «x»: i32 } fn f(ps: [P; 2]) { for p in ps { p.x$0; } }"},
    {"for over a slice reference", H, "struct P; fn f(ps: &[P]) { for p in ps { p$0; } }", "let p: &P"},
    {"for over a Vec", D, "struct P { «x»: i32 } fn f(ps: Vec<P>) { for p in ps { p.x$0; } }"},
    {"for over iter()", H, "struct P; fn f(ps: Vec<P>) { for p in ps.iter() { p$0; } }", "let p: &P"},
    {"for over an iterator lent mutably", H,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "trait IntoIterator { type Item; fn into_iter(self) -> Self::Item; }\n"
     "struct Chars; impl Iterator for Chars { type Item = char; fn next(&mut self) -> Option<char> { loop {} "
     "} }\n"
     "fn f(mut cs: Chars) { for c in &mut cs { c$0; } }",
     "let c: char"},
    {"for over a reference through its crate's IntoIterator impl for references", H,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "trait IntoIterator { type Item; fn into_iter(self) -> Self::Item; }\n"
     "struct Bag<T>(T); struct P;\n"
     "impl<'a, T> IntoIterator for &'a Bag<T> { type Item = &'a T; fn into_iter(self) -> &'a T { loop {} } "
     "}\n"
     "impl<'a, T> IntoIterator for &'a mut Bag<T> { type Item = &'a mut T; fn into_iter(self) -> &'a mut T { "
     "loop {} } }\n"
     "fn f(mut b: Bag<P>) { for p in &b { p$0; } for q in &mut b {} }",
     "let p: &P"},
    {"for over a mutable reference through the impl for mutable references", H,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "trait IntoIterator { type Item; fn into_iter(self) -> Self::Item; }\n"
     "struct Bag<T>(T); struct P;\n"
     "impl<'a, T> IntoIterator for &'a Bag<T> { type Item = &'a T; fn into_iter(self) -> &'a T { loop {} } "
     "}\n"
     "impl<'a, T> IntoIterator for &'a mut Bag<T> { type Item = &'a mut T; fn into_iter(self) -> &'a mut T { "
     "loop {} } }\n"
     "fn f(mut b: Bag<P>) { for q in &mut b { q$0; } }",
     "let q: &mut P"},
    {"for over a mutable reference where only shared references iterate", H,
     "enum Option<T> { Some(T), None } trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>; "
     "}\n"
     "trait IntoIterator { type Item; fn into_iter(self) -> Self::Item; }\n"
     "struct Bag<T>(T); struct P;\n"
     "impl<'a, T> IntoIterator for &'a Bag<T> { type Item = &'a T; fn into_iter(self) -> &'a T { loop {} } "
     "}\n"
     "fn f(mut b: Bag<P>) { for q in &mut b { q$0; } }",
     "let q"},
    {"an accumulator that the first argument gives in part and the closure completes", H,
     "enum Option<T> { Some(T), None } use Option::*;\n"
     "struct It; impl It { fn fold<B, F: FnMut(B, u8) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(i: It) { i.fold(None, |acc$0, n| Some(n)); }",
     "let acc: Option<u8>"},
    {"an accumulator the first argument gives whole", H,
     "enum Option<T> { Some(T), None } use Option::*;\n"
     "struct It; impl It { fn fold<B, F: FnMut(B, u8) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(i: It) { i.fold(0u16, |acc$0, n| acc); }",
     "let acc: u16"},
    {"an accumulator the closure only passes on stays open", H,
     "enum Option<T> { Some(T), None } use Option::*;\n"
     "struct It; impl It { fn fold<B, F: FnMut(B, u8) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(i: It) { i.fold(None, |acc$0, n| acc); }",
     "let acc"},
    {"an accumulator whose closure gives another type is not completed", H,
     "enum Option<T> { Some(T), None } use Option::*;\n"
     "struct It; impl It { fn fold<B, F: FnMut(B, u8) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(i: It) { i.fold(None, |acc$0, n| n); }",
     "let acc"},
    {"a call given an associated function where a function pointer is asked", H,
     "enum Res<T, E> { Good(T), Bad(E) } struct P; struct S;\n"
     "impl P { fn parse(s: &S) -> Res<P, ()> { loop {} } }\n"
     "impl S { fn call<T>(&self, f: fn(&S) -> Res<T, ()>) -> Res<T, ()> { loop {} } }\n"
     "fn f(s: S) { let r$0 = s.call(P::parse); }",
     "let r: Res<P, ()>"},
    {"a generic associated function given so is not read", H,
     "enum Res<T, E> { Good(T), Bad(E) } struct P; struct S;\n"
     "impl P { fn parse<X>(s: &S) -> Res<X, ()> { loop {} } }\n"
     "impl S { fn call<T>(&self, f: fn(&S) -> Res<T, ()>) -> Res<T, ()> { loop {} } }\n"
     "fn f(s: S) { let r$0 = s.call(P::parse); }",
     "let r"},
    {"an impl's parameter the receiver leaves open, given by an argument", H,
     "enum Res<T, E> { Good(T), Bad(E) } struct P; struct S;\n"
     "impl<T, E> Res<T, E> { fn unwrap_or(self, d: T) -> T { d } }\n"
     "impl S { fn arb<A>(&mut self) -> Res<A, ()> { loop {} } }\n"
     "fn f(mut s: S) { let k$0 = s.arb().unwrap_or(false); }",
     "let k: bool"},
    {"a trait's function called through a qualified path of a known type", H,
     "enum Res<T, E> { Good(T), Bad(E) } struct P; struct S;\n"
     "trait Arb { fn arb(n: u8) -> Res<Self, ()> where Self: Sized; } impl Arb for P { fn arb(n: u8) -> "
     "Res<P, ()> { loop {} } }\n"
     "fn f() { let r$0 = <P as Arb>::arb(1); }",
     "let r: Res<P, ()>"},
    {"a qualified path's trait with type parameters is not read", H,
     "struct P; trait Conv<T = u8> { fn conv(n: u8) -> T; }\n"
     "fn f() { let r$0 = <P as Conv>::conv(1); let s = <P as Conv<u16>>::conv(1); }",
     "let r"},
    {"a qualified path's generic function is not read", H,
     "enum Res<T, E> { Good(T), Bad(E) } struct P; struct S;\n"
     "trait Arb { fn arb<X>(n: X) -> Res<Self, X> where Self: Sized; }\n"
     "fn f() { let r$0 = <P as Arb>::arb(1); }",
     "let r"},
    {"a closure bound by let and called", H, "fn f() { let g = |x: u32| x + 1; let y$0 = g(2); }",
     "let y: u32"},
    {"a function bound by let and called", H,
     "struct P; fn make(n: u8) -> P { P } fn f() { let g = make; let y$0 = g(2); }", "let y: P"},
    {"a bounded parameter called gives no guess", H, "fn f<F: Fn() -> u8>(g: F) { let y$0 = g(); }", "let y"},
    {"a generic parameter given in part, then whole by a closure's typed parameter", H,
     "struct Map<K, V>(K, V); impl<K, V> Map<K, V> { fn new() -> Self { loop {} } }\n"
     "struct It; impl It { fn fold<B, F: FnMut(B, u8) -> B>(self, init: B, f: F) -> B { init } }\n"
     "fn f(i: It) { let g$0 = i.fold(Map::new(), |acc: Map<u8, u16>, n| acc); }",
     "let g: Map<u8, u16>"},
    {"for over a range", H, "fn f(n: usize) { for i in 0..n { i$0; } }", "let i: usize"},
    {"for with a tuple pattern", D,
     "struct P { «x»: i32 } fn f(ps: &[(u8, P)]) { for (n, p) in ps { p.x$0; } }"},
    {"closure parameter from impl Fn", D,
     "struct P { «x»: i32 } fn each(f: impl Fn(&P)) {} fn g() { each(|p| { p.x$0; }); }"},
    {"closure parameter from a bounded type parameter", D,
     "struct P { «x»: i32 } fn each<F>(f: F) where F: FnMut(u8, P) {} fn g() { each(|n, p| { p.x$0; }); }"},
    {"closure parameter of a method", D,
     "struct P { «x»: i32 } struct L; impl L { fn each(&self, f: &dyn Fn(P)) {} } fn g(l: L) { l.each(&|p| { "
     "p.x$0; }); }"},
    {"closure parameter from a default method of the crate's own trait", H,
     "trait Stream { type Item; fn fold_with<B, F: FnMut(B, Self::Item) -> B>(self, init: B, f: F) -> B { "
     "init "
     "} }\nstruct Nums; impl Stream for Nums { type Item = u16; }\nfn f(n: Nums) { n.fold_with(0u8, |acc, "
     "x$0| acc); }",
     "let x: u16"},
    {"closure parameter from the callee's type parameter its other argument gives", H,
     "trait Stream { type Item; fn fold_with<B, F: FnMut(B, Self::Item) -> B>(self, init: B, f: F) -> B { "
     "init "
     "} }\nstruct Nums; impl Stream for Nums { type Item = u16; }\nfn f(n: Nums) { n.fold_with(0u8, |acc$0, "
     "x| acc); }",
     "let acc: u8"},
    {"closure parameter whose type parameter only an open literal gives shows none", H,
     "fn fold<B, F: FnMut(B, u8) -> B>(init: B, f: F) -> B { init } fn g() { fold(0, |acc$0, x| acc); }",
     "let acc"},
    {"closure parameter by reference to the trait's associated type", H,
     "struct S; trait Source { type Out; fn each<F: FnMut(&Self::Out)>(&self, f: F) {} }\n"
     "struct Words; impl Source for Words { type Out = S; }\nfn f(w: Words) { w.each(|s$0| {}); }",
     "let s: &S"},
    {"closure parameter from the closure's first later call", H,
     "struct K; fn f() { let special = |kind, c$0| kind; special(K, 'a'); special(K, 'b'); }", "let c: char"},
    {"closure parameter whose later calls disagree shows none", H,
     "fn f() { let g = |x$0| 1; g(1u8); g(true); }", "let x"},
    {"closure parameter whose first call is not understood shows none", H,
     "fn f() { let g = |x$0| 1; g(unknown()); g(1u8); }", "let x"},
    {"tuple struct field of self", D,
     "struct P { «x»: i32 } struct W(P); impl W { fn g(&self) { self.0.x$0; } }"},
    {"tuple field name", D, "struct W(«u8»); fn g(w: W) { w.0$0; }"},
    {"through Box", D, "struct P { «x»: i32 } fn f(b: Box<P>) { b.x$0; }"},
    {"method through Rc", D, "struct P; impl P { fn «go»(&self) {} } fn f(r: std::rc::Rc<P>) { r.go$0(); }"},
    {"Rc's own clone is not the pointee's", D,
     "struct P; impl Clone for P { fn clone(&self) -> P { P } } fn f(r: Rc<P>) { r.clone$0(); }"},
    {"a pointer's as_ptr call is the pointee's", D,
     "struct P; impl P { fn «as_ptr»(&self) -> u8 { 0 } } fn f(b: Box<P>) { b.as_ptr$0(); }"},
    {"through &mut and Arc", D, "struct P { «x»: i32 } fn f(a: &mut Arc<P>) { a.x$0; }"},
    {"type alias", D, "struct P { «x»: i32 } type Alias = P; fn f(a: Alias) { a.x$0; }"},
    {"generic type alias", D,
     "struct P { «x»: i32 } struct E; enum R<T, F> { Ok(T), Err(F) } impl<T, F> R<T, F> { fn unwrap(self) -> "
     "T { loop {} } } "
     "type Res<T> = R<T, E>; fn g() -> Res<P> { loop {} } fn f() { g().unwrap().x$0; }"},
    {"generic type alias, the closure of a method", D,
     "struct P { «x»: i32 } struct E; enum R<T, F> { Ok(T), Err(F) } "
     "impl<T, F> R<T, F> { fn map<U, O: FnOnce(T) -> U>(self, op: O) -> R<U, F> { loop {} } } "
     "type Res<T> = R<T, E>; fn g() -> Res<P> { loop {} } fn f() { g().map(|p| p.x$0); }"},
    {"a type alias shows the type it stands for", H, "struct P; type Alias = P; fn f(a: Alias) { a$0; }",
     "a: P"},
    {"a generic type alias shows its type with the arguments and defaults", H,
     "struct P; struct E; struct R<T, F>(T, F); type Res<T, F = E> = R<T, F>; fn f(a: Res<P>) { a$0; }",
     "a: R<P, E>"},
    {"an alias with a lifetime, written without it, stands for a reference", H,
     "pub struct Buf<'a> { x: &'a u8 }\npub type Stream<'a> = &'a Buf<'a>;\nfn f(input: Stream) { input$0; }",
     "input: &Buf"},
    {"the methods of what such an alias stands for", D,
     "pub struct Buf<'a> { x: &'a u8 }\nimpl<'a> Buf<'a> { pub fn «peek»(&self) -> bool { true } }\n"
     "pub type Stream<'a> = &'a Buf<'a>;\nfn f(input: Stream) { input.peek$0(); }"},
    {"a generic function's type parameter from its turbofish", H,
     "fn make<T>() -> T { loop {} }\nfn f() { let x = make::<u8>(); x$0; }", "let x: u8"},
    {"a generic type alias through a let", H,
     "struct P; struct E; enum R<T, F> { Ok(T), Err(F) } type Res<T> = R<T, E>; fn g() -> Res<P> { loop {} } "
     "fn f() { let r$0 = g(); }",
     "let r: R<P, E>"},
    {"an array length from a constant shows its value", H,
     "const K: usize = 1024; const BUF: usize = 4 * K; fn f() { let b$0 = [0u8; BUF]; }",
     "let b: [u8; 4096]"},
    {"a written array length from a constant in another module", H,
     "mod m { pub const LEN: usize = 0x1_0; } fn f(a: [u8; m::LEN]) { a$0; }", "a: [u8; 16]"},
    {"a const parameter's length keeps its name", H, "fn f<const N: usize>(a: [u8; N]) { a$0; }",
     "a: [u8; N]"},
    {"a length no constant gives shows no type", H,
     "const fn size() -> usize { 4 } fn f() { let b$0 = [0u8; size()]; }", "let b"},
    {"Self in a trait is Self", H, "trait Tr { fn same(&self, other: &Self) { other$0; } }", "other: &Self"},
    {"Self in a generic type's impl is the impl's self type", H,
     "struct W<A>(A); impl<A> W<A> { fn same(&self, other: &Self) { other$0; } }", "other: &W<A>"},
    {"self and Self's functions in a trait are Self", H,
     "trait Iv: Sized { fn create() -> Self; fn both(&self, o: &Self) -> Option<Self>; fn go(&self) { let a "
     "= "
     "Self::create(); let b$0 = self.both(&a); } }",
     "let b: Option<Self>"},
    {"a trait's function called by the trait's name names no type", H,
     "trait Make { fn make() -> Self; } fn f() { let t$0 = Make::make(); }", "let t"},
    {"a type parameter's associated function gives the parameter", H,
     "trait Make { fn make() -> Self; } fn f<T: Make>() { let t$0 = T::make(); }", "let t: T"},
    {"a trait method takes the trait's arguments from the parameter's bound", H,
     "struct P; trait Conv<T> { fn conv(&self) -> &T; } fn g<C>(c: &C) where C: Conv<P> { let p$0 = "
     "c.conv(); }",
     "let p: &P"},
    {"a trait method whose bound writes no arguments gives none", H,
     "trait Conv<T> { fn conv(&self) -> &T; } trait Both: Conv<u8> {} fn g<C: Both>(c: &C) { let p$0 = "
     "c.conv(); }",
     "let p"},
    {"a tuple pattern counts its wildcards", H,
     "fn g() -> (u8, bool, char) { loop {} } fn f() { let (_, b, c$0) = g(); }", "let c: char"},
    {"a closure's wildcard parameter counts", H,
     "fn each(f: impl Fn(u8, bool)) {} fn g() { each(|_, b$0| {}); }", "let b: bool"},
    {"ref x @ pat binds a reference", H,
     "struct L; enum E { A(L), B } fn f(e: E) { match e { ref s$0 @ E::A(_) => {} _ => {} } }", "let s: &E"},
    {"a written type left to inference shows none", H, "struct V<T>(T); fn f() { let v$0: V<_> = loop {}; }",
     "let v"},
    {"a method call skips an associated function of the same name", H,
     "trait Deref { type Target; fn deref(&self) -> &Self::Target; } struct In; impl In { fn len(&self) -> "
     "usize { 0 } }\nstruct W(In); impl Deref for W { type Target = In; fn deref(&self) -> &In { &self.0 } "
     "}\n"
     "impl W { fn len(w: u8) -> bool { true } } fn f(w: W) { let n$0 = w.len(); }",
     "let n: usize"},
    {"a generic struct's field is not guessed", D,
     "trait T { fn go(&self); } struct W<X: T> { v: X } fn f(w: W<u8>) { w.v.go$0(); }"},
    {"a generic struct's field takes the receiver's argument", D,
     "struct P { «x»: u8 } struct W<T> { inner: T } fn f(w: W<P>) { w.inner.x$0; }"},
    {"a generic variant's field takes the scrutinee's argument", D,
     "struct P { «x»: u8 } enum E<T> { A(T), B } fn f(e: E<P>) { if let E::A(p) = e { p.x$0; } }"},
    {"a generic struct pattern's field", D,
     "struct P { «x»: u8 } struct W<T> { inner: T } fn f(w: W<P>) { let W { inner } = w; inner.x$0; }"},
    {"a tuple's field by its index", D, "struct P { «x»: u8 } fn f(t: (u8, P)) { t.1.x$0; }"},
    {"a tuple's field past its end", D, "struct P { x: u8 } fn f(t: (u8, P)) { t.2.x$0; }"},
    {"self's field in a generic impl is known by the impl's bounds", D,
     "trait Shape { fn «area»(&self); } struct W<T> { items: Vec<T> } impl<T: Shape> W<T> { fn g(&self) { "
     "self.items[0].area$0(); } }"},
    {"a generic parameter in its own body has its bound's methods", H,
     "trait Tr { fn go(&self) -> u8; } fn f<B: Tr>(init: B) { let x = init.go(); x$0; }", "let x: u8"},
    {"a bound written in a where clause", H,
     "trait Tr { fn go(&self) -> u8; } fn f<B>(init: B) where B: Tr { let x = init.go(); x$0; }",
     "let x: u8"},
    {"an impl's parameter in a method's body", H,
     "trait Tr { fn go(&self) -> u8; } struct S<B>(B); impl<B: Tr> S<B> { fn g(&self, b: B) { let x = "
     "b.go(); "
     "x$0; } }",
     "let x: u8"},
    {"a closure's return type from its body", H,
     "fn apply<F: Fn(u8) -> R, R>(f: F) -> R { loop {} } fn g() { let r = apply(|x| x > 1); r$0; }",
     "let r: bool"},
    {"a literal's binding decided by a later use", H, "fn g(x: u8) {} fn f() { let n = 1; g(n); n$0; }",
     "let n: u8"},
    {"a literal's binding no use could be read for shows no type", H,
     "fn f() { let n = 1; unknown(n); n$0; }", "let n"},
    {"for over a literal range indexing an array", H, "fn f(v: [u8; 4]) { for i in 0..4 { v[i]; i$0; } }",
     "let i: usize"},
    {"for over a literal range nothing constrains", H, "fn f() { for i in 0..3 { i$0; } }", "let i: i32"},
    {"try! of 2015-edition code has its macro's value", H,
     "enum R<T, E> { Ok(T), Err(E) } use R::*;\n"
     "macro_rules! try { ($e:expr) => { match $e { Ok(v) => v, Err(e) => return Err(e) } }; }\n"
     "fn g() -> R<u8, ()> { loop {} } fn f() -> R<(), ()> { let x$0 = try!(g()); Ok(()) }",
     "let x: u8"},
    {"try! among arguments keeps the others' places", H,
     "enum R<T, E> { Ok(T), Err(E) } use R::*;\n"
     "macro_rules! try { ($e:expr) => { match $e { Ok(v) => v, Err(e) => return Err(e) } }; }\n"
     "fn g() -> R<u8, ()> { loop {} } fn h(a: u8, b: u16) {}\n"
     "fn f() -> R<(), ()> { let n$0 = 1; h(try!(g()), n); Ok(()) }",
     "let n: u16"},
    {"an associated type of an impl declared in the body", H,
     "trait V { type Value; } trait D { fn ds<X: V>(self, v: X) -> Option<X::Value>; }\n"
     "fn f<E: D>(d: E) { struct Dv; impl V for Dv { type Value = u8; } let x$0 = d.ds(Dv); }",
     "let x: Option<u8>"},
    {"a generic tuple struct's field", H, "struct A<T>(T); fn f(a: A<[u8; 4]>) { let x$0 = a.0; }",
     "let x: [u8; 4]"},
    {"a generic tuple struct's field with a visibility", H,
     "struct A<T>(pub(crate) T); fn f(a: A<[u8; 4]>) { let x$0 = a.0; }", "let x: [u8; 4]"},
    {"a parameter's associated type is its bound's, not another trait's", H,
     "trait Idx { type Output; } trait Other { type Output; } struct N; struct W;\n"
     "impl Other for u8 { type Output = W; } impl Idx for u8 { type Output = N; }\n"
     "fn get<I: Idx>(i: I) -> I::Output { loop {} } fn f() { let x$0 = get(1u8); }",
     "let x: N"},
    {"an impl's parameter bounded in its method's where clause gives the associated type", H,
     "trait Dr { type Target: ?Sized; } struct S; impl Dr for S { type Target = u8; }\n"
     "enum O<T> { Y(T), N } impl<T> O<T> { fn ad(&self) -> O<&T::Target> where T: Dr { loop {} } }\n"
     "fn f(o: O<S>) { let x$0 = o.ad(); }",
     "let x: O<&u8>"},
    {"that where clause's trait gives it, not another trait's of the same name", H,
     "trait Dr { type Target; } trait Other { type Target; } struct S; struct A; struct B;\n"
     "impl Other for S { type Target = A; } impl Dr for S { type Target = B; }\n"
     "struct W<T>(T); impl<T> W<T> { fn ad(&self) -> T::Target where T: Dr { loop {} } }\n"
     "fn f(w: W<S>) { let x$0 = w.ad(); }",
     "let x: B"},
    {"a generic tuple struct's parameters through its fields' types", H,
     "enum Opt<T> { Sm(T), No } use Opt::*; struct P<A, B>(Opt<A>, B); fn f() { let p$0 = P(Sm(1u8), true); "
     "}",
     "let p: P<u8, bool>"},
    {"a generic tuple struct's parameter behind a reference field", H,
     "struct Seed<'a, T>(&'a mut T); fn f(mut n: u16) { let s$0 = Seed(&mut n); }", "let s: Seed<u16>"},
    {"a generic struct literal's parameters from its fields", H,
     "struct W<T> { v: T, n: u8 } fn f() { let w$0 = W { v: true, n: 1 }; }", "let w: W<bool>"},
    {"an associated function of a generic type written without its arguments", H,
     "struct D<A>(A); impl<A> D<A> { fn new(a: A) -> Self { D(a) } } fn f() { let d$0 = D::new(2u8); }",
     "let d: D<u8>"},
    {"a bound's associated type from the impl its trait arguments choose", H,
     "trait SliceIndex<T: ?Sized> { type Output: ?Sized; }\n"
     "impl SliceIndex<str> for usize { type Output = u16; } impl<T> SliceIndex<[T]> for usize { type Output "
     "= T; }\n"
     "impl<T> [T] { fn get<I>(&self, i: I) -> &I::Output where I: SliceIndex<Self> { loop {} } }\n"
     "fn f(a: [u8; 4]) { let x$0 = a.get(1usize); }",
     "let x: &u8"},
    {"an associated type through the same generic type nested in itself", H,
     "trait It { type Item; } struct Leaf; impl It for Leaf { type Item = u8; }\n"
     "struct W<I>(I); impl<I: It> It for W<I> { type Item = I::Item; }\n"
     "impl<I: It> W<I> { fn peek(&self) -> Option<I::Item> { loop {} } }\n"
     "fn f(w: W<W<Leaf>>) { let x$0 = w.peek(); }",
     "let x: Option<u8>"},
    {"for over the same generic iterator nested in itself", H,
     "trait Iterator { type Item; } struct Leaf; impl Iterator for Leaf { type Item = u8; }\n"
     "struct W<I>(I); impl<I: Iterator> Iterator for W<I> { type Item = I::Item; }\n"
     "fn f(w: W<W<Leaf>>) { for x$0 in w {} }",
     "let x: u8"},
    {"a bounded lifetime is no type parameter to infer", H,
     "struct V<'a, 'de: 'a, E> { r: &'a u8, d: &'de u8, e: E } fn f(a: &u8) { let v$0 = V { r: a, d: a, e: "
     "1u16 "
     "}; }",
     "let v: V<u16>"},
    {"a type of bounded lifetimes alone is named", H,
     "struct B<'a, 'b: 'a> { x: &'a &'b u8 } fn f(b: B) { let c$0 = b; }", "let c: B"},
    {"a match arm's binding that matching leaves unknown takes what its use asks", H,
     "enum O<T> { S(T), N } fn take(n: u64) {} fn f() { match unknown() { O::S(v$0) => take(v), O::N => {} } "
     "}",
     "let v: u64"},
    {"an if let binding likewise", H,
     "enum O<T> { S(T), N } fn take(n: u64) {} fn f() { if let O::S(v$0) = unknown() { take(v); } }",
     "let v: u64"},
    {"a closure's parameter its body's use asks", H, "fn take(n: u64) {} fn f() { let c = |x$0| take(x); }",
     "let x: u64"},
    {"an arm's binding whose uses ask through a reference shows none", H,
     "enum O<T> { S(T), N } fn take(n: &str) {} fn f() { match unknown() { O::S(v$0) => take(v), O::N => {} "
     "} }",
     "let v"},
    {"try! of a value of unknown type shows none", H,
     "enum R<T, E> { Ok(T), Err(E) } use R::*;\n"
     "macro_rules! try { ($e:expr) => { match $e { Ok(v) => v, Err(e) => return Err(e) } }; }\n"
     "fn f() -> R<(), ()> { let x$0 = try!(unknown()); Ok(()) }",
     "let x"},
    // Each binding of a long chain takes the type of the one before it, however many come first.
    {"a long chain of bindings, each from the one before", H,
     "struct N { next: u8 } impl N { fn me(&self) -> N { N { next: 0 } } }\n"
     "fn f(n: N) { let a = n.me(); let b = a.me(); let c = b.me(); let d = c.me(); let e = d.me(); "
     "let g = e.me(); let h = g.me(); let i$0 = h.next; }",
     "let i: u8"},
    {"a closure's parameter from a binding of a chain", H,
     "struct U { age: u8 } enum O<T> { S(T), N }\n"
     "impl<T> O<T> { fn map<R, F: FnOnce(T) -> R>(self, f: F) -> O<R> { loop {} } fn as_ref(&self) -> O<&T> "
     "{ loop {} } }\n"
     "struct W<T>(T); impl<T> W<T> { fn get(self) -> T { self.0 } }\n"
     "fn f(w: W<W<O<U>>>) { let a = w.get(); let b = a.get(); let c = b.as_ref(); let d$0 = c.map(|u| "
     "u.age); }",
     "let d: O<u8>"},
    {"the same closure written on the chain's last binding's value", H,
     "struct U { age: u8 } enum O<T> { S(T), N }\n"
     "impl<T> O<T> { fn map<R, F: FnOnce(T) -> R>(self, f: F) -> O<R> { loop {} } fn as_ref(&self) -> O<&T> "
     "{ loop {} } }\n"
     "struct W<T>(T); impl<T> W<T> { fn get(self) -> T { self.0 } }\n"
     "fn f(w: W<W<O<U>>>) { let a = w.get(); let d$0 = a.get().as_ref().map(|u| u.age); }",
     "let d: O<u8>"},
    {"completion on a matched binding", C,
     "struct P { x: i32 } enum E { A(P) } fn f(e: E) { if let E::A(p) = e { p.$0 } }", "x"},
};

// A value-parameterized fixture with no members or setup of its own. Each Check from kChecks
// reaches the test body only through GetParam, so rows cannot share state or depend on each
// other's order.
class BindingTypesTest : public ::testing::TestWithParam<Check> {};
// The single test body passes the whole row to check and asserts nothing itself, so whether a row
// passes is decided entirely inside check. A new case needs only a new table row, not a new test.
TEST_P(BindingTypesTest, Answers) { check(GetParam()); }
// ValuesIn makes one test instance per array element, in array order. No name generator is given,
// so gtest names each instance by its index: the first row is Bindings/BindingTypesTest.Answers/0,
// the next is /1, and so on. Inserting or removing a row renumbers every later instance. A failing
// index must therefore be traced back to its row by counting, because the description string is
// not part of the test name.
INSTANTIATE_TEST_SUITE_P(Bindings, BindingTypesTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
