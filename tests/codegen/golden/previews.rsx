[view]
// Two previews.

[preview "Small" surface:360x240 fixture:setup_data]
// small

[preview "Say \"hi\" \\ back" surface:"360X240" animate]
// A quote and a backslash in the name stay inside the literal.
