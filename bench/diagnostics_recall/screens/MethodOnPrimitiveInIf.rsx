[logic]
let balance = signal(-5);

[view]
col gap:4
    if $balance.is_postive()
        text "In credit" color:theme.primary
    else
        text "Overdrawn" color:theme.danger
