[logic]
use std::fmt;

let count = signal(0);

[style]
gap: 8

[view]
// The counter's value.
text "{$count}"
