[logic]
fn a() {}
[style]
c: #12345
