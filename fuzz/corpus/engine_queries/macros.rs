#![cfg_attr(not(test), allow(dead_code))]
macro_rules! make { ($name:ident, $t:ty) => { fn $name(x: $t) -> $t { x } }; }
struct S;
impl S { make!(id, u8); }
#[cfg(unix)] fn only_unix() {}
#[cfg(windows)] fn only_unix() { unreachable!() }
fn f<T>(t: T) -> T where T: Clone { let c = |a: &T| a.clone(); c(&t) }
fn g(s: S) -> u8 { s.id(4) + <u8 as Default>::default() }
