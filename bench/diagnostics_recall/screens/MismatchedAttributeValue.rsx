[logic]
let heading = "Settings";

[view]
col gap:8
    text "{heading}" size:(heading)
