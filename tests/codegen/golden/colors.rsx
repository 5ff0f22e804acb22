[logic]
let accent = signal(Color::RED);
let base = Color::BLUE;

[style]
brand: #ff8800
brand-dark: #aa5500

[view]
col
    box fill:#fff stroke:#11223344 shadow_color:#abc
    box fill:brand stroke:brand-dark
    box fill:theme.primary stroke:theme.outline.darken(0.2)
    box fill(rgb(255, 0, 0)) stroke(rgba(0, 0, 255, 0.5)) shadow_color(hsl(210.0, 0.5, 0.4))
    box fill:$accent stroke($accent.mix(base, 0.5)) shadow_color:base
    box fill:black stroke:Color::RED gradient:horizontal from:white to:transparent
    input color:$accent
