#pragma once
// Colour values: the text of any colour attribute (fill, stroke, color, gradient stops, shadow
// colours, widget colour props) as a Rust expression of type `Color`.

#include <string>
#include <string_view>

#include "codegen/context.hpp"

namespace kovix::codegen {

// The first form that fits the trimmed value: a lone signal "$name" (read), a hex colour, a theme
// field, any other expression with "(" or "$" (signals read), a `Color::` path, white / black /
// transparent, a [logic] local, else a named colour: the `COLOR_` constant of a [style] colour
// without a theme struct, the theme's field with one.
std::string color_value_code(const CodegenContext& context, std::string_view value);

}  // namespace kovix::codegen
