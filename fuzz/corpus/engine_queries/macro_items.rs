macro_rules! cfg_if {
    ($(if #[cfg($meta:meta)] { $($tokens:tt)* }) else * else { $($tokens2:tt)* }) => {
        $crate::cfg_if! { @__items () ; $( ( ($meta) ($($tokens)*) ), )* ( () ($($tokens2)*) ), }
    };
    (@__items ($($not:meta,)*) ; ) => {};
    (@__items ($($not:meta,)*) ; ( ($($m:meta),*) ($($tokens:tt)*) ), $($rest:tt)*) => {
        #[cfg(all($($m,)* not(any($($not),*))))] $crate::cfg_if! { @__identity $($tokens)* }
        $crate::cfg_if! { @__items ($($not,)* $($m,)*) ; $($rest)* }
    };
    (@__identity $($tokens:tt)*) => { $($tokens)* };
}
cfg_if! {
    if #[cfg(unix)] { pub fn sys() -> u8 { 1 } } else { pub fn sys() -> u8 { 2 } }
}
macro_rules! again { () => { again!(); }; }
again!();
macro_rules! getters { ($($f:ident: $t:ty),*) => { $(pub fn $f(&self) -> $t { self.$f })* }; }
struct P { x: i32, y: i32 }
impl P { getters!(x: i32, y: i32); }
fn f(p: P) -> i32 { p.x() + p.y() + sys() as i32 }
