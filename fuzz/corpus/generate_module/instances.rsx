[logic]
pub struct Props {
    pub title: String,
}
let open = signal(false);

[style]
@card: pad:8 radius:4

[view]
col @card
    Badge count:3 label:"new" on_press(|| open.set(true))
        text "{title}" slot:header
        ui::Icon name:"x"
    if $open
        widget "menu"
    build "icon_view(title)?"
    children name:"footer"
