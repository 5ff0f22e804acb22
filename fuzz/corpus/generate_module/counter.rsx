[logic]
let count = signal(0);
let doubled = memo(move || count.get() * 2);

[style]
brand: #1E90FF
gap: 8
font: Inter
@card: pad:8 radius:4
@panel
    pad: 4 8
    color: #ffffff80

[view]
col @card gap:4
    text "Count: {$count}"
    row
        button on_press(count += 1) label:"+"
        button on_press(|_| count.set(0)) label:t"reset.label"
    if $count > 10
        text tr"big\n"
    else if $count > 5
        text "medium"
    else
        text "small"

[preview "Counter" surface:360x240 animate]
Counter
