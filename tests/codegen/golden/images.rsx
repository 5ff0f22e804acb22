[view]
col
    img src:"red.png"
    img src:"grey_alpha.png" fit:fill
    image src:"deep.png" filter:nearest
    img src:"photo.jpg" radius:4
    img src:"missing.png"
    img src:"note.png"
    img src:photo_bytes
[preview "Red"]
row
    img src:"red.png"
    svg src:"square.svg"
