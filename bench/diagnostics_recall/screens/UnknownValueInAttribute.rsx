[logic]
let accent = Color::BLUE;

[view]
col gap:8 pad:16
    text "Welcome back" size:20 color:theme.text
    text "Your plan renews soon" size:14 color:(acent)
