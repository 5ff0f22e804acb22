[logic]
let unread = signal(4);

[view]
row gap:8
    text "{$unread} unread" size:14
    button label:"Mark all read" on_press(|| $unread = 0)
