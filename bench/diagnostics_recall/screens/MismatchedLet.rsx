[logic]
let limit: u32 = "ten";

[view]
text "Up to {limit} items" size:14
