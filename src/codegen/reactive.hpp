#pragma once
// Reactive control flow: an `if` or `match` over a `$` signal and a `for` over a `$` iterable
// compile to a keyed list of the runtime (a source closure, a key closure and a builder closure
// per item), so their part of the view is rebuilt when the signal changes. Inside a slots target
// the list is a fragment yielding a ChildSlot; elsewhere it is a ReactiveList item. A `for` with
// `virtual row_height:` is a VirtualList over the viewport of its enclosing `scroll`.

#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The reactive forms; the dispatcher wraps each result in the node's line markers.
NodeCode emit_reactive_if(CodegenContext& context, const component::IfNode& node);
NodeCode emit_reactive_for(CodegenContext& context, const component::ForNode& node);
NodeCode emit_reactive_match(CodegenContext& context, const component::MatchNode& node);

// Writes into `closure` the body of a reactive `if`'s builder: "if __cond { ... } else { ... }",
// each branch returning its subtree as one item. The context's depth is the builder's body level.
void emit_reactive_if_body(CodegenContext& context, const component::IfNode& node, std::string& closure);

// The closure inside a block that first clones what it captures (the `$` signals of the subtree,
// then the scope names the subtree mentions), or the closure unchanged when it captures nothing.
std::string wrap_builder_clones(const std::vector<std::string>& scope_names,
                                const component::ViewNodes& nodes, std::string_view closure,
                                std::string_view indent);
// The same inside a function body, with the locals that CodegenContext::closure_clones adds.
std::string wrap_builder_clones(const CodegenContext& context, const component::ViewNodes& nodes,
                                std::string_view closure, std::string_view indent);

// Copies of the then-branch nodes followed by the else-branch nodes.
component::ViewNodes if_branch_nodes(const component::IfNode& node);

// The names a `for` pattern binds, in order: "(i, item)" gives i, item; "Row { id, name: label }"
// gives id, label. Binding modes (mut, ref, box), capitalised words (variants, constants, types),
// struct field labels, path segments, constructor names and literals bind nothing.
std::vector<std::string> pattern_bindings(std::string_view pattern);

// The names a view `let` line binds: the bindings of its pattern, which ends at the first `=`,
// `;` or type annotation outside brackets ("let (a, mut b): (i32, i32) = p" gives a, b).
std::vector<std::string> let_bindings(std::string_view statement);

// The names a match arm's pattern binds, its guard (`n if n > 3`) left out.
std::vector<std::string> arm_bindings(std::string_view pattern);

}  // namespace kovix::codegen
