[view]
col
    text "a"
  text "b"
[preview "P"]
