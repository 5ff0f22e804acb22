[view]
