[logic]
pub struct Props {
    current: Plan,
}

let is_pro = props.current == Plan::Pro;

[view]
col gap:4
    text "Choose a plan" size:16
    if is_pro
        text "You are on Pro" size:12
