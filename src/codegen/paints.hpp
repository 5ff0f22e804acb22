#pragma once
// How a styled rectangle is painted: a solid fill or a gradient, a stroke, a corner radius, a
// drop shadow and an opacity, read from an attribute list (the first attribute of a name counts).

#include <optional>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "codegen/transitions.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

struct PaintCode {
  std::string paint_closure;   // "move |r| RectStyle ..." (parameter "_" without a gradient)
  std::string opacity_suffix;  // ".with_opacity(...)", or empty without an `opacity`
};

// The paint of the attributes. Fill, stroke and opacity animate when `transitions` has an entry
// for them; the transition variables are declared into `setup`.
PaintCode paint_code(CodegenContext& context, const std::vector<component::ViewAttribute>& attributes,
                     const TransitionMap& transitions, std::vector<std::string>& setup);

// "Some(Shadow::new(x, y, blur, colour))" when an attribute name of six bytes or more starts with
// "shadow"; none otherwise.
std::optional<std::string> shadow_code(const CodegenContext& context,
                                       const std::vector<component::ViewAttribute>& attributes);

// "BorderRadius::all(r)" for a radius code, "BorderRadius::zero()" without one.
std::string border_radius_code(const std::optional<std::string>& radius);

}  // namespace kovix::codegen
