[logic]
let name = signal(String::from("Ada"));

[style]
brand: #3366ff

[view]
card title:"Profile" accent:brand
    text "{$name}" slot:"header"
    text "Body"
    // What this component's own caller passed goes on into the card.
    children
card title:t"card.empty"
footer_bar
