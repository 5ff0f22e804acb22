[logic]
let name = String::from("Ada");

[view]
col gap:8
    text "Signed in as {name" size:14
