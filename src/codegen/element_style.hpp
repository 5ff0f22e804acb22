#pragma once
// What element emitters share about an element's look: its `LayoutStyle` expression, its paint
// attributes merged with those of its style classes, and animated values behind transitions.

#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The first attribute of that name (compared exactly), or null: an element's first occurrence of a
// name is the one that counts.
const component::ViewAttribute* first_attribute(const std::vector<component::ViewAttribute>& attributes,
                                                std::string_view name);

// The element's `LayoutStyle` expression: the style function of its first class (or the tag's
// base), the layout properties of its further classes, the tag's default direction unless a
// class sets one, then its own layout attributes.
std::string element_style_expr(const CodegenContext& context, std::string_view tag,
                               const std::vector<std::string>& classes,
                               const std::vector<component::ViewAttribute>& attributes);

// The element's attributes, then the paint properties its classes define, last class first.
// Lookups take the first entry of a name, so the element wins over its classes and a later class
// over an earlier one.
std::vector<component::ViewAttribute> paint_properties(
    const std::vector<component::StyleClass>& style_classes, const component::ViewElement& element);

// Declares the next "__transition_<n>" as a `motion::Animated` of the value in `setup` and returns
// the expression that retargets it to the value and reads it back.
std::string transition_value(CodegenContext& context, std::string_view transition, std::string_view value,
                             std::vector<std::string>& setup);

}  // namespace kovix::codegen
