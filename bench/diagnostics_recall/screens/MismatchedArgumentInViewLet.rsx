[logic]
let base = signal(2);

[view]
col gap:4
    let sum = add(base.get(), "3")
    text "Sum: {sum}" size:14
