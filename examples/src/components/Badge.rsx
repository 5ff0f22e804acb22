[logic]
#[derive(Default)]
pub struct Props {
    pub label: String,
}

[style]
@pill
    pad_x: 8
    pad_y: 2
    radius: 6

[view]
box @pill fill:theme.primary
    text "{props.label}" size:12 color:white

[preview "New"]
Badge label:"new"
