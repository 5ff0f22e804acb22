[logic]
let before = 1;

/// What a card shows.
#[derive(Default)]
pub struct Props {
    pub title: String,
    pub on_close: Option<Box<dyn Fn()>>,
}
let after = before + 1;

[view]
children
