[logic]
let s = signal(1.0);
let angle = signal(0.0);

[view]
col
    box opacity:0.5 fill:#fff transition: opacity 200ms, fill 0.3s ease-in
    box scale:$s stroke:#000 transition: scale spring(170, 26), stroke 250ms cubic-bezier(0.4, 0, 0.2, 1)
    col rotate:$angle translate_y:8 transition: rotate 1s linear, translate_y 100ms ease-in-out
    box transition: width 200ms, opacity fast, color 5ms
