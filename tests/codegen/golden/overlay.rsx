[logic]
let toast = signal(None::<String>);

[view]
overlay pad:8
    text "Base"
    if $toast.is_some()
        text "Toast"
overlay
    col
    text "Top"
