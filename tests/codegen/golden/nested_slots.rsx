[logic]
let count = signal(0);

[view]
// A component inside a component, each given children and a named slot.
collapsible title:"Details"
    text "Summary" slot:"summary"
    card title:"Inner"
        text "Header" slot:"header"
        button label:"More" on_press(|| { $count += 1; })
    text "Count: {$count}"
