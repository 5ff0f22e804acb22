#pragma once
// The `input` element: a single-line text field.

#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__input_<n>" and its `Input::new(value, layout, text style)` with the submit handler and the
// placeholder chained. Only the attributes are read.
NodeCode emit_input(CodegenContext& context, const std::vector<component::ViewAttribute>& attributes);

// emit_input of the element's attributes, as the emitter table takes it.
NodeCode emit_input_element(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
