[logic]
let title = "  Inbox  ";
let shown = signal(String::new());

[view]
col gap:4
    text "{$shown}" size:14
    button label:"Tidy" on_press(move || $shown.set(title.trimm().to_string()))
