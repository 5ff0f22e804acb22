/*
 * Generates the Rust block for a `path` element. It reads the `d` text at generation time into
 * `PathData` builder calls, and builds a `PathStyle` from fill, stroke and fill rule. Without
 * `width` or `height`, the layout takes the path's extent on that axis. A view closure then draws
 * the shared path data on a `Canvas`. A `d` that is missing or unreadable does not stop
 * generation: the block gets an empty path and a compile_error! line.
 */
#include "codegen/paths.hpp"

#include <optional>

#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/path_data.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;

constexpr std::string_view kNoData = "rsx: a `path` needs a `d:` attribute with SVG path data";
constexpr std::string_view kBadData = "rsx: path `d` \u2014 {}";
constexpr std::string_view kEmptyPath = "PathData::new()";
constexpr std::string_view kFill = "Some(Paint::Solid({}))";
constexpr std::string_view kStroke = "Some(Stroke::new({}, {}))";
constexpr std::string_view kStyle = "PathStyle { fill: {}, stroke: {}, shadow: None, fill_rule: {} }";
constexpr std::string_view kStyleClosure = "move || {}";
// The path data is built once into an `Arc`, and each run of the view closure clones that handle;
// the rect parameter is unused.
constexpr std::string_view kView = "move |_r| Path::static_data(__path_data.clone(), {}).view()";
constexpr std::string_view kErrorLine = "{}    compile_error!({});\n";
// Filled from the indent, name, error line, builder, layout and view. The error line, when
// present, sits inside the block before the path data is built.
constexpr std::string_view kSetup =
    "{}let {} = {\n"
    "{}{#0}    let __path_data = std::sync::Arc::new({#3});\n"
    "{#0}    Canvas::new({#4}, {})?\n"
    "{#0}};";

// Without `stroke` the result is "None", even when `stroke_width` is set. The width is trimmed and
// falls back to 1.0 when absent or unreadable.
std::string stroke_code(const CodegenContext& context, const std::vector<ViewAttribute>& attributes) {
  const ViewAttribute* stroke = first_attribute(attributes, "stroke");
  if (stroke == nullptr) return "None";
  float width = 1.0f;
  if (const ViewAttribute* stroke_width = first_attribute(attributes, "stroke_width")) {
    width = parse_f32(trim(stroke_width->value)).value_or(1.0f);
  }
  return fill(kStroke, {color_value_code(context, stroke->value), f32_literal(width)});
}

std::string_view fill_rule_code(const std::vector<ViewAttribute>& attributes) {
  const ViewAttribute* rule = first_attribute(attributes, "fill_rule");
  if (rule == nullptr) return "FillRule::Winding";
  const std::string_view value = trim(rule->value);
  // Matched ignoring ASCII case, so "EvenOdd" and "even-odd" both count. Any other value, or no
  // attribute, gives the winding rule.
  const bool even_odd = equals_ignore_ascii_case(value, "evenodd") ||
                        equals_ignore_ascii_case(value, "even_odd") ||
                        equals_ignore_ascii_case(value, "even-odd");
  return even_odd ? "FillRule::EvenOdd" : "FillRule::Winding";
}

}  // namespace

NodeCode emit_path(CodegenContext& context, const component::ViewElement& element) {
  const std::vector<ViewAttribute>& attributes = element.attributes;
  const std::string name = fresh_var_name(context, "path");
  const std::string indent = indent_text(context.depth);

  std::string builder(kEmptyPath);
  std::optional<std::string> error;
  std::optional<Point> extent;
  // Three outcomes: data that reads gives the builder and the extent; data that fails reading
  // gives the reason behind the path prefix; a missing `d` gives the fixed message. Both failures
  // keep the empty path.
  if (const ViewAttribute* d = first_attribute(attributes, "d")) {
    auto read = read_path_data(d->value);
    if (read) {
      builder = path_data_code(read->segments, f32_literal);
      extent = read->extent;
    } else {
      error = fill(kBadData, {read.error()});
    }
  } else {
    error = std::string(kNoData);
  }

  const ViewAttribute* fill_attribute = first_attribute(attributes, "fill");
  const std::string fill_code =
      fill_attribute ? fill(kFill, {color_value_code(context, fill_attribute->value)}) : "None";
  const std::string style =
      fill(kStyle, {fill_code, stroke_code(context, attributes), fill_rule_code(attributes)});

  std::string layout = element_style_expr(context, "path", element.classes, attributes);
  // A path sized by nothing else takes the room its points reach; data that did not read has no extent.
  if (extent) {
    // Only a positive extent sizes the path, so a path lying entirely at negative coordinates gets
    // nothing here. "M0 0 L40 20" adds a width of 40 and a height of 20 when neither is given.
    if (first_attribute(attributes, "width") == nullptr && extent->x > 0)
      layout += ".width(" + f32_literal(extent->x) + ")";
    if (first_attribute(attributes, "height") == nullptr && extent->y > 0)
      layout += ".height(" + f32_literal(extent->y) + ")";
  }

  std::vector<std::string> colors;
  auto it = attributes.begin();
  while (std::optional<std::string> value = next_color_attribute_value(it, attributes.end())) {
    colors.push_back(std::move(*value));
  }
  // The style closure is made inside the view closure, each time that one runs.
  ++context.closure_depth;
  const std::string style_closure = context.wrap_closure(colors, fill(kStyleClosure, {style}));
  --context.closure_depth;
  const std::string view = context.wrap_closure(colors, fill(kView, {style_closure}));
  // The error text becomes a Rust string literal, as the argument of compile_error!.
  const std::string error_line = error ? fill(kErrorLine, {indent, rust_string_literal(*error)}) : "";
  return NodeCode{NodeCode::Item{name, fill(kSetup, {indent, name, error_line, builder, layout, view})}};
}

}  // namespace kovix::codegen
