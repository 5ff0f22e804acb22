use std::collections::HashMap;

/// A point.
#[derive(Clone, Debug)]
pub struct Point<T> { pub x: T, pub y: T }

impl<T: Copy + std::ops::Add<Output = T>> Point<T> {
    pub fn sum(&self) -> T { self.x + self.y }
}

pub trait Shape { fn area(&self) -> f64; fn name(&self) -> &str { "shape" } }

pub enum Kind { Circle(f64), Square { side: f64 }, Empty }

impl Shape for Kind {
    fn area(&self) -> f64 {
        match self { Kind::Circle(r) => 3.14 * r * r, Kind::Square { side } => side * side, Kind::Empty => 0.0 }
    }
}

pub fn count(words: &[&str]) -> HashMap<String, usize> {
    let mut m = HashMap::new();
    for w in words { *m.entry(w.to_string()).or_insert(0) += 1; }
    m
}
