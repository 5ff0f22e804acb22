[logic]
let limit = 10;
let doubled = limit(2);

[view]
text "Limit {doubled}" size:14
