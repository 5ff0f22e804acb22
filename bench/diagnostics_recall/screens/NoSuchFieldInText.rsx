[logic]
let user = User { name: String::from("Ada"), age: 36 };

[view]
col gap:4
    text "Hello, {user.nmae}" size:18
    text "Age {user.age}" size:14
