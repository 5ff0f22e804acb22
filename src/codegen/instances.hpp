#pragma once
// Elements that are not layout containers of their own: `build` expressions, `widget` references
// and instances of other components or built-in widgets, whose attributes become a Props literal
// and whose children are routed into named and unnamed slots.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The item of a `build` element: its trimmed text literal as written, or a compile_error! when it
// is empty or its brackets or quotes do not balance.
std::string build_expression(const component::ViewElement& element);

// The item of a `widget` element: the widget value its text literal names, or a compile_error!
// when the name is not an identifier or the element stands inside a reactive region
// (`closure_depth` above 0).
std::string widget_expression(std::size_t closure_depth, const component::ViewElement& element);

// The `build` and `widget` elements: their item bound to a fresh "__node_<n>" in a statement of
// its own, which carries the element's line.
NodeCode emit_build(CodegenContext& context, const component::ViewElement& element);
NodeCode emit_widget_ref(CodegenContext& context, const component::ViewElement& element);

// The interface of a tag: the project component of that name, else the built-in widget; null when
// neither exists.
const ComponentInterface* find_interface(const CodegenContext& context, std::string_view tag);

// The Props struct literal of an instance ("CardProps { title: ..., ..Default::default() }"), or
// none when the instance is called without one.
std::optional<std::string> props_literal(const CodegenContext& context, std::string_view name,
                                         const std::vector<component::ViewAttribute>& attributes,
                                         const ComponentInterface* interface);

// "first, second", either alone, or "".
std::string join_call_args(const std::optional<std::string>& first, const std::optional<std::string>& second);

// An instance of a component or built-in widget: a call of the tag with its Props literal and, for
// an element with children or an interface that takes them, its slots.
NodeCode emit_instance(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
