[logic]
let user = User { name: String::from("Ada"), age: 36, email: String::new() };

[view]
text "{user.name}" size:18
