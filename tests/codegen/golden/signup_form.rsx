[logic]
let name = signal(String::new());
let agreed = signal(false);
let submitted = signal(false);
let attempts = signal(0);
let errors = signal(0u32);

[view]
// A form: several signals, handlers that do more than one thing.
col gap:8
    input value:$name placeholder:"Your name"
    checkbox checked:$agreed label:"I agree"
    row gap:4
        button label:"Submit" on_press(|| { $submitted.set(true); $attempts += 1; })
        button label:"Reset" on_press({ $name.set(String::new()); $agreed.set(false); $attempts *= 0 })
        button label:"Check" on_press(|| { if $name.get().is_empty() { $errors += 1; } else { $errors.set(0); } })
    if $submitted
        text "Sent {$attempts} time(s)"
