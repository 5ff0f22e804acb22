[logic]
fn grade(score: u32) -> &'static str {
    if score > 90 {
        return 'A';
    }
    "B"
}
let shown = grade(95);

[view]
text "Grade {shown}" size:14
