/*
 * Turns lists of view nodes into Rust statements that build child lists, choosing by ChildrenMode
 * among a static `children![...]` list, a `__children` vector of boxed layout items and a
 * `__slot_list` vector of `ChildSlot`s. Each node goes through emit_view_node, whose code is
 * statements plus an item, statements plus a slot expression, or statements only. The functions
 * here write those statements into an output string and add the push that matches the mode.
 * ScopedTarget makes a mode's list the innermost target while children are emitted, so outlets and
 * control-flow bodies below push into it, and ScopedNames gives each emitted list its own name
 * scope.
 */
#include "codegen/children.hpp"

#include <algorithm>

#include "codegen/dispatch.hpp"
#include "codegen/interface.hpp"
#include "codegen/signals.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/view_body.hpp"

namespace kovix::codegen {

namespace {

using component::ViewNode;
using component::ViewNodes;

// Format strings filled in order by fill and append_fill: the push lines take indent, target name
// and expression, and an item is boxed, then also wrapped as a static slot when it goes into a
// slot list.
constexpr std::string_view kPushSlotItem = "{}{}.push(ChildSlot::stat(box_item({})));\n";
constexpr std::string_view kPushItem = "{}{}.push(box_item({}));\n";
constexpr std::string_view kPushSlot = "{}{}.push({});\n";
constexpr std::string_view kChildrenVector = "{}let mut {}: Vec<Box<dyn LayoutItem>> = Vec::new();\n";
constexpr std::string_view kSlotListVector = "{}let mut {}: Vec<ChildSlot> = Vec::new();\n";
constexpr std::string_view kStaticList = "children![{}]";
constexpr std::string_view kSubtreeContainer = "Container::{}(LayoutStyle::new().flex_column(), {})?";
constexpr std::string_view kOutlet = "{}{}.extend({});";
// Beside reactive fragments the passed-in children become static slots of the slot list.
constexpr std::string_view kOutletIntoSlotList = "{}{}.extend({}.into_iter().map(ChildSlot::stat));";
constexpr std::string_view kTakeNamed = "{}.take({})";
constexpr std::string_view kSlotsColumn = "Container::from_slots(LayoutStyle::new().flex_column(), {})?";
constexpr std::string_view kChildrenColumn = "Container::column({})?";
constexpr std::string_view kTakeDefault = "{}.take_default()";
// The shared slots are borrowed for the one call: a builder takes its children while it runs.
constexpr std::string_view kSharedSlots = "{}.borrow_mut()";

// `in_builder` turns true below a `lazy` element or a branch of a reactive `if`, `for` or `match`,
// and stays true for everything nested there; a `children` outlet counts only once it is set.
// Example: an outlet in a plain `if` inside a `lazy` gives true, one in a plain `if` at the top
// gives false. Node kinds other than these four are not descended into.
bool outlet_in_builder(const ViewNodes& nodes, bool in_builder) {
  for (const ViewNode& node : nodes) {
    if (const auto* element = node.get_if<component::ViewElement>()) {
      if (element->tag == "children" && in_builder) return true;
      if (outlet_in_builder(element->children, in_builder || element->tag == "lazy")) return true;
    } else if (const auto* if_node = node.get_if<component::IfNode>()) {
      const bool inner = in_builder || is_reactive_if(*if_node);
      if (outlet_in_builder(if_node->then_children, inner)) return true;
      if (if_node->else_children && outlet_in_builder(*if_node->else_children, inner)) return true;
    } else if (const auto* for_node = node.get_if<component::ForNode>()) {
      if (outlet_in_builder(for_node->children, in_builder || is_reactive_for(*for_node))) return true;
    } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
      const bool inner = in_builder || is_reactive_match(*match_node);
      for (const component::MatchArm& arm : match_node->arms) {
        if (outlet_in_builder(arm.children, inner)) return true;
      }
    }
  }
  return false;
}

// Every node is emitted inside one name scope that closes on return, and the codes keep the nodes'
// order; nothing is written or pushed here, which is left to the caller.
std::vector<NodeCode> emit_all(CodegenContext& context, const ViewNodes& nodes) {
  ScopedNames names(context);
  std::vector<NodeCode> codes;
  codes.reserve(nodes.size());
  for (const ViewNode& node : nodes) codes.push_back(emit_view_node(context, node));
  return codes;
}

}  // namespace

// The indent is taken once at the current depth, and the target is looked up again after each
// node, so each push goes to whatever target is innermost once that node is emitted; with no
// target, only statements are written.
void emit_into_target(CodegenContext& context, const ViewNodes& nodes, std::string& out) {
  const std::string indent = indent_text(context.depth);
  ScopedNames names(context);
  for (const ViewNode& node : nodes) {
    NodeCode code = emit_view_node(context, node);
    out += code.statement_part();
    out += '\n';
    const ChildTarget* target = context.innermost_target();
    if (target == nullptr || code.is_statements()) continue;
    // An item is boxed, and also made a static slot when the target is a slot list; any other
    // expression is pushed as it stands.
    if (code.is_item()) {
      append_fill(out, target->slots ? kPushSlotItem : kPushItem, {indent, target->name, code.expr()});
    } else {
      append_fill(out, kPushSlot, {indent, target->name, code.expr()});
    }
  }
}

// The target is scoped to the inner block so it is gone before the list is written at the caller's
// depth. Example: two items in mode None give `Container::new(LayoutStyle::new().flex_column(),
// children![a, b])?`.
std::string emit_children_expr(CodegenContext& context, const ViewNodes& nodes, std::string& out) {
  const std::string indent = indent_text(context.depth);
  const ChildrenMode mode = children_mode(nodes);
  std::vector<NodeCode> codes;
  {
    ScopedTarget target(context, mode);
    codes = emit_all(context, nodes);
  }
  // A lone item needs no wrapping column: its statements go out and its variable is the whole
  // expression.
  if (codes.size() == 1 && codes.front().is_item()) {
    out += codes.front().statement_part();
    out += '\n';
    return codes.front().expr();
  }
  const std::string list = emit_children_list(out, codes, indent, mode);
  return fill(kSubtreeContainer, {mode == ChildrenMode::Slots ? "from_slots" : "new", list});
}

std::vector<NodeCode> emit_element_children(CodegenContext& context, ChildrenMode mode,
                                            const component::ViewElement& element) {
  ScopedTarget target(context, mode);
  return emit_all(context, element.children);
}

std::vector<NodeCode> emit_element_children(CodegenContext& context, bool needs_target,
                                            const component::ViewElement& element) {
  return emit_element_children(context, needs_target ? ChildrenMode::Children : ChildrenMode::None, element);
}

// Only the top level is checked, so an outlet or `if` nested inside a child element does not count
// here.
bool needs_children_target(const ViewNodes& nodes) {
  for (const ViewNode& node : nodes) {
    if (node.is<component::IfNode>() || node.is<component::ForNode>() || node.is<component::MatchNode>() ||
        node.is<component::LetNode>()) {
      return true;
    }
    const auto* element = node.get_if<component::ViewElement>();
    if (element && element->tag == "children") return true;
  }
  return false;
}

std::string emit_children_list(std::string& out, const std::vector<NodeCode>& codes, std::string_view indent,
                               ChildrenMode mode) {
  // Room for every child's code and its push line, so that a long list grows `out` once.
  std::size_t size = out.size();
  // Per child the estimate adds its statements, one indent, twice its expression and 48 bytes for
  // the push template; the reserve then adds an eighth as slack.
  for (const NodeCode& code : codes)
    size += code.statement_part().size() + indent.size() + 2 * code.expr().size() + 48;
  out.reserve(size + size / 8);
  // The vector is declared before any child's statements, so every push that follows has it in
  // scope.
  if (mode == ChildrenMode::Children) append_fill(out, kChildrenVector, {indent, kChildrenVar});
  if (mode == ChildrenMode::Slots) append_fill(out, kSlotListVector, {indent, kSlotListVar});
  std::string items;
  for (const NodeCode& code : codes) {
    out += code.statement_part();
    out += '\n';
    // Statements-only codes such as outlets write into the list themselves, so no push follows
    // them.
    if (code.is_statements()) continue;
    switch (mode) {
      // Only items go into the static list, comma-separated; other expressions are dropped, and no
      // items at all give `children![]`.
      case ChildrenMode::None:
        if (code.is_item()) {
          if (!items.empty()) items += ", ";
          items += code.expr();
        }
        break;
      // A vector of boxed layout items holds only items, so slot expressions are dropped in this
      // mode.
      case ChildrenMode::Children:
        if (code.is_item()) append_fill(out, kPushItem, {indent, kChildrenVar, code.expr()});
        break;
      // Items become static slots, and slot expressions are pushed unchanged.
      case ChildrenMode::Slots:
        append_fill(out, code.is_item() ? kPushSlotItem : kPushSlot, {indent, kSlotListVar, code.expr()});
        break;
    }
  }
  switch (mode) {
    case ChildrenMode::None:
      return fill(kStaticList, {items});
    case ChildrenMode::Children:
      return std::string(kChildrenVar);
    case ChildrenMode::Slots:
      return std::string(kSlotListVar);
  }
  // Reached only for a mode value outside the three cases, and then the list text is empty.
  return {};
}

// A slot list needs the `from_slots` constructor; a children vector goes to `Container::column`.
std::string list_column(ChildrenMode mode, std::string_view list) {
  return fill(mode == ChildrenMode::Slots ? kSlotsColumn : kChildrenColumn, {list});
}

// The walk starts outside any builder, so an outlet at the top level of a view never counts.
bool outlet_in_builder(const ViewNodes& nodes) { return outlet_in_builder(nodes, false); }

std::vector<std::string> builder_clones(const CodegenContext& context, const ViewNodes& nodes) {
  const ViewNodes* const lists[] = {&nodes};
  return builder_clones(context, lists);
}

std::vector<std::string> builder_clones(const CodegenContext& context,
                                        std::span<const ViewNodes* const> lists) {
  // The texts of all lists are gathered into one vector so closure_clones runs once over them, in
  // list order; the slots handle is added last, once, however many lists hold an outlet.
  std::vector<std::string> texts;
  for (const ViewNodes* nodes : lists) subtree_texts(*nodes, texts);
  std::vector<std::string> names = context.closure_clones(texts);
  if (context.shared_slots && std::any_of(lists.begin(), lists.end(),
                                          [](const ViewNodes* nodes) { return view_has_children(*nodes); }))
    names.emplace_back(kSlotsParameter);
  return names;
}

NodeCode emit_children_outlet(CodegenContext& context, const component::ViewElement& element) {
  // With shared slots each take borrows the slots mutably for just that call. Only the first
  // `name` attribute is used, its value turned into a Rust string literal; example:
  // `name="header"` without shared slots gives `__slots.take("header")`.
  const std::string slots =
      context.shared_slots ? fill(kSharedSlots, {kSlotsParameter}) : std::string(kSlotsParameter);
  std::string take = fill(kTakeDefault, {slots});
  for (const component::ViewAttribute& attribute : element.attributes) {
    if (attribute.name == "name") {
      take = fill(kTakeNamed, {slots, rust_string_literal(attribute.value)});
      break;
    }
  }
  // The outlet adds to the list its siblings go to; a slots target has no `__children` in scope.
  const ChildTarget* target = context.innermost_target();
  const std::string indent = indent_text(context.depth);
  // The result is always statements only, so callers push nothing for it; outside a slots target
  // the children vector is extended directly.
  if (target != nullptr && target->slots) {
    return NodeCode{NodeCode::Statements{fill(kOutletIntoSlotList, {indent, target->name, take})}};
  }
  return NodeCode{NodeCode::Statements{fill(kOutlet, {indent, kChildrenVar, take})}};
}

}  // namespace kovix::codegen
