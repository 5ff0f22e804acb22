[logic]
let choice: Option<u32> = None;

[view]
col gap:4
    text "Selected: {choice.unwrap_orr(0)}" size:14
