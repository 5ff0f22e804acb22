[logic]
let cart = Cart { prices: vec![3, 4] };
let total = cart.total(true);

[view]
text "Total: {total}" size:16
