use kovix::Color;

/// The colours a component names as `theme.<field>`.
pub struct Theme {
    pub primary: Color,
    pub surface: Color,
    pub muted: Color,
    pub text: Color,
    pub danger: Color,
}
