[logic]
fn label(count: u32) -> String {
    count
}
let shown = label(3);

[view]
text "{shown}" size:14
