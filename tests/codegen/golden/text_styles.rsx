[logic]
let name = signal(String::from("Ada"));
let accent = signal(Color::BLACK);
let total = 3;

[style]
ink: #222222

[view]
text "Hello, {$name}! You have {total} items ({total + 1} soon) {{braces}}" size:18 color:ink weight:bold align:center lines:2 ellipsis
text t"menu.title" italic line_height:1.5 letter_spacing:0.5 pad_x:4
text "Fixed" height:40 width:50% color:$accent transition:color 150ms ease-in
