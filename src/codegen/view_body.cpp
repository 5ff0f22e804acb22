/*
 * Writes the Rust body of a view function from a list of view nodes. emit_view_body sends a lone
 * `if` whose condition has no `$` to plain_root_if, which writes an if/else with a result in each
 * branch. Any other list is emitted node by node through emit_view_node and collected by
 * children_mode: in None mode the statement parts are written in order and the item expressions
 * wrapped by wrap_in_column, while in the other modes the nodes are emitted under a ScopedTarget
 * and emit_children_list builds the list.
 */
#include "codegen/view_body.hpp"

#include "codegen/children.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewNode;
using component::ViewNodes;

constexpr std::string_view kBodyResult = "{}Ok(Box::new({}))";
// An `if` without `else` still needs a result from its else branch, so that branch returns an
// empty column.
constexpr std::string_view kEmptyBranchResult = "{}Ok(Box::new(Container::column(children![])?))\n";
constexpr std::string_view kEmptyColumn = "Container::column(children![])?";
constexpr std::string_view kColumnOf = "Container::column(children![{}])?";

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// A top-level `if` without `$`: each branch returns its own result.
std::string plain_root_if(CodegenContext& context, const component::IfNode& node) {
  const std::string indent = indent_text(context.depth);
  const std::string_view condition = trim(node.condition);
  // The push marker here and the pop at the end bracket the whole if/else with the node's line.
  std::string body = push_marker_line(zero_based_line(node.line));
  body +=
      indent + "if " + expr_marker(node.condition_offset, condition.size()) + std::string(condition) + " {\n";
  {
    // The then branch is one level deeper and has its own name scope, where the names the
    // condition binds are rebound before its children are emitted; both guards end with the block,
    // so the closing lines use the outer indent again.
    ScopedDepth branch(context, 1);
    ScopedNames bound(context);
    rebind_owned(context, condition_bindings(condition), body);
    const std::string result = emit_children_expr(context, node.then_children, body);
    append_fill(body, kBodyResult, {indent_text(context.depth), result});
    body += "\n";
  }
  body += indent + "} else {\n";
  {
    // The else branch is indented the same way, but the condition's bindings are rebound only in
    // the then branch.
    ScopedDepth branch(context, 1);
    if (node.else_children) {
      const std::string result = emit_children_expr(context, *node.else_children, body);
      append_fill(body, kBodyResult, {indent_text(context.depth), result});
      body += "\n";
    } else {
      append_fill(body, kEmptyBranchResult, {indent_text(context.depth)});
    }
  }
  body += indent + "}\n";
  body += pop_marker();
  return body;
}

}  // namespace

// A `$` anywhere in an `if` condition or `match` scrutinee makes it reactive, while a `for` is
// reactive only when its iterable starts with `$` after leading white space: "$items" is,
// "items.filter($x)" is not.
bool is_reactive_if(const component::IfNode& node) { return node.condition.find('$') != std::string::npos; }
bool is_reactive_for(const component::ForNode& node) { return trim_start(node.iterable).starts_with('$'); }
bool is_reactive_match(const component::MatchNode& node) {
  return node.scrutinee.find('$') != std::string::npos;
}

ChildrenMode children_mode(const ViewNodes& nodes) {
  // Only these direct nodes are looked at, and a reactive `match` does not select Slots here.
  for (const ViewNode& node : nodes) {
    const auto* if_node = node.get_if<component::IfNode>();
    const auto* for_node = node.get_if<component::ForNode>();
    if ((if_node && is_reactive_if(*if_node)) || (for_node && is_reactive_for(*for_node)))
      return ChildrenMode::Slots;
  }
  return needs_children_target(nodes) ? ChildrenMode::Children : ChildrenMode::None;
}

std::string wrap_in_column(const std::vector<std::string>& items) {
  if (items.empty()) return std::string(kEmptyColumn);
  if (items.size() == 1) return items.front();
  return fill(kColumnOf, {join(items, ", ")});
}

NodeCode mark_node_lines(NodeCode code, std::size_t line) {
  std::string& part = code.statement_part();
  // The 1-based line is converted before the marker is written. The newline after the part ends
  // its last line, so the pop marker starts a line of its own.
  const std::string push = push_marker_line(zero_based_line(line));
  const std::string pop = pop_marker();
  std::string marked;
  marked.reserve(push.size() + part.size() + pop.size() + 1);
  marked += push;
  marked += part;
  marked += '\n';
  marked += pop;
  part = std::move(marked);
  return code;
}

std::string emit_view_body(CodegenContext& context, const ViewNodes& nodes) {
  ScopedNames names(context);
  if (nodes.size() == 1) {
    const auto* if_node = nodes.front().get_if<component::IfNode>();
    if (if_node && !is_reactive_if(*if_node)) return plain_root_if(context, *if_node);
  }
  const std::string indent = indent_text(context.depth);
  const ChildrenMode mode = children_mode(nodes);
  std::string body;
  if (mode == ChildrenMode::None) {
    std::vector<NodeCode> codes;
    codes.reserve(nodes.size());
    // A size estimate for reserve: each node's statement part, twice its expression and one line
    // end, plus room for the indent and the result line.
    std::size_t size = indent.size() + 64;
    for (const ViewNode& node : nodes) {
      codes.push_back(emit_view_node(context, node));
      size += codes.back().statement_part().size() + 2 * codes.back().expr().size() + 1;
    }
    body.reserve(size);
    std::vector<std::string> items;
    for (NodeCode& code : codes) {
      body += code.statement_part();
      body += '\n';
      // Only codes that are items go into the column; the others contribute their statements
      // alone.
      if (code.is_item()) items.push_back(code.expr());
    }
    append_fill(body, kBodyResult, {indent, wrap_in_column(items)});
    return body;
  }
  std::vector<NodeCode> codes;
  {
    // The target lives only while the nodes are emitted and ends before emit_children_list writes
    // into body.
    ScopedTarget target(context, mode);
    codes.reserve(nodes.size());
    for (const ViewNode& node : nodes) codes.push_back(emit_view_node(context, node));
  }
  const std::string list = emit_children_list(body, codes, indent, mode);
  append_fill(body, kBodyResult, {indent, list_column(mode, list)});
  return body;
}

}  // namespace kovix::codegen
