[logic]
let open = signal(false);
let tab = signal(Tab::Home);
let user = signal(String::from("Ada"));

[view]
col
    if $open
        text "Open"
        children
    else if $user.is_empty()
        text "Nobody"
    else
        text "Closed"
    match $tab
        Tab::Home =>
            text "Home"
        Tab::Profile =>
            text "Hello, {$user}"
        _ =>
            children name:"extra"
    match $tab as t key t.index()
        _ =>
            text "Keyed"
