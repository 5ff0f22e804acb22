#pragma once
// Scroll areas and overlays. A `scroll` is a LayoutScrollArea around one content item; when a
// virtual loop lies below it (not below a nested `scroll`), the content is built inside a closure
// that receives the viewport as `__viewport`, which the loops' VirtualLists read. An `overlay` is
// an Overlay container of its children.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The viewport variable a scroll area hands to the virtual lists below it.
inline constexpr std::string_view kViewportVar = "__viewport";

// Whether the node is a `for` with a `virtual row_height:` (even a blank one) or holds one at any
// depth, without looking inside nested `scroll` elements, which provide their own viewport.
bool contains_virtual_list(const component::ViewNode& node);

// The first attribute named `keep`, or null.
const component::ViewAttribute* keep_attribute(const std::vector<component::ViewAttribute>& attributes);

// The one-line constructor around a content expression: "LayoutScrollArea::new(style,
// Box::new(content))?", or with a keep key the new_kept form with a closure that ignores the
// viewport. `keep` is the key as a Rust string literal.
std::string scroll_area_call(std::string_view style, const std::optional<std::string>& keep,
                             std::string_view content);

// The constructor whose closure receives the viewport: its header line, the content statements
// (complete lines), the content returned as a boxed item, and the closing line, each header and
// closing line indented by `indent`.
std::string scroll_area_block(std::string_view style, const std::optional<std::string>& keep,
                              std::string_view statements, std::string_view content, std::string_view indent);

// The emitters of the `scroll` and `overlay` tags; each returns an Item.
NodeCode emit_scroll(CodegenContext& context, const component::ViewElement& element);
NodeCode emit_overlay(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
