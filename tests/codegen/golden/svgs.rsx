[logic]
let accent = signal(Color::WHITE);

[view]
row gap:8
    svg src:"square.svg" width:24 height:24
    svg src:"gradient.svg" tint:$accent
    svg src:"stroke.svg" stroke:2 fit:cover
    svg src:"group.svg"
    svg src:"filter.svg"
    svg src:"label.svg"
    svg src:"gone.svg"
    svg tint:"" stroke:""
    svg src:icon_data
