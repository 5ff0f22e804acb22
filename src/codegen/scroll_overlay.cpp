/*
 * Emits the Rust code for `scroll` and `overlay` elements, each as a `let name = { ... };` block
 * whose children are emitted one depth deeper and whose last line builds a LayoutScrollArea or an
 * Overlay. A scroll first checks whether a virtual list lies below it. If one does, the children
 * are emitted with the context's viewport set to `__viewport` and built inside the constructor's
 * closure; otherwise the one-line constructor wraps content whose statements come before it. A
 * `keep` attribute switches either form to new_kept.
 */
#include "codegen/scroll_overlay.hpp"

#include <algorithm>

#include "codegen/children.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/transpile.hpp"
#include "codegen/view_body.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewElement;
using component::ViewNode;
using component::ViewNodes;

// Placeholders are filled in order: the style, then the content expression; the kept forms below
// take the key first.
constexpr std::string_view kCall = "LayoutScrollArea::new({}, Box::new({}))?";
constexpr std::string_view kKeptCall =
    "LayoutScrollArea::new_kept({}, {}, |_| Ok(Box::new({}) as Box<dyn LayoutItem>))?";
// The header leaves the closure open; statements follow it, then kBlockResult and kBlockClose end
// it.
constexpr std::string_view kBlockHeader = "LayoutScrollArea::new_with({}, |{}| {";
constexpr std::string_view kKeptBlockHeader = "LayoutScrollArea::new_kept({}, {}, |{}| {";
constexpr std::string_view kBlockResult = "{}    Ok(Box::new({}) as Box<dyn LayoutItem>)\n";
constexpr std::string_view kBlockClose = "{}})?\n";
// A children list is bound to one name first, so both constructor forms take a plain variable as
// content.
constexpr std::string_view kScrollContent = "{}let __scroll_content = {};\n";
constexpr std::string_view kOverlay = "{}Overlay::new({}, {})?\n";

// False for an empty list.
bool any_virtual(const ViewNodes& nodes) {
  return std::any_of(nodes.begin(), nodes.end(), contains_virtual_list);
}

// The text between the block's opening and closing lines.
std::string block(std::string_view indent, std::string_view name, std::string_view body) {
  // `body` is expected to end with a newline; the result ends at "};" with none.
  return std::string(indent) + "let " + std::string(name) + " = {\n" + std::string(body) +
         std::string(indent) + "};";
}

}  // namespace

bool contains_virtual_list(const ViewNode& node) {
  if (const auto* for_node = node.get_if<component::ForNode>()) {
    return for_node->row_height.has_value() || any_virtual(for_node->children);
  }
  if (const auto* if_node = node.get_if<component::IfNode>()) {
    return any_virtual(if_node->then_children) ||
           (if_node->else_children && any_virtual(*if_node->else_children));
  }
  if (const auto* match_node = node.get_if<component::MatchNode>()) {
    return std::any_of(match_node->arms.begin(), match_node->arms.end(),
                       [](const component::MatchArm& arm) { return any_virtual(arm.children); });
  }
  if (const auto* element = node.get_if<ViewElement>()) {
    // A nested `scroll` is not entered at all: for scroll > column > virtual for the outer scroll
    // needs a viewport, for scroll > scroll > virtual for only the inner one does.
    return element->tag != "scroll" && any_virtual(element->children);
  }
  return false;
}

// Later `keep` attributes are ignored.
const component::ViewAttribute* keep_attribute(const std::vector<component::ViewAttribute>& attributes) {
  return first_attribute(attributes, "keep");
}

std::string scroll_area_call(std::string_view style, const std::optional<std::string>& keep,
                             std::string_view content) {
  if (keep) return fill(kKeptCall, {*keep, style, content});
  return fill(kCall, {style, content});
}

std::string scroll_area_block(std::string_view style, const std::optional<std::string>& keep,
                              std::string_view statements, std::string_view content,
                              std::string_view indent) {
  std::string out(indent);
  // The closure parameter is kViewportVar, the same name the virtual lists below read through the
  // context's viewport.
  out +=
      keep ? fill(kKeptBlockHeader, {*keep, style, kViewportVar}) : fill(kBlockHeader, {style, kViewportVar});
  out += '\n';
  out += statements;
  append_fill(out, kBlockResult, {indent, content});
  append_fill(out, kBlockClose, {indent});
  return out;
}

NodeCode emit_scroll(CodegenContext& context, const ViewElement& element) {
  const std::string name = fresh_var_name(context, "scroll");
  const std::string indent = indent_text(context.depth);
  const std::string style = element_style_expr(context, "scroll", element.classes, element.attributes);
  // The key is written as a string literal, so a key holding a quote or backslash stays one.
  std::optional<std::string> keep;
  if (const component::ViewAttribute* attribute = keep_attribute(element.attributes)) {
    keep = rust_string_literal(trim_quotes(attribute->value));
  }
  // Decided from the children alone, so a virtual loop below a nested scroll does not turn this
  // scroll into a block.
  const bool viewport = any_virtual(element.children);
  const ChildrenMode mode = children_mode(element.children);

  std::vector<NodeCode> codes;
  std::string content_indent;
  {
    ScopedDepth inner(context, 1);
    content_indent = indent_text(context.depth);
    // The outer viewport is moved out and restored after the children, so nodes emitted after this
    // scroll see it unchanged; ScopedDepth restores the depth when the block ends.
    std::optional<std::string> enclosing = std::move(context.viewport);
    context.viewport = viewport ? std::optional<std::string>(kViewportVar) : std::nullopt;
    codes = emit_element_children(context, mode, element);
    context.viewport = std::move(enclosing);
  }

  std::string statements;
  std::string content;
  if (mode == ChildrenMode::None) {
    std::vector<std::string> items;
    for (const NodeCode& code : codes) {
      // Only items go into the content; a child that yields statements keeps them (its
      // compile errors among them) but adds nothing to the content.
      statements += code.statement_part();
      statements += '\n';
      if (code.is_item()) items.push_back(code.expr());
    }
    content = wrap_in_column(items);
  } else {
    // emit_children_list appends the statements that build the list to `statements` and returns
    // the list expression.
    const std::string list = emit_children_list(statements, codes, content_indent, mode);
    statements += fill(kScrollContent, {content_indent, list_column(mode, list)});
    content = "__scroll_content";
  }

  std::string body;
  // With a viewport the statements go inside the closure, where `__viewport` is in scope; without
  // one they precede the call in the block.
  if (viewport) {
    body = scroll_area_block(style, keep, statements, content, content_indent);
  } else {
    body = statements + content_indent + scroll_area_call(style, keep, content) + "\n";
  }
  return NodeCode{NodeCode::Item{name, block(indent, name, body)}};
}

NodeCode emit_overlay(CodegenContext& context, const ViewElement& element) {
  const std::string name = fresh_var_name(context, "overlay");
  const std::string indent = indent_text(context.depth);
  const std::string style = element_style_expr(context, "overlay", element.classes, element.attributes);
  // An overlay has no slot list: reactive children become ReactiveList items of `__children`.
  const bool needs_target = needs_children_target(element.children);

  std::vector<NodeCode> codes;
  std::string content_indent;
  {
    ScopedDepth inner(context, 1);
    content_indent = indent_text(context.depth);
    // Here the flag only says whether a children target is needed, unlike the ChildrenMode a
    // scroll passes.
    codes = emit_element_children(context, needs_target, element);
  }
  std::string body;
  // The list's statements are written into `body` before the Overlay line that uses the list.
  const std::string list = emit_children_list(body, codes, content_indent,
                                              needs_target ? ChildrenMode::Children : ChildrenMode::None);
  append_fill(body, kOverlay, {content_indent, style, list});
  return NodeCode{NodeCode::Item{name, block(indent, name, body)}};
}

}  // namespace kovix::codegen
