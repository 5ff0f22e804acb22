[logic]
let plan = signal(Plan::Free);

[view]
col gap:8
    text "Billing" size:20
    PlanPicker current:$plan.get()
