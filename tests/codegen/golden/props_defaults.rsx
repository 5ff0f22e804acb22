[logic]
#[derive(Clone, Default)]
pub struct Props {
    count: i32 = 7,
    // Shown above the value.
    label: String,
    step: Option<i32> = Some(1),
}

let doubled = props.count * 2;

[view]
// Props with defaults get an impl Default.
