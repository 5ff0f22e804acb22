[logic]
let count = signal(0);
let doubled = memo(move || count.get() * 2);
let step = step_size();

[style]
accent: #3b82f6
danger: #ef4444
corner: 8

@panel
    pad: 16
    gap: 8
    radius: corner

@label: size:14 color:accent

[view]
// A counter, its doubled value, and a word about its size.
col @panel fill:theme.surface
    text t"counter.title" @label
    row gap:8
        button label:"-" on_press(|| count.update(|n| *n -= step))
        text "{$count}" size:24 color:theme.text
        button label:"+" on_press(|| count.update(|n| *n += step))
    if $count > 10
        text t"counter.many" color:danger
    else if $count < 0
        text "Below zero" color:danger
    else
        text "Doubled: {$doubled}" color:theme.primary
    let shown = format!("{}", count.get())
    Badge label:shown

[preview "Default" surface:360x240]
Counter

[preview "On dark" surface:360x240]
col fill:#111827 pad:24
    Counter
