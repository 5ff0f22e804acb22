[logic]
let on = signal(false);

[view]
col gap:8 fill:(if $on { theme.primary } else { theme.surface })
    button label:"Toggle" on_press(|| $on.set(!$on.get()))
