[logic]
let accent = signal(0);

[style]
brand: #ff8800
gap: 8

@card
    pad: theme.spacing
    gap: gap
    fill: brand

[view]
// Colour constants give way to the theme.

[preview "Dark" surface:320x200]
// The preview imports the theme too.
