[logic]
pub struct Props {
    pub title: Box<dyn Fn() -> String>,
}

let open = signal(true);

[view]
// The usual collapsible section: a header that toggles, the caller's children below it.
col gap:4
    row on_press(|| { $open.set(!$open.get()); })
        text "{(props.title)()}" size:14
    if $open
        children name:"summary"
        children
