/*
 * Emits one container element as a block `let name = { ... };` that builds a `Container`, or a
 * `StyledContainer` for a box or once any paint, interaction style, transform or event handler
 * beyond on_press is present. Paint attributes come from paint_properties over the element and its
 * style classes, and the same list feeds both the interaction styles and the main paint closure.
 * Transitions parsed for the element make transform components and paint values animated, and
 * their setup lines go into the block after the children's statements and before the constructor.
 * Children are emitted one level deeper through emit_children_list, and a `track_rect` attribute
 * adds statements that copy the container's layout rect into a signal.
 */
#include "codegen/containers.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "codegen/children.hpp"
#include "codegen/dispatch.hpp"
#include "codegen/element_style.hpp"
#include "codegen/handlers.hpp"
#include "codegen/paints.hpp"
#include "codegen/signals.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/transitions.hpp"
#include "codegen/view_body.hpp"
#include "codegen/view_sources.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;
using component::ViewElement;

// The handlers after on_press, in the order they are chained.
constexpr std::array<std::string_view, 7> kEvents = {
    "on_hover", "on_key", "on_drag", "on_drag_end", "on_scroll", "on_focus", "on_long_press",
};
// Any one of these present gives the container a transform; the components left out get defaults
// in transform_code.
constexpr std::array<std::string_view, 6> kTransformNames = {
    "scale", "rotate", "scale_x", "scale_y", "translate_x", "translate_y",
};
// Paint attributes that make a container styled, besides every name that starts with "shadow".
constexpr std::array<std::string_view, 5> kStylingPaints = {"fill", "stroke", "radius", "opacity",
                                                            "gradient"};

constexpr std::string_view kHoverStyle = ".on_hover_style({})";
constexpr std::string_view kActiveStyle = ".on_active_style({})";
// Each transform component is cast to f32 after its signal reads are rewritten, and box_transform
// receives the five in the order rotate, scale_x, scale_y, translate_x, translate_y.
constexpr std::string_view kComponent = "({}) as f32";
constexpr std::string_view kTransformClosure = "move |__r: Rect| box_transform(__r, {}, {}, {}, {}, {})";
constexpr std::string_view kTransform = ".with_transform({})";
// The container is built inside a block, and the block's last expression is the value bound to the
// element's variable.
constexpr std::string_view kBlockOpen = "{}let {} = {\n";
constexpr std::string_view kBlockClose = "{}};";
constexpr std::string_view kStyledLine = "{}{}StyledContainer::{}({}, {}, {})?{}\n";
constexpr std::string_view kPlainLine = "{}{}Container::{}({}, {})?{}\n";
constexpr std::string_view kTrackedPrefix = "let __tracked = ";
// After `let __tracked = ` and a constructor line ending in ';', `{#0}` and `{#1}` repeat the
// indent and the signal name: the layout rect is tracked, the signal is cloned under its own name,
// and an effect copying the rect into it is handed to `__tracked.keeping`, whose result is the
// block's value.
constexpr std::string_view kTracking =
    "{}let __rect = track_layout(__tracked.layout_node()).expect(\"a container registers its rect\");\n"
    "{#0}let {} = {#1}.clone();\n"
    "{#0}__tracked.keeping(effect(move || {#1}.set(__rect.get())))\n";

// Only the first attribute of that name counts; one that is present but blank gives an empty view,
// not none.
std::optional<std::string_view> trimmed_value(const std::vector<ViewAttribute>& attributes,
                                              std::string_view name) {
  const ViewAttribute* attribute = first_attribute(attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return trim(attribute->value);
}

// The paint of an interaction style: its words first, so they win over the container's own paint.
// What its paint would declare is dropped: an interaction style does not animate.
std::string interaction_style(CodegenContext& context, const ViewElement& element, std::string_view name,
                              std::string_view pattern, const std::vector<ViewAttribute>& paint_attributes) {
  // An absent style gives an empty string, so nothing is chained for it; its paint_code call gets
  // no transitions, and the dropped list is ignored.
  const ViewAttribute* style = first_attribute(element.attributes, name);
  if (style == nullptr) return {};
  std::vector<ViewAttribute> attributes = parse_style_tokens(style->value);
  attributes.insert(attributes.end(), paint_attributes.begin(), paint_attributes.end());
  std::vector<std::string> dropped;
  return fill(pattern, {paint_code(context, attributes, {}, dropped).paint_closure});
}

std::string transform_code(CodegenContext& context, const std::vector<ViewAttribute>& attributes,
                           const TransitionMap& transitions, std::vector<std::string>& setup) {
  // Nothing is emitted unless one of the six names is present; rotate and translations default to
  // 0, and each scale axis to the `scale` value, else 1. Example: only scale="2" gives components
  // 0, 2, 2, 0, 0.
  const bool has_transform =
      std::any_of(kTransformNames.begin(), kTransformNames.end(),
                  [&](std::string_view name) { return first_attribute(attributes, name) != nullptr; });
  if (!has_transform) return {};
  const std::optional<std::string_view> scale = trimmed_value(attributes, "scale");
  struct Component {
    std::string_view value;
    std::string_view key;  // the transition that animates it
  };
  // A scale axis is animated by its own transition when one exists, else by the transition of
  // `scale`.
  const auto scale_key = [&](std::string_view own) { return transitions.contains(own) ? own : "scale"; };
  const Component components[] = {
      {trimmed_value(attributes, "rotate").value_or("0"), "rotate"},
      {trimmed_value(attributes, "scale_x").value_or(scale.value_or("1")), scale_key("scale_x")},
      {trimmed_value(attributes, "scale_y").value_or(scale.value_or("1")), scale_key("scale_y")},
      {trimmed_value(attributes, "translate_x").value_or("0"), "translate_x"},
      {trimmed_value(attributes, "translate_y").value_or("0"), "translate_y"},
  };
  std::vector<std::string> values;
  std::vector<std::string> codes;
  for (const Component& component : components) {
    // The raw texts go to wrap_closure beside the closure, while the codes carry the rewritten and
    // possibly animated forms.
    values.emplace_back(component.value);
    std::string code = fill(kComponent, {rewrite_signal_reads(component.value, true)});
    // A transition wraps the component's code and may add setup lines, which the block writes
    // before the constructor.
    if (auto transition = transitions.find(component.key); transition != transitions.end())
      code = transition_value(context, transition->second, code, setup);
    codes.push_back(std::move(code));
  }
  const std::string closure = fill(kTransformClosure, {codes[0], codes[1], codes[2], codes[3], codes[4]});
  return fill(kTransform, {context.wrap_closure(values, closure)});
}

bool paints(const std::vector<ViewAttribute>& paint_attributes) {
  return std::any_of(paint_attributes.begin(), paint_attributes.end(), [](const ViewAttribute& attribute) {
    return attribute.name.starts_with("shadow") ||
           std::find(kStylingPaints.begin(), kStylingPaints.end(), attribute.name) != kStylingPaints.end();
  });
}

// The signal a `track_rect` names, without its leading '$'s; none when nothing remains.
std::optional<std::string> tracked_signal(const std::vector<ViewAttribute>& attributes) {
  // Any number of leading '$' are stripped: "$$pos" gives "pos", while "$" or a blank value gives
  // none.
  std::optional<std::string_view> value = trimmed_value(attributes, "track_rect");
  if (!value) return std::nullopt;
  const std::size_t start = value->find_first_not_of('$');
  if (start == std::string_view::npos) return std::nullopt;
  return std::string(value->substr(start));
}

}  // namespace

NodeCode emit_container(CodegenContext& context, const ViewElement& element, bool styled_box) {
  const std::vector<ViewAttribute>& attributes = element.attributes;
  const std::string name = fresh_var_name(context, element.tag);
  const std::string indent = indent_text(context.depth);
  const std::string inner = indent_text(context.depth + 1);
  const std::string style = element_style_expr(context, element.tag, element.classes, attributes);
  const std::string press = setter_call(context, attributes, "on_press", "on_press");
  const std::vector<ViewAttribute> paint_attributes = paint_properties(context.style_classes, element);
  // The list begins with copies of the element's own attributes.
  const ScopedViewSources copied_attributes(std::span(paint_attributes).first(element.attributes.size()));

  const std::string hover = interaction_style(context, element, "hover_style", kHoverStyle, paint_attributes);
  const std::string active =
      interaction_style(context, element, "active_style", kActiveStyle, paint_attributes);
  std::string events;
  // Handlers are concatenated in kEvents order, and an absent one adds nothing.
  for (std::string_view event : kEvents) events += setter_call(context, attributes, event, event);

  const ElementTransitions transitions = parse_transition(context.style_classes, element);
  const TransitionMap transition_map = transitions.map();
  std::vector<std::string> setup;
  const std::string transform = transform_code(context, attributes, transition_map, setup);

  // A box is always styled; a plain container turns styled for any interaction style, transform,
  // handler or paint attribute, since the plain constructor line has room only for style, list and
  // on_press.
  const bool styled = styled_box || !hover.empty() || !active.empty() || !transform.empty() ||
                      !events.empty() || paints(paint_attributes);
  std::optional<PaintCode> paint;
  // Unlike the interaction styles, this paint closure uses the transitions and adds to the same
  // setup lines as the transform.
  if (styled) paint = paint_code(context, paint_attributes, transition_map, setup);

  const ChildrenMode mode = children_mode(element.children);
  std::vector<NodeCode> children;
  {
    // The children sit inside the block, one level deeper than its `let`.
    ScopedDepth depth(context, 1);
    children = emit_element_children(context, mode, element);
  }

  std::string block = fill(kBlockOpen, {indent, name});
  // The children's statements, and for a vector its declaration and pushes, follow the block's
  // opening line.
  const std::string list = emit_children_list(block, children, inner, mode);
  const std::string_view constructor = mode == ChildrenMode::Slots ? "from_slots" : "new";
  // Setup lines and transition errors come after the children and before the constructor that uses
  // them.
  write_setup_lines(block, inner, transitions.errors, setup);

  const std::optional<std::string> tracked = tracked_signal(attributes);
  // When tracking, the container is bound to `__tracked` and its line ends with ';', so the last
  // tracking line is the block's value instead.
  const std::string_view prefix = tracked ? kTrackedPrefix : "";
  const std::string_view end = tracked ? ";" : "";
  if (paint) {
    // Chain order: opacity suffix, hover style, active style, on_press, transform, then the other
    // handlers.
    const std::string chain =
        paint->opacity_suffix + hover + active + press + transform + events + std::string(end);
    append_fill(block, kStyledLine, {inner, prefix, constructor, style, paint->paint_closure, list, chain});
  } else {
    append_fill(block, kPlainLine, {inner, prefix, constructor, style, list, press + std::string(end)});
  }
  if (tracked) append_fill(block, kTracking, {inner, *tracked});
  append_fill(block, kBlockClose, {indent});
  // The element's variable is the item's expression and the whole block its statements.
  return NodeCode{NodeCode::Item{name, std::move(block)}};
}

NodeCode emit_plain_container(CodegenContext& context, const ViewElement& element) {
  return emit_container(context, element, false);
}

// A box always becomes a StyledContainer, even with no paint attribute.
NodeCode emit_box(CodegenContext& context, const ViewElement& element) {
  return emit_container(context, element, true);
}

}  // namespace kovix::codegen
