[logic]
let name = signal(String::from("Ada"));

[view]
colx gap:8
    text "{$name}" size:14
