[logic]
let dirty = signal(false);

[view]
row gap:8
    text "Unsaved changes" size:14
    button label:"Save" on_press(|| { savee(); $dirty.set(false); })
