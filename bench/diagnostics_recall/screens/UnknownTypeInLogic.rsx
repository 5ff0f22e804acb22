[logic]
let names: Vec<Strng> = Vec::new();
let shown = names.len();

[view]
col gap:4
    text "{shown} people" size:14
