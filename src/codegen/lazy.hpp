#pragma once
// The `lazy` element: a subtree the framework builds the first time its `when` condition holds.

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__lazy_<n>" and the block that builds its `Lazy::new(style, when, builder)`.
NodeCode emit_lazy(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
