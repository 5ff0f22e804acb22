/*
 * Emits the generated block for an `svg` element: a fresh variable bound to `Svg::new(style,
 * source, tint, fit)`, followed by an optional `.with_stroke(...)`. The asset source's setup lines
 * go inside the block, before the constructor. The tint becomes a closure that yields
 * `Some(colour)`, or `|| None` when there is no tint. The `stroke` attribute is read as a number
 * and becomes a width closure.
 */
#include "codegen/svg_element.hpp"

#include "codegen/asset_code.hpp"
#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;

constexpr std::string_view kTint = "move || Some({})";
constexpr std::string_view kNoTint = "|| None";
constexpr std::string_view kStrokeWidth = "move || ({}).into()";
constexpr std::string_view kWithStroke = ".with_stroke({})";
constexpr std::string_view kNoStrokeWidth = "|| None";
constexpr std::string_view kSetup =
    "{}let {} = {\n"
    "{}{#0}    Svg::new(\n"
    "{#0}        {#3},\n"
    "{#0}        {#4},\n"
    "{#0}        {#5},\n"
    "{#0}        {#6},\n"
    "{#0}    )?{#7}\n"
    "{#0}};";

// Only the first `tint` is read. A missing or blank tint gives the constant `|| None`. Otherwise
// the colour code is wrapped as `move || Some(...)` and passed to `wrap_closure` together with the
// attribute text.
std::string tint_code(const CodegenContext& context, const std::vector<ViewAttribute>& attributes) {
  const ViewAttribute* tint = first_attribute(attributes, "tint");
  const std::string_view t = tint ? trim(tint->value) : std::string_view();
  if (t.empty()) return std::string(kNoTint);
  return context.wrap_closure({std::string(t)}, fill(kTint, {color_value_code(context, t)}));
}

// The `stroke` of an `svg` is a stroke width, not a colour.
std::string stroke_suffix(const CodegenContext& context, const std::vector<ViewAttribute>& attributes) {
  const ViewAttribute* stroke = first_attribute(attributes, "stroke");
  // No `stroke` attribute adds no call, but a blank one still adds `.with_stroke(|| None)`.
  if (stroke == nullptr) return {};
  const std::string_view s = trim(stroke->value);
  if (s.empty()) return fill(kWithStroke, {kNoStrokeWidth});
  const std::string width =
      rewrite_signal_reads(number_value_code(s, context.theme, context.constants_for(s)), true, s);
  return fill(kWithStroke, {context.wrap_closure({std::string(s)}, fill(kStrokeWidth, {width}))});
}

}  // namespace

NodeCode emit_svg_element(CodegenContext& context, const component::ViewElement& element) {
  const std::string name = fresh_var_name(context, "svg");
  const std::string indent = indent_text(context.depth);
  const AssetSourceCode source =
      asset_source_code(context, first_attribute(element.attributes, "src"), AssetKind::Svg);
  const std::string tint = tint_code(context, element.attributes);
  const std::string suffix = stroke_suffix(context, element.attributes);
  const std::string fit = object_fit_code(element.attributes);
  const std::string style = element_style_expr(context, "svg", element.classes, element.attributes);
  // The arguments by position are: 0 the indent, 1 the name, 2 the source's setup lines (placed
  // before the constructor), then the style, source, tint and fit in `Svg::new` order, and 7 the
  // stroke suffix, which goes after the `?`.
  return NodeCode{NodeCode::Item{
      name, fill(kSetup, {indent, name, source.setup, style, source.source, tint, fit, suffix})}};
}

}  // namespace kovix::codegen
