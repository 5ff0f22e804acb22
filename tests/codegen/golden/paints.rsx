[logic]
let start = signal(Color::WHITE);
let end = signal(Color::BLACK);
let fade = signal(1.0);

[view]
col
    box gradient:horizontal from:#f00 to:#00f radius:12
    box gradient:vertical from:#fff to:#000 mid:#888 mid_pos:0.3
    box gradient:diagonal from:$start to:$end
    box gradient:radial from:#fff to:#000 radial_radius:40 shadow_x:2 shadow_y:6 shadow_blur:12 shadow_color:#00000080
    box gradient:radial from:#fff to:#000 shadow_blur:4 opacity:$fade
    row shadow_color:#000 stroke:#ccc stroke_width:1.5
