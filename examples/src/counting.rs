/// How far one press of a counter's buttons moves its count.
pub fn step_size() -> i32 {
    1
}
