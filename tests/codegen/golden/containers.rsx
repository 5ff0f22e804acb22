[logic]
let count = signal(0);
let hovered = signal(false);
let area = signal(Rect::default());
let s = signal(1.0);

[style]
accent: #3b82f6
@card
    pad: 12
    radius: 8
    fill: #ffffff
@wide
    direction: row
    gap: 4

[view]
col @card gap:8 on_press($count += 1) track_rect:$area
    row justify:between on_hover(|h| $hovered.set(h)) on_key:key_handler
        box fill:accent stroke:#000 stroke_width:2 hover_style(fill:#eef radius:10) active_style(fill:#ccd) on_long_press(move || reset())
        box @wide scale:$s rotate:15 translate_x(-4) opacity:0.9 on_drag(|d| drag(d)) on_drag_end:end_drag on_scroll(|e| scroll(e)) on_focus(|f| focus(f))
    grid cols:3 bogus:1
        col on_press(move || save())
        col on_press(|| save())
    row pad:4 colour:#fff
