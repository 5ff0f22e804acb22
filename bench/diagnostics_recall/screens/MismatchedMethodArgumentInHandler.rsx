[logic]
let count = signal(0);

[view]
row gap:8
    text "{$count}" size:16
    button label:"Reset" on_press(|| $count.set("0"))
