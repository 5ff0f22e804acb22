/*
 * Generates Rust for a `canvas` element: a `Canvas::new` setup whose closure receives the canvas
 * rectangle on each call and returns a RenderNode. Each element child maps through
 * `emit_canvas_command` to a rect, text, line or layer node, layers recursing into their own
 * children, and any other tag becomes a compile_error node. Coordinates come from `canvas_coord`,
 * where a missing `w` or `h` means the full width or height. The colours and text interpolations
 * the children use are gathered so that `wrap_closure` can capture them. A canvas without element
 * children draws an empty group and may bind its child parameter names to the rectangle's size.
 */
#include "codegen/canvas.hpp"

#include <optional>

#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/paints.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text.hpp"
#include "codegen/text_scan.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;
using component::ViewElement;
using Attributes = std::vector<ViewAttribute>;

constexpr std::string_view kRect = "RenderNode::rect(Rect { x: {}, y: {}, width: {}, height: {} }, {})";
constexpr std::string_view kText =
    "RenderNode::text({}, Rect { x: {}, y: {}, width: {}, height: {} }, TextStyle::new({}, {}))";
constexpr std::string_view kLine =
    "Line::new(move || Point::new({}, {}), move || Point::new({}, {}), move || Stroke::new({}, {})).view()";
constexpr std::string_view kEmptyLayer = "RenderNode::layer({}, {}, [])";
constexpr std::string_view kLayer = "RenderNode::layer({}, {}, [\n{},\n])";
constexpr std::string_view kNotACommand = "{ compile_error!({}); RenderNode::group(vec![]) }";
constexpr std::string_view kNotACommandMessage =
    "`{}` is not a canvas child: a canvas draws `rect`, `text`, `line` and `layer`, and holds no widgets";
constexpr std::string_view kLinear =
    "Paint::Gradient(Gradient::linear(Point::new({}, {}), Point::new({}, {}), {}))";
constexpr std::string_view kRadial = "Paint::Gradient(Gradient::radial(Point::new({}, {}), {}, {}))";

constexpr std::string_view kSizeLines = "{}let __w = __rect.width;\n{#0}let __h = __rect.height;\n";
constexpr std::string_view kOneCommand = "{}{}\n";
constexpr std::string_view kGroupOpen = "{}RenderNode::group([\n";
constexpr std::string_view kGroupEntry = "{}    {},\n";
constexpr std::string_view kGroupClose = "{}])\n";
constexpr std::string_view kWidthName = "{}    let {} = __rect.width;\n";
constexpr std::string_view kHeightName = "{}    let {} = __rect.height;\n";
constexpr std::string_view kNothingDrawn = "{}RenderNode::group([])\n";
constexpr std::string_view kClosure = "move |__rect| {\n{}{}}";
constexpr std::string_view kSetup = "{}let {} = Canvas::new({}, {})?;";

// A plain number: the value as written (not trimmed); none when absent or unreadable.
std::optional<float> plain_number(const Attributes& attributes, std::string_view name) {
  const ViewAttribute* attribute = first_attribute(attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return parse_f32(attribute->value);
}

float number_or(const Attributes& attributes, std::string_view name, float fallback) {
  return plain_number(attributes, name).value_or(fallback);
}

std::string number_literal(const Attributes& attributes, std::string_view name, float fallback) {
  return f32_literal(number_or(attributes, name, fallback));
}

std::optional<std::string> color_of(const CodegenContext& context, const Attributes& attributes,
                                    std::string_view name) {
  const ViewAttribute* attribute = first_attribute(attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return color_value_code(context, attribute->value);
}

std::string color_or_black(const CodegenContext& context, const Attributes& attributes) {
  return color_of(context, attributes, "color").value_or("Color::BLACK");
}

// A `linear` or `radial` gradient with both end colours; anything short of that paints no gradient.
std::optional<std::string> gradient_paint(const CodegenContext& context, const Attributes& attributes) {
  const ViewAttribute* gradient = first_attribute(attributes, "gradient");
  if (gradient == nullptr) return std::nullopt;
  const std::optional<std::string> from = color_of(context, attributes, "from");
  const std::optional<std::string> to = color_of(context, attributes, "to");
  const std::string_view kind = trim(gradient->value);
  // Both end colours are required and the kind must read exactly `linear` or `radial` after
  // trimming. `gradient="conic"` therefore gives none, and the rect falls back to its other
  // paints.
  if (!from || !to || (kind != "linear" && kind != "radial")) return std::nullopt;
  // `mid` is an optional middle colour, placed at `mid_pos`, which is 0.5 when absent.
  const std::string stops = gradient_stops_code(*from, *to, color_of(context, attributes, "mid"),
                                                number_or(attributes, "mid_pos", 0.5f));
  auto number = [&](std::string_view name) { return number_literal(attributes, name, 0.0f); };
  // Missing coordinates read 0.0, so a linear gradient with only `x2="100"` runs from (0, 0) to
  // (100, 0).
  if (kind == "linear") return fill(kLinear, {number("x1"), number("y1"), number("x2"), number("y2"), stops});
  return fill(kRadial, {number("cx"), number("cy"), number("r"), stops});
}

std::string rect_command(const CodegenContext& context, const Attributes& attributes) {
  // An unreadable radius is treated as absent, not as zero.
  const std::optional<float> radius = plain_number(attributes, "radius");
  const std::string style = rect_style_code(
      gradient_paint(context, attributes), color_of(context, attributes, "fill"),
      color_of(context, attributes, "stroke"), number_or(attributes, "stroke_width", 1.0f),
      shadow_code(context, attributes),
      border_radius_code(radius ? std::optional<std::string>(f32_literal(*radius)) : std::nullopt));
  return fill(kRect, {canvas_coord('x', attributes), canvas_coord('y', attributes),
                      canvas_coord('w', attributes), canvas_coord('h', attributes), style});
}

// What a `text` command draws: its literal as a view `text` shows it, `{expr}` interpolations
// formatted and `{{` `}}` shown as one brace (a translated literal is drawn as written).
std::string shown_text(const ViewElement& child) {
  // A translated literal skips brace handling entirely. An interpolated one is borrowed from the
  // formatted String. Otherwise only the first segment is drawn, and an empty literal gives "".
  if (child.text_translated) return rust_string_literal(child.text.value_or(""));
  if (std::optional<std::string> formatted = formatted_text(child)) return "&" + *formatted;
  const std::vector<TextSegment> segments = text_segments(child.text.value_or(""));
  return rust_string_literal(segments.empty() ? "" : segments[0].text);
}

// The expressions the drawing closure captures besides the colours: those its `text` commands
// interpolate, inside layers too.
void interpolations(const ViewElement& child, std::vector<std::string>& out) {
  // Only `text` and `layer` contribute here. A layer recurses so that nested text interpolations
  // are captured by the one closure.
  if (child.tag == "text") {
    const std::vector<std::string> expressions = interpolated_expressions(child);
    out.insert(out.end(), expressions.begin(), expressions.end());
  } else if (child.tag == "layer") {
    for (const component::ViewNode& node : child.children) {
      if (const ViewElement* element = node.get_if<ViewElement>()) interpolations(*element, out);
    }
  }
}

std::string text_command(const CodegenContext& context, const ViewElement& child) {
  const Attributes& attributes = child.attributes;
  const ViewAttribute* size = first_attribute(attributes, "size");
  // A missing `size` draws at 14.0. A given one goes through the theme and the constants it names,
  // so it need not be a literal.
  return fill(kText, {shown_text(child), canvas_coord('x', attributes), canvas_coord('y', attributes),
                      canvas_coord('w', attributes), canvas_coord('h', attributes),
                      size ? number_value_code(size->value, context.theme, context.constants_for(size->value))
                           : "14.0",
                      color_or_black(context, attributes)});
}

std::string line_command(const CodegenContext& context, const Attributes& attributes) {
  auto number = [&](std::string_view name) { return number_literal(attributes, name, 0.0f); };
  // Endpoints default to 0.0, the colour to black and the stroke width to 1.0.
  return fill(kLine, {number("x1"), number("y1"), number("x2"), number("y2"),
                      color_or_black(context, attributes), number_literal(attributes, "stroke_width", 1.0f)});
}

std::vector<const ViewElement*> child_elements(const ViewElement& element) {
  std::vector<const ViewElement*> out;
  // Non-element children are skipped.
  for (const component::ViewNode& node : element.children) {
    if (const ViewElement* child = node.get_if<ViewElement>()) out.push_back(child);
  }
  return out;
}

std::string layer_command(const CodegenContext& context, const ViewElement& layer) {
  const std::string opacity = number_literal(layer.attributes, "opacity", 1.0f);
  const std::string blur = number_literal(layer.attributes, "blur", 0.0f);
  const std::vector<const ViewElement*> children = child_elements(layer);
  // A layer without element children uses the empty-list form, so no stray comma or line is
  // written.
  if (children.empty()) return fill(kEmptyLayer, {opacity, blur});
  // Each entry is set in by four spaces; the further lines of a nested layer keep their own.
  std::string entries;
  for (const ViewElement* child : children) {
    // Entries are joined by ",\n", and `kLayer` adds the final comma and line feed itself.
    if (!entries.empty()) entries += ",\n";
    entries += "    ";
    entries += emit_canvas_command(context, *child);
  }
  return fill(kLayer, {opacity, blur, entries});
}

// The names of a `|width, height|` line under a canvas without commands.
std::vector<std::string_view> child_parameter_names(const ViewElement& element) {
  std::vector<std::string_view> names;
  if (!element.child_params) return names;
  std::string_view rest = *element.child_params;
  for (;;) {
    // Splits on commas and trims each piece, dropping empty pieces. "w, h" gives [w, h] and "w,,h"
    // gives the same. The caller uses at most the first two.
    const std::size_t comma = rest.find(',');
    const std::string_view piece = trim(rest.substr(0, comma));
    if (!piece.empty()) names.push_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

std::string canvas_coord(char letter, const Attributes& attributes) {
  // Each coordinate is the attribute named by the single letter.
  const char name[] = {letter, '\0'};
  const ViewAttribute* attribute = first_attribute(attributes, name);
  // A missing `w` or `h` means the full width or height of the closure's `__w` and `__h`; a
  // missing `x`, `y` or any other letter is 0.0.
  if (attribute == nullptr) {
    if (letter == 'w') return "__w";
    if (letter == 'h') return "__h";
    return "0.0";
  }
  const std::string_view value = trim(attribute->value);
  // "full" is the whole height for every letter but `w`, `x` and `y` included.
  if (value == "full") return letter == 'w' ? "__w" : "__h";
  // An unreadable value gives 0.0, so `w="abc"` draws zero wide rather than full width.
  return f32_literal(parse_f32(value).value_or(0.0f));
}

std::string emit_canvas_command(const CodegenContext& context, const ViewElement& child) {
  if (child.tag == "rect") return rect_command(context, child.attributes);
  if (child.tag == "text") return text_command(context, child);
  if (child.tag == "line") return line_command(context, child.attributes);
  if (child.tag == "layer") return layer_command(context, child);
  // The block still yields an empty group, so the closure keeps its type while the compile error
  // reports the tag.
  return fill(kNotACommand, {rust_string_literal(fill(kNotACommandMessage, {child.tag}))});
}

NodeCode emit_canvas(CodegenContext& context, const ViewElement& element) {
  const std::string name = fresh_var_name(context, element.tag);
  const std::string style = element_style_expr(context, element.tag, element.classes, element.attributes);
  const std::string indent = indent_text(context.depth);
  const std::string inner = indent + "    ";

  const std::vector<const ViewElement*> children = child_elements(element);
  std::string body;
  std::vector<std::string> colors;
  // Binds `__w` and `__h` from the rectangle first, because the coordinate defaults and `full`
  // refer to them.
  if (!children.empty()) {
    body = fill(kSizeLines, {inner});
    // A single command is the closure's value as is; several are wrapped in one group, in document
    // order.
    if (children.size() == 1) {
      append_fill(body, kOneCommand, {inner, emit_canvas_command(context, *children.front())});
    } else {
      append_fill(body, kGroupOpen, {inner});
      for (const ViewElement* child : children)
        append_fill(body, kGroupEntry, {inner, emit_canvas_command(context, *child)});
      append_fill(body, kGroupClose, {inner});
    }
    // Colour values and interpolated expressions of every child become the closure's capture list.
    for (const ViewElement* child : children) {
      std::vector<std::string> values = collect_color_values(*child);
      colors.insert(colors.end(), values.begin(), values.end());
      interpolations(*child, colors);
    }
  } else {
    // With nothing to draw, up to two parameter names bind the rectangle's width and height; `__w`
    // and `__h` are not bound here.
    const std::vector<std::string_view> names = child_parameter_names(element);
    if (names.size() >= 1) append_fill(body, kWidthName, {indent, names[0]});
    if (names.size() >= 2) append_fill(body, kHeightName, {indent, names[1]});
    append_fill(body, kNothingDrawn, {inner});
  }
  const std::string closure = context.wrap_closure(colors, fill(kClosure, {body, indent}));
  // The setup ends in `?`, so a failing `Canvas::new` returns from the enclosing generated
  // function.
  return NodeCode{NodeCode::Item{name, fill(kSetup, {indent, name, style, closure})}};
}

}  // namespace kovix::codegen
