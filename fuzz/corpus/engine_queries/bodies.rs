mod inner {
    pub(crate) const LIMIT: u32 = 10;
    pub fn twice(n: u32) -> u32 { n * 2 }
}

fn run() -> Result<(), String> {
    struct Local { v: Vec<i32> }
    impl Local { fn first(&self) -> Option<&i32> { self.v.first() } }
    let l = Local { v: vec![1, 2, 3] };
    let total: i32 = l.v.iter().map(|x| x * 2).filter(|n| *n > 2).sum();
    let name = String::from("Ada");
    println!("{name} {} {total:>4}", inner::twice(inner::LIMIT));
    if let Some(f) = l.first().copied() { assert_eq!(f, 1, "first is {}", f); }
    let label = format!("{}-{}", name.trim(), total);
    let _ = matches!(label.len(), 0..=3 | 9);
    Err(label)
}
