[logic]
let ink = signal(Color::BLACK);

[view]
col gap:4
    path d:"M 0 0 L 24 12 L 0 24 Z" fill:#ff8800
    path d:"m 2 2 l 4 0 h 6 v 6 H 2 V 4 c 1 1 2 2 3 3 q 1 -1 2 0 z" stroke:$ink stroke_width:1.5 fill_rule:evenodd
    path d:"M0,0C1,2,3,4,5,6Q7,8,9,10L11-12.5" width:32 stroke:black stroke_width:thick
    path d:"M 0 0 A 10 10 0 0 1 20 20" fill:#000
    path d:"M 0 0 L 1e" fill:#000
    path d:"" fill:#000
    path d:"L 4 4"
    path fill:#000
