[logic]
let count = signal(0);

[view]
col
    let label = format!("{}", count.get())
    let (tint, mut size): (Color, i32) = (Color::RED, 12)
    // Names bound by the lines above are locals here, not theme fields.
    card accent:tint count:size
    text "{label}" color:tint
    badge shade:tint
    row
        let inner = Color::BLUE
        badge shade:inner
    // `inner` ended with its row: here it is a theme field again.
    badge shade:inner
    if count.get() > 1
        let branch = Color::GREEN
        badge shade:branch
    else
        badge shade:branch
    for shade in [Color::RED, Color::BLUE]
        box fill:shade
// `tint` ended with the column.
box fill:tint
