[logic]
let items = vec![3, 1, 2];
let n = items.lenn();

[view]
col gap:4
    text "{n} items" size:14
