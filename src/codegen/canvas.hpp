#pragma once
// The `canvas` element: a drawing surface whose children are drawing commands (`rect`, `text`,
// `line` and `layer`), not widgets. Its closure gets the canvas rectangle, binds its size to
// `__w` and `__h`, and returns one `RenderNode` tree.

#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__canvas_<n>" and the statement that builds its `Canvas`.
NodeCode emit_canvas(CodegenContext& context, const component::ViewElement& element);

// One child element as a `RenderNode` expression; a tag that draws nothing becomes a
// compile_error! block in its place.
std::string emit_canvas_command(const CodegenContext& context, const component::ViewElement& child);

// The coordinate `x`, `y`, `w` or `h` of a `rect` or `text`: a number literal, "__w" / "__h" for
// "full", 0.0 for what does not read; a missing size fills the canvas.
std::string canvas_coord(char letter, const std::vector<component::ViewAttribute>& attributes);

}  // namespace kovix::codegen
