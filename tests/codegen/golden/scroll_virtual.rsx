[logic]
let rows = signal(Vec::<Row>::new());

[view]
scroll keep:"feed" height:300
    for row in $rows key row.id virtual row_height:32
        text "{row.title}"
scroll
    for row in $rows virtual row_height:32
        text "{row.title}"
for row in $rows key row.id virtual row_height:32
    text "{row.title}"
