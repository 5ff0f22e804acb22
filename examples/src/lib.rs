pub mod counting;
pub mod theme;

pub use counting::*;
pub use theme::*;
