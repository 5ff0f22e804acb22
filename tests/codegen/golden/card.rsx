[logic]
pub struct Props {
    pub title: Box<dyn Fn() -> String>,
    pub accent: Box<dyn Fn() -> Color>,
    pub count: i32 = 0,
}

[view]
// A heading slot, then whatever else the caller passes.
children name:"header"
text "Card"
children
