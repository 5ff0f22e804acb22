[logic]
use std::{
    fmt,
    rc::Rc,
};
// A comment line stays a statement.
let count = signal(0);
let label = "struct Props { fake: i32 }";
let button = Button::new("ok")
    .on_click(move || count.set(1));
let total = compute(
    1,
    move || count.get(),
);
let handler = move || count.set(0);
    use std::fmt::Write;

[view]
// Nothing here but the logic.
