[logic]
let scores: std::collections::HashMapp<String, u32> = Default::default();

[view]
col gap:4
    text "High scores" size:18
