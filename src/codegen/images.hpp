#pragma once
// The `img` and `image` elements.

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// "__img_<n>" and the block that builds its `Image::new(style, source, filter, fit)`.
NodeCode emit_image(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
