[logic]
pub struct Props {
    pub title: Box<dyn Fn() -> String>,
    pub subtitle: Box<dyn Fn() -> String>,
    pub on_close: Option<Box<dyn Fn()>>,
}

let expanded = signal(false);

[view]
// Text props read by several closures: the props are shared, not copied.
col gap:4
    text "{(props.title)()}" size:16
    text "{(props.subtitle)()}"
    if $expanded
        text "{(props.title)()} (more)"
    button label:"Close" on_press(|| if let Some(close) = &props.on_close { close() })
