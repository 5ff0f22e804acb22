[style]
primary: #3b82f6
spacing: 1.5
huge: 1e10
tiny: 0.1
font: "Inter", sans\serif
brand-dark: #abc

@card
    pad: 16
    gap: spacing
    width: 50%
    justify: between
    cols: 1fr 2fr 120px auto
    fill: primary

@empty-layout
    fill: #fff
    radius: 4

[view]
// Style constants and functions.
