[view]
scroll
    |viewport|
    for (i,  item) in items.iter().enumerate() key item.id gap:4
        match item.kind as k key k.id
            Kind::A =>
                let label = format!("{}", i)
                // a comment
                text "é☃" color:#abc
            _ =>
                box transition: opacity 200ms ease
    for row in rows virtual row_height:32
        img src:r"a.png" alt:"x\"y"
