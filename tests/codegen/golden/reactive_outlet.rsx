[logic]
let open = signal(false);

[view]
// The passed-in children inside a reactive branch, beside the view's slot list.
if $open
    text "Extra"
    children
// And inside a branch among the children of an instance.
card title:"More"
    if $open
        children name:"more"
