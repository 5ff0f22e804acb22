[logic]
let saved = signal(false);

[view]
row gap:8
    button label:"Save" on_press(|| { save(true); $saved.set(true); })
    if $saved
        text "Saved" size:12
