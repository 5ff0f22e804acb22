[logic]
let user = User { name: "Ada", age: 36 };

[view]
text "{user.name}" size:18
