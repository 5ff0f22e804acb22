[logic]
let name = signal(String::from("Ada"));
let online = signal(true);
let tags = vec!["rust", "ui", "kovix"];

[style]
@card
    pad: 12
    gap: 12
    radius: 12

@name: size:18 weight:bold

[view]
row @card fill:theme.surface
    svg src:"logo.svg" width:48 height:48 tint:theme.primary
    col gap:4
        text "{$name}" @name color:theme.text
        match $online
            true =>
                Badge label:"online"
            false =>
                text t"profile.offline" color:theme.muted
        scroll height:80
            |viewport|
            col gap:2
                for tag in tags
                    text "#{tag}" size:12 color:theme.muted

[preview "Card" surface:320x160]
ProfileCard
