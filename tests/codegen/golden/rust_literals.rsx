[logic]
// Brackets, quotes and words inside literals and comments are not code.
let count = signal(0);
let open = '(';
let quote = '\'';
let accent = 'é';
let arrow = "→)";
let escaped = "\")";
let raw = r#")"#; /* ) */
/* a comment ( that
   runs over two lines */
fn longer<'a>(a: &'a str, b: &'a str) -> &'a str { if a.len() >= b.len() { a } else { b } }
let reset = move || count.set(0);
let shown = memo(move || format!("{}{}", count.get(), ')'));

[view]
col gap:8
    let mark = if open == '(' { "→)" } else { r#")"# }
    text "{mark}"
    if $count > 0 && open != ')'
        text "positive"
    button label:"Add" on_press(move || { $count += if open == '(' { 1 } else { 2 }; /* ) */ })
    button label:"Quote" on_press(|| { let q = '\''; let s = "\")"; $count.set(s.len() as i32 + (q == 'é') as i32) })
    row on_hover(|h| { let _ = ("→)", r#")"#, h); })
