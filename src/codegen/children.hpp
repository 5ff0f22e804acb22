#pragma once
// Emitting lists of nodes against the innermost child target: the bodies of plain control flow,
// the subtree of a branch or builder as one expression, an element's children, and the child-list
// statements that collect them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// Writes each node's statements into `out`, then a push of its item or slot into the innermost
// target (dropped when there is none).
void emit_into_target(CodegenContext& context, const component::ViewNodes& nodes, std::string& out);

// Writes the nodes' statements into `out` and returns one expression for all of them: a single
// item's name, else a Container over their child list.
std::string emit_children_expr(CodegenContext& context, const component::ViewNodes& nodes, std::string& out);

// The code of each child of the element, emitted with the mode's target pushed.
std::vector<NodeCode> emit_element_children(CodegenContext& context, ChildrenMode mode,
                                            const component::ViewElement& element);
// As above; `needs_target` true means Children, false None.
std::vector<NodeCode> emit_element_children(CodegenContext& context, bool needs_target,
                                            const component::ViewElement& element);

// Whether a node among them is control flow, a `let` or a `children` outlet (comments do not count).
bool needs_children_target(const component::ViewNodes& nodes);

// Writes the codes' statements (and for Children and Slots the vector and its pushes) into `out`,
// indented by `indent`, and returns the list: "children![a, b]", "__children" or "__slot_list".
std::string emit_children_list(std::string& out, const std::vector<NodeCode>& codes, std::string_view indent,
                               ChildrenMode mode);

// The `children` outlet: the children passed in through the function's `__slots` parameter
// ("__slots.take(\"name\")" or "__slots.take_default()") added to `__children`, or, inside a slots
// target, to the slot list as static slots.
NodeCode emit_children_outlet(CodegenContext& context, const component::ViewElement& element);

// Whether a `children` outlet of the view sits in a builder the framework may call more than once:
// inside a reactive `if`, `for` or `match`, or a `lazy` element.
bool outlet_in_builder(const component::ViewNodes& nodes);

// What a `move` builder closure of these nodes clones first: the closure clones of their texts
// and, when the view shares `__slots` and an outlet is among the nodes, the slots handle.
std::vector<std::string> builder_clones(const CodegenContext& context, const component::ViewNodes& nodes);
// The same for the nodes of several lists, in order, as if they were one (the branches of an `if`,
// the arms of a `match`), without copying the subtrees into one list.
std::vector<std::string> builder_clones(const CodegenContext& context,
                                        std::span<const component::ViewNodes* const> lists);

// The column that holds a list emit_children_list gave for a Children or Slots target.
std::string list_column(ChildrenMode mode, std::string_view list);

}  // namespace kovix::codegen
