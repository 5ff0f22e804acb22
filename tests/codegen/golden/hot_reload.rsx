[logic]
let count = signal(0);
let mut items: Signal<Vec<i32>> = signal(vec![]);
let total = memo(move || count.get() + 1);
let (a, b) = (signal(1), signal(2));

[view]
// Hot reload rewrites only signal declarations with a plain name.
