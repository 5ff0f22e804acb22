/*
 * Turns an element's attribute list into Rust source text that paints a rectangle: a paint closure
 * that builds the rect's style, and an opacity suffix. `paint_code` gathers the shadow, gradient,
 * fill and stroke colours, stroke width and corner radius, and hands them to `rect_style_code`.
 * When `transitions` is not empty, fill and stroke are routed through transition reads, and
 * opacity is handled after them. Those reads declare their variables into the shared `setup` list.
 * All colour values and the radius text go to `context.wrap_closure`, so the signals they read are
 * cloned for the `move` closure. Each lookup uses only the first attribute of a name.
 */
#include "codegen/paints.hpp"

#include <algorithm>

#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;

// Filled in order with x offset, y offset, blur and colour.
constexpr std::string_view kShadow = "Some(Shadow::new({}, {}, {}, {}))";
constexpr std::string_view kDefaultShadowColor = "Color::rgba(0.0, 0.0, 0.0, 0.25)";
// Evaluated in the generated closure: half the shorter side of `r`, so a 200 by 100 rect gets a
// radius of 50.
constexpr std::string_view kDefaultRadialRadius = "r.width.min(r.height) * 0.5";
constexpr std::string_view kRadius = "BorderRadius::all({})";
constexpr std::string_view kNoRadius = "BorderRadius::zero()";
constexpr std::string_view kPaintClosure = "move |{}| {}";
constexpr std::string_view kOpacity = ".with_opacity({})";
// One such statement is written per name to clone, ahead of the dynamic opacity closure, so the
// closure moves its own copies.
constexpr std::string_view kOpacityClone = "let {} = {}.clone(); ";
// A literal or style constant captures nothing, so a plain closure serves; an animated read goes
// into a `move` closure, and a dynamic value gets its clones in a block before its `move` closure.
constexpr std::string_view kConstant = "|| {}";
constexpr std::string_view kAnimatedConstant = "move || {}";
constexpr std::string_view kDynamic = "{ {}move || {} }";

// Maps the trimmed value of `gradient` to its paint template; every template draws in terms of the
// closure parameter `r`.
struct GradientKind {
  std::string_view word;
  std::string_view paint;  // "{}" takes the stops (and, for radial, the radius first)
};
// Matched exactly, so "Radial" or "left" match no entry and give no gradient at all.
constexpr GradientKind kGradients[] = {
    {"horizontal",
     "Paint::Gradient(Gradient::linear(Point::new(r.x, r.y + r.height * 0.5), Point::new(r.x + r.width, r.y "
     "+ "
     "r.height * 0.5), {}))"},
    {"vertical",
     "Paint::Gradient(Gradient::linear(Point::new(r.x + r.width * 0.5, r.y), Point::new(r.x + r.width * 0.5, "
     "r.y + "
     "r.height), {}))"},
    {"diagonal",
     "Paint::Gradient(Gradient::linear(Point::new(r.x, r.y), Point::new(r.x + r.width, r.y + r.height), "
     "{}))"},
    {"radial",
     "Paint::Gradient(Gradient::radial(Point::new(r.x + r.width * 0.5, r.y + r.height * 0.5), {}, {}))"},
};

// None when the attribute is absent; otherwise whatever `color_value_code` makes of the raw value.
std::optional<std::string> color_of(const CodegenContext& context,
                                    const std::vector<ViewAttribute>& attributes, std::string_view name) {
  const ViewAttribute* attribute = first_attribute(attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return color_value_code(context, attribute->value);
}

// The float a value reads as, untrimmed; absent or unreadable values give none.
std::optional<float> float_of(const std::vector<ViewAttribute>& attributes, std::string_view name) {
  const ViewAttribute* attribute = first_attribute(attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return parse_f32(attribute->value);
}

// The fallback covers both an absent value and one that does not read, so `stroke_width: thick`
// gives 1.0.
float float_or(const std::vector<ViewAttribute>& attributes, std::string_view name, float fallback) {
  return float_of(attributes, name).value_or(fallback);
}

// Needs `gradient`, `from` and `to`; `mid` is optional and `mid_pos` defaults to 0.5. A gradient
// with only `from` gives none.
std::optional<std::string> gradient_paint(const CodegenContext& context,
                                          const std::vector<ViewAttribute>& attributes) {
  const ViewAttribute* gradient = first_attribute(attributes, "gradient");
  if (gradient == nullptr) return std::nullopt;
  std::optional<std::string> from = color_of(context, attributes, "from");
  std::optional<std::string> to = color_of(context, attributes, "to");
  if (!from || !to) return std::nullopt;
  const std::optional<std::string> mid = color_of(context, attributes, "mid");
  const std::string stops = gradient_stops_code(*from, *to, mid, float_or(attributes, "mid_pos", 0.5f));
  const std::string_view kind = trim(gradient->value);
  for (const GradientKind& entry : kGradients) {
    if (kind != entry.word) continue;
    if (entry.word != "radial") return fill(entry.paint, {stops});
    const std::optional<float> radius = float_of(attributes, "radial_radius");
    // A radial template takes the radius before the stops: `radial_radius: 40` writes the literal
    // for 40, and without it the shorter-side default is used.
    return fill(entry.paint, {radius ? f32_literal(*radius) : std::string(kDefaultRadialRadius), stops});
  }
  return std::nullopt;
}

// Four kinds of value. One with `$` becomes a rewritten signal read and stays dynamic. A number
// becomes a literal, and a named style constant becomes its `SIZE_` const; both of these count as
// constant. Anything else is copied as a dynamic Rust expression.
std::string opacity_suffix(CodegenContext& context, const std::vector<ViewAttribute>& attributes,
                           const TransitionMap& transitions, std::vector<std::string>& setup) {
  const ViewAttribute* opacity = first_attribute(attributes, "opacity");
  if (opacity == nullptr) return {};
  const std::string_view v = trim(opacity->value);
  if (v.empty()) return {};  // `opacity` without a value leaves the opacity as it is
  std::string expression;
  bool dynamic = true;
  if (v.find('$') != std::string_view::npos) {
    expression = rewrite_signal_reads(v, true);
  } else if (std::optional<float> number = parse_f32(v)) {
    expression = f32_literal(*number);
    dynamic = false;
  } else if (const component::StyleConstant* constant =
                 named_style_constant(context.constants_for(v), v, false)) {
    expression = component::prefixed_const_name("SIZE_", constant->name);
    dynamic = false;
  } else {
    expression = std::string(v);
  }
  std::string clones;
  // Only the dynamic forms use these clones; the constant closures leave `clones` out.
  for (const std::string& name : context.closure_clones({std::string(v)})) {
    append_fill(clones, kOpacityClone, {name, name});
  }
  // `transition_value` declares the animation into `setup` and returns the read. Even a constant
  // value is then read inside a `move` closure.
  if (auto transition = transitions.find("opacity"); transition != transitions.end()) {
    // The read of the animated value takes the place of the value in the closure.
    const std::string read = transition_value(context, transition->second, expression, setup);
    // For example, `opacity: 0.5` with a transition gives ".with_opacity(move || <read>)", and
    // without one ".with_opacity(|| <literal of 0.5>)".
    return fill(kOpacity, {dynamic ? fill(kDynamic, {clones, read}) : fill(kAnimatedConstant, {read})});
  }
  return fill(kOpacity, {dynamic ? fill(kDynamic, {clones, expression}) : fill(kConstant, {expression})});
}

// The colour value, read through a transition variable when the property animates.
std::optional<std::string> animated(CodegenContext& context, std::optional<std::string> color,
                                    const TransitionMap& transitions, std::string_view property,
                                    std::vector<std::string>& setup) {
  // An absent colour stays absent and puts nothing in `setup`, even when the property has a
  // transition.
  if (!color) return color;
  auto transition = transitions.find(property);
  if (transition == transitions.end()) return color;
  return transition_value(context, transition->second, *color, setup);
}

}  // namespace

// Any attribute whose name starts with "shadow" turns the shadow on. Missing parts take 0 for x, 4
// for y, 8 for blur and a quarter-opaque black, so a lone `shadow_blur: 12` gives offsets 0 and 4
// with blur 12.
std::optional<std::string> shadow_code(const CodegenContext& context,
                                       const std::vector<ViewAttribute>& attributes) {
  const bool has_shadow =
      std::any_of(attributes.begin(), attributes.end(), [](const ViewAttribute& attribute) {
        return attribute.name.size() >= 6 && attribute.name.starts_with("shadow");
      });
  if (!has_shadow) return std::nullopt;
  std::string color =
      color_of(context, attributes, "shadow_color").value_or(std::string(kDefaultShadowColor));
  return fill(kShadow, {f32_literal(float_or(attributes, "shadow_x", 0.0f)),
                        f32_literal(float_or(attributes, "shadow_y", 4.0f)),
                        f32_literal(float_or(attributes, "shadow_blur", 8.0f)), color});
}

PaintCode paint_code(CodegenContext& context, const std::vector<ViewAttribute>& attributes,
                     const TransitionMap& transitions, std::vector<std::string>& setup) {
  const std::optional<std::string> shadow = shadow_code(context, attributes);
  const std::optional<std::string> gradient = gradient_paint(context, attributes);
  std::optional<std::string> fill_color = color_of(context, attributes, "fill");
  std::optional<std::string> stroke_color = color_of(context, attributes, "stroke");
  // With no transitions at all, the colours stay as plain values and `setup` is left untouched.
  if (!transitions.empty()) {
    // Fill before stroke, so the fill's transition variable has the lower number.
    fill_color = animated(context, std::move(fill_color), transitions, "fill", setup);
    stroke_color = animated(context, std::move(stroke_color), transitions, "stroke", setup);
  }
  const float stroke_width = float_or(attributes, "stroke_width", 1.0f);
  const ViewAttribute* radius_attribute = first_attribute(attributes, "radius");
  // The radius goes through `number_value_code` with the theme and the constants for its text;
  // without a `radius` attribute the radius is `BorderRadius::zero()`.
  const std::string radius =
      radius_attribute ? border_radius_code(number_value_code(radius_attribute->value, context.theme,
                                                              context.constants_for(radius_attribute->value)))
                       : border_radius_code(std::nullopt);
  const std::string rect = rect_style_code(gradient, fill_color, stroke_color, stroke_width, shadow, radius);

  PaintCode out;
  // Runs after the fill and stroke transitions, so any opacity transition is read and declared
  // after theirs.
  out.opacity_suffix = opacity_suffix(context, attributes, transitions, setup);
  std::vector<std::string> color_values;
  auto it = attributes.begin();
  // Walks `it` forward through the attributes, collecting each colour attribute's value until none
  // is left.
  while (std::optional<std::string> value = next_color_attribute_value(it, attributes.end())) {
    color_values.push_back(std::move(*value));
  }
  // A radius is computed in the closure too: a signal it reads is cloned as the colours' are.
  if (radius_attribute) color_values.push_back(radius_attribute->value);
  // The parameter is named `r` only when a gradient template refers to it; otherwise it is `_`,
  // since nothing in the style reads the rect.
  out.paint_closure = context.wrap_closure(color_values, fill(kPaintClosure, {gradient ? "r" : "_", rect}));
  return out;
}

std::string border_radius_code(const std::optional<std::string>& radius) {
  return radius ? fill(kRadius, {*radius}) : std::string(kNoRadius);
}

}  // namespace kovix::codegen
