/*
 * Generates the Rust for a `lazy` element: a `let` binding that calls `Lazy::new` with the
 * element's style, a `when` closure and a builder closure that builds the children and returns
 * them as a `Result`. The children are emitted two indentation levels deeper than the element. The
 * builder is then wrapped in a block that clones what the children capture, and all the pieces are
 * substituted into one setup template.
 */
#include "codegen/lazy.hpp"

#include "codegen/children.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

// Passed to compile_error! when the element has no `when:` attribute, so the generated module
// fails to build with this message.
constexpr std::string_view kNoCondition =
    "lazy: needs a `when:` condition \u2014 the subtree is built the first time it holds";
constexpr std::string_view kWhen = "move || {}";
constexpr std::string_view kNoWhen = "move || compile_error!({})";
// The builder opens eight spaces past the element indent, matching its slot in kSetup, and
// kBuilderClose closes it four spaces past that indent.
constexpr std::string_view kBuilderOpen =
    "{}        move || -> Result<Vec<Box<dyn LayoutItem>>, LayoutError> {\n";
constexpr std::string_view kBuilderResult = "{}Ok({})\n";
constexpr std::string_view kBuilderClose = "{}    }";
// The {#n} placeholders repeat argument n of the fill (0 indent, 2 style, 3 when closure, 4
// builder), and the trailing `?` propagates an error from Lazy::new.
constexpr std::string_view kSetup =
    "{}let {} = {\n"
    "{#0}    Lazy::new(\n"
    "{#0}        {#2},\n"
    "{#0}        {#3},\n"
    "{#4},\n"
    "{#0}    )?\n"
    "{#0}};";

// Only the first `when` attribute is used: its trimmed text goes to wrap_closure, and its signal
// reads are rewritten inside the `move ||` body.
std::string when_closure(const CodegenContext& context, const component::ViewElement& element) {
  for (const component::ViewAttribute& attribute : element.attributes) {
    if (attribute.name != "when") continue;
    const std::string condition(trim(attribute.value));
    return context.wrap_closure({condition},
                                fill(kWhen, {rewrite_signal_reads(condition, true, attribute.value)}));
  }
  return fill(kNoWhen, {rust_string_literal(kNoCondition)});
}

}  // namespace

NodeCode emit_lazy(CodegenContext& context, const component::ViewElement& element) {
  const std::string name = fresh_var_name(context, "lazy");
  const std::string indent = indent_text(context.depth);
  const std::string style = element_style_expr(context, "lazy", element.classes, element.attributes);
  const ChildrenMode mode =
      needs_children_target(element.children) ? ChildrenMode::Children : ChildrenMode::None;

  // The builder's body sits two levels in: inside Lazy::new( and inside the closure.
  std::vector<NodeCode> children;
  std::string body_indent;
  {
    // ScopedDepth raises context.depth by two only within this block, so body_indent and the
    // children's code use the deeper level while `indent` stays at the element's level.
    ScopedDepth depth(context, 2);
    body_indent = indent_text(context.depth);
    children = emit_element_children(context, mode, element);
  }

  std::string builder = fill(kBuilderOpen, {indent});
  const std::string list = emit_children_list(builder, children, body_indent, mode);
  append_fill(builder, kBuilderResult, {body_indent, list});
  append_fill(builder, kBuilderClose, {indent});

  // The clone block gets the builder's eight-space indent and wraps the builder with the clones
  // that builder_clones finds in the children.
  builder =
      into_clone_block(builder_clones(context, element.children), std::move(builder), indent + "        ");

  return NodeCode{
      NodeCode::Item{name, fill(kSetup, {indent, name, style, when_closure(context, element), builder})}};
}

}  // namespace kovix::codegen
