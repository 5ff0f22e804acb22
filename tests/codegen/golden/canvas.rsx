[logic]
let ink = signal(Color::BLACK);

[view]
row
    canvas width:120 height:80
        rect fill:#eeeeee radius:6
        rect x:10 y:10 w:40 h:full gradient:linear from:#ff0000 to:#0000ff x2:40 stroke:$ink stroke_width:2 shadow_blur:4
        rect x:60 y:10 w:40 h:40 gradient:radial from:#ffffff mid:#888888 to:#000000 cx:20 cy:20 r:20
        text "Score: 10" x:4 y:60 w:full h:20 size:12 color:$ink
        line x1:0 y1:79 x2:120 y2:79 color:#333333 stroke_width:1
        layer opacity:0.5 blur:2
            rect x:0 y:0 w:10 h:10 fill:white
            layer opacity:0.5
                line x2:10 y2:10
        row
    canvas height:20
        rect fill:$ink
    canvas
        |w, h|
        if ready
            rect
