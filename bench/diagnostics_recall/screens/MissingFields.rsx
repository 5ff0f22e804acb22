[logic]
let home = Address { street: String::from("1 Main St") };

[view]
col gap:4
    text "{home.street}" size:14
