[logic]
let items = vec![1, 2, 3];

[view]
let title = "Items"
// The list.
if items.is_empty()
    // nothing here
else if items.len() > 100
    let many = true
else
    for (i, item) in items.iter().enumerate() key i
        let label = format!("{i}: {item}")
        match item % 3
            0 =>
                // fizz
            _ =>
                let other = item
children
