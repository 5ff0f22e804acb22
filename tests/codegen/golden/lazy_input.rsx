[logic]
let query = signal(String::new());
let open = signal(false);
let sent = signal(0);
let ink = signal(Color::BLACK);

[view]
col gap:8
    lazy when:$open pad:4
        row
        col
    lazy when:ready
        let parts = items()
        for item in parts
            col
    input value:$query placeholder:t"search.hint" on_submit($sent += 1) width:240 color:$ink
    input placeholder:"Name" on_submit(move |t| submit(t)) size:18 height:32
    img src:"logo.png" fit:cover radius:6
    image src:$photo filter:nearest
    img src:photo_bytes width:48 height:48
    row
        let label = "side"
        children
        children name:"footer"
