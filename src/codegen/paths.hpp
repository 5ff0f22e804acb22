#pragma once
// The `path` element: SVG path data in its `d` attribute, read at generation time into a chain of
// `PathData` builder calls and drawn by a `Canvas` with a `PathStyle`.

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__path_<n>" and the block that builds its canvas. Without a `width` or `height` the canvas
// takes the path's extent on that axis. Data that does not read leaves an empty path and a
// compile_error! inside the block.
NodeCode emit_path(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
