[logic]
let items = signal(vec![Item::new(1, "one")]);
let spacing = 4.0;

[view]
col
    for item in $items key item.id
        text "{item.name}"
    for (i, item) in $items.into_iter().enumerate() key item.id gap:spacing
        text "{i}: {item.name}"
    for Item { id, name: label } in $items
        text "{id} {label}"
    for item in $items gap:8
        if $items.len() > 1
            text "{item.name}"
