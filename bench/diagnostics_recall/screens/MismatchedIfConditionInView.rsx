[logic]
let unread = signal(3);

[view]
col gap:4
    if $unread
        text "You have mail" size:14
