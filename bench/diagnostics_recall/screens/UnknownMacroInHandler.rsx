[logic]
let clicks = signal(0);

[view]
col gap:8
    text "Clicked {$clicks} times" size:14
    button label:"Click" on_press(|| { $clicks += 1; prinln!("clicked"); })
