#pragma once
// The layout elements `col`, `row`, `grid` and `box`: a block that collects the children and
// builds a `Container`, or a `StyledContainer` when the element paints, handles more than a press,
// has an interaction style or a transform (a `box` always is one).

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The element's Item: its variable and the block that builds it. `styled_box` is set for `box`.
NodeCode emit_container(CodegenContext& context, const component::ViewElement& element, bool styled_box);

// emit_container for `col`, `row` and `grid`, and for `box`, as the emitter table takes them.
NodeCode emit_plain_container(CodegenContext& context, const component::ViewElement& element);
NodeCode emit_box(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
