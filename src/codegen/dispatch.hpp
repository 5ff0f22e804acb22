#pragma once
// The single walk of the view tree: one node to its NodeCode, by node kind and element tag.

#include <string>
#include <string_view>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// A tag family's emitter: the context and one element to the element's code (as a rule an Item).
// The dispatcher puts the attribute-validation lines in front and wraps the result in the
// element's line markers.
using ElementEmitter = NodeCode (*)(CodegenContext& context, const component::ViewElement& element);

// The reactive forms of `if`, `for` and `match` (a `$` in the condition, iterable or scrutinee);
// the dispatcher wraps the result in the node's line markers.
using ReactiveIfEmitter = NodeCode (*)(CodegenContext& context, const component::IfNode& node);
using ReactiveForEmitter = NodeCode (*)(CodegenContext& context, const component::ForNode& node);
using ReactiveMatchEmitter = NodeCode (*)(CodegenContext& context, const component::MatchNode& node);

// The emitter table (emitters.cpp): the emitter of a built-in tag, of an instance (any other tag),
// and of the reactive forms; null where none is built yet.
ElementEmitter element_emitter(std::string_view tag);
ElementEmitter instance_emitter();
ReactiveIfEmitter reactive_if_emitter();
ReactiveForEmitter reactive_for_emitter();
ReactiveMatchEmitter reactive_match_emitter();

// The pattern of a match arm as Rust code: the arm line may be written with its "=>" ("Some(x) =>"),
// which the generated arm writes itself.
std::string_view match_arm_pattern(const component::MatchArm& arm);

// What a line under `match` becomes: an arm, a comment among the arms, or, for a line that cannot
// be an arm (component::match_arm_problem), a compile_error! at its own line instead of Rust that
// would not parse.
enum class ArmLine { Arm, Comment, Invalid };
ArmLine arm_line_kind(const component::MatchArm& arm);
// The compile_error! lines, each in its line's markers, of the lines under the match that cannot
// be arms, at `indent`; empty when every line is an arm or a comment.
std::string invalid_arm_errors(const component::MatchNode& node, std::string_view indent);
// Whether the match has at least one arm to write.
bool has_arm(const component::MatchNode& node);
// The code of a match without an arm to write: its error lines, then its comment lines, at
// `indent`, with no final newline.
std::string without_arms(const component::MatchNode& node, std::string errors, std::string_view indent);

// The names an `if let` condition binds; none for any other condition.
std::vector<std::string> condition_bindings(std::string_view condition);
// Writes "let x = x.to_owned();" for each name, at the context's depth, and makes the names scope
// names (till the caller's ScopedNames ends): a binding by reference (`if let Some(x) = &opt`,
// an arm of `match &value`) cannot be captured by the view's closures, which outlive the borrow.
void rebind_owned(CodegenContext& context, const std::vector<std::string>& names, std::string& code);

// One node's code. Elements are validated against tag_attributes first; control flow, elements
// and their validation lines, and `let` lines are wrapped in the node's line markers; comments are
// not.
NodeCode emit_view_node(CodegenContext& context, const component::ViewNode& node);

}  // namespace kovix::codegen
