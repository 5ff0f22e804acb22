[logic]
let mode = signal(Tab::Home);
let shown = signal(false);
let tags = vec!["a", "b"];

[view]
// Lines under a `match` that are no arms: each is an error of its own line.
match $mode
    // The home tab first.
    Tab::Home =>
        text "Home"
    if $shown
        text "Ready"
    _ =>
        text "Other"
match $shown
    for tag in tags key tag
        text "{tag}"
