[logic]
let count = signal(0);
let label = format!("{}", countt.get());

[view]
col gap:8
    text "{label}" size:18
    button label:"+" on_press(|| $count += 1)
