#pragma once
// The `svg` element: vector artwork from a baked SVG file or a run-time source, with an optional
// tint and stroke width.

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__svg_<n>" and the block that builds its `Svg::new(style, source, tint, fit)`.
NodeCode emit_svg_element(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
