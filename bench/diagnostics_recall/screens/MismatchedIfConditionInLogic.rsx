[logic]
let unread = 3;
let label = if unread { "You have mail" } else { "No new mail" };

[view]
text "{label}" size:14
