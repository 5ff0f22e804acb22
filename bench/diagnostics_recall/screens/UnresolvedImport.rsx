[logic]
use std::collections::HashMapp;

let total = signal(0);

[view]
text "Total: {$total}" size:16
