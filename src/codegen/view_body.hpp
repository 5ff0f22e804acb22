#pragma once
// A function body for a list of view nodes: the statements that build the view, ending in the
// function's result "Ok(Box::new(...))", with source-map markers in place.

#include <cstddef>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The body text, without a final line end. A single top-level `if` without `$` returns from each
// branch; otherwise the nodes are collected by their children_mode.
std::string emit_view_body(CodegenContext& context, const component::ViewNodes& nodes);

// Slots when a sibling is a reactive `if` or `for`; Children when one is control flow, a `let` or
// a `children` outlet; None for elements and comments only. Nested nodes are not looked at.
ChildrenMode children_mode(const component::ViewNodes& nodes);

// "Container::column(children![])?" for none, the item itself for one, a column of several.
std::string wrap_in_column(const std::vector<std::string>& items);

// The statement part wrapped in a push marker of the 1-based `line` and a pop marker.
NodeCode mark_node_lines(NodeCode code, std::size_t line);

// Whether a condition or iterable makes its node reactive.
bool is_reactive_if(const component::IfNode& node);
bool is_reactive_for(const component::ForNode& node);
bool is_reactive_match(const component::MatchNode& node);

}  // namespace kovix::codegen
