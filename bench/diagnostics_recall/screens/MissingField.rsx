[logic]
let user = User { name: String::from("Ada") };

[view]
text "{user.name}" size:18
