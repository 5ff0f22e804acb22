[logic]
let done = signal(false);
let volume = signal(0.5);
let count = signal(0);
let toolbar = build_toolbar();

[view]
checkbox checked:$done label:"Done"
slider value:$volume label:t"settings.volume" on_change(|v| $volume.set(v)) color:#22aa66
button label:"Add" on_press($count += 1)
build "icon_view(\"star\")?"
widget "toolbar"
