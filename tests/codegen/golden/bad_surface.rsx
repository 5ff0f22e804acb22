[view]
// Surfaces that are not WIDTHxHEIGHT.

[preview "Width only" surface:360]
[preview "Quoted" surface:a"b]
[preview "Backslash" surface:"wide\"]
[preview "Extremes" surface:1e20x0.00001 animate:true]
[preview "Not a number" surface:infxnan animate]
