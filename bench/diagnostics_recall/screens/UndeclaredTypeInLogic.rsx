[logic]
let seen = HashSet::new();
let count = seen.len();

[view]
text "{count} seen" size:14
