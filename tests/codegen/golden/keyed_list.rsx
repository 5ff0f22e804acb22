[logic]
let items = signal(vec![Item::new(1, "one"), Item::new(2, "two")]);
let selected = signal(0u32);
let removed = signal(0);

[view]
// A list with keys, its rows pressable, with a remove button per row.
col gap:2
    for item in $items key item.id
        row on_press(move || $selected.set(item.id))
            text "{item.name}"
            button label:"Remove" on_press(move || { $items.update(|v| v.retain(|i| i.id != item.id)); $removed += 1; })
    match $selected
        0 =>
            text "Nothing selected"
        _ =>
            text "Selected {$selected}"
