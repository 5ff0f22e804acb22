/*
 * Builds the pieces of an element's look that emitters share. element_style_expr starts from a
 * class style function or a tag base and appends layout calls from further classes and from the
 * element's attributes. Each call passes through emit_layout_style, so names it does not treat as
 * layout add nothing. paint_properties joins the element's attributes with the paint keys of its
 * classes, in an order that lets a first-match lookup give the element priority. transition_value
 * takes a fresh name from the context's transition counter, so each call declares a distinct
 * animated binding.
 */
#include "codegen/element_style.hpp"

#include <algorithm>
#include <optional>

#include "codegen/source_map.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "component/naming.hpp"

namespace kovix::codegen {

namespace {

using component::StyleClass;
using component::ViewAttribute;

// Filled with the snake_case name of the element's first class, naming the style function that
// already carries that class's own properties.
constexpr std::string_view kClassStyle = "style_{}()";
constexpr std::string_view kTransitionName = "__transition_{}";
constexpr std::string_view kTransitionDeclaration = "let {} = motion::Animated::new({}, {});";
constexpr std::string_view kTransitionRead = "{ {}.retarget({}); {}.get() }";

// Class properties that paint an element (besides the keys of at least six bytes that start with
// "shadow").
constexpr std::string_view kPaintKeys[] = {
    "to",      "mid",     "fill",     "from",         "stroke",        "radius",
    "opacity", "mid_pos", "gradient", "stroke_width", "radial_radius",
};

// Shadow keys are matched by prefix, so "shadow" and e.g. "shadow_blur" both count; every other
// paint key must equal a listed name exactly.
bool is_paint_key(std::string_view key) {
  if (key.size() >= 6 && key.starts_with("shadow")) return true;
  return std::find(std::begin(kPaintKeys), std::end(kPaintKeys), key) != std::end(kPaintKeys);
}

// Linear scan that returns the first class with exactly that name, or null; callers skip classes
// with no definition.
const StyleClass* find_class(const std::vector<StyleClass>& classes, std::string_view name) {
  for (const StyleClass& style_class : classes) {
    if (style_class.name == name) return &style_class;
  }
  return nullptr;
}

// Used only after a class style when no class sets "direction": rows and grids run horizontally,
// col, box and overlay vertically, and any other tag gets nothing.
std::string_view default_direction(std::string_view tag) {
  if (tag == "row" || tag == "grid") return ".flex_row()";
  if (tag == "col" || tag == "box" || tag == "overlay") return ".flex_column()";
  return {};
}

std::string tag_base(std::string_view tag, const std::vector<ViewAttribute>& attributes) {
  if (tag == "row") return "LayoutStyle::new().flex_row()";
  if (tag == "col" || tag == "box" || tag == "overlay") return "LayoutStyle::new().flex_column()";
  // A grid with a "cols" attribute starts from a bare LayoutStyle with no direction; without one
  // it lays out as a row.
  if (tag == "grid") {
    const bool has_cols =
        std::any_of(attributes.begin(), attributes.end(),
                    [](const ViewAttribute& attribute) { return attribute.name == "cols"; });
    return has_cols ? "LayoutStyle::new()" : "LayoutStyle::new().flex_row()";
  }
  return "LayoutStyle::new()";
}

// Constants are looked up for the value's text; when emit_layout_style returns nothing, for
// example for a paint key, out is left unchanged.
void append_layout(std::string& out, const CodegenContext& context, std::string_view name,
                   std::string_view value) {
  if (std::optional<std::string> call =
          emit_layout_style(name, value, context.theme, context.constants_for(value)))
    out += *call;
}

}  // namespace

const ViewAttribute* first_attribute(const std::vector<ViewAttribute>& attributes, std::string_view name) {
  for (const ViewAttribute& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

std::string element_style_expr(const CodegenContext& context, std::string_view tag,
                               const std::vector<std::string>& classes,
                               const std::vector<ViewAttribute>& attributes) {
  std::string style;
  if (classes.empty()) {
    style = tag_base(tag, attributes);
  } else {
    style = fill(kClassStyle, {component::to_snake_case(classes.front())});
    bool sets_direction = false;
    // Example: classes {"card", "wide"} on a "row" give "style_card()", then the layout calls of
    // wide's properties, then ".flex_row()" unless either class sets direction, then the element's
    // own attributes.
    for (std::size_t i = 0; i < classes.size(); ++i) {
      const StyleClass* style_class = find_class(context.style_classes, classes[i]);
      if (style_class == nullptr) continue;
      for (const auto& [key, value] : style_class->properties) {
        // Checked for every class, the first included, because a direction already in the first
        // class's style function must also suppress the tag default.
        if (key == "direction") sets_direction = true;
        // The first class's own properties are already in its style function.
        if (i > 0) append_layout(style, context, key, value);
      }
    }
    if (!sets_direction) style += default_direction(tag);
  }
  // The element's attributes are appended after every class call and after the default direction.
  for (const ViewAttribute& attribute : attributes)
    append_layout(style, context, attribute.name, attribute.value);
  return style;
}

std::vector<ViewAttribute> paint_properties(const std::vector<StyleClass>& style_classes,
                                            const component::ViewElement& element) {
  // Element attributes go first so that first_attribute finds them before any class value.
  std::vector<ViewAttribute> out = element.attributes;
  // Classes are walked last to first: with classes {"a", "b"} both setting fill, out holds the
  // element's attributes, then b's fill, then a's, so b's is found before a's.
  for (auto it = element.classes.rbegin(); it != element.classes.rend(); ++it) {
    const StyleClass* style_class = find_class(style_classes, *it);
    if (style_class == nullptr) continue;
    for (const auto& [key, value] : style_class->properties) {
      if (!is_paint_key(key)) continue;
      ViewAttribute attribute;
      attribute.name = key;
      attribute.value = value;
      out.push_back(std::move(attribute));
    }
  }
  return out;
}

// Each call takes the context's current transition_count and increments it, so a count of 0 names
// "__transition_0" and leaves 1 for the next call. The declaration goes into setup, and the
// returned read takes the value's place.
std::string transition_value(CodegenContext& context, std::string_view transition, std::string_view value,
                             std::vector<std::string>& setup) {
  const std::string name = fill(kTransitionName, {std::to_string(context.transition_count)});
  ++context.transition_count;
  // The value is written twice; the read, which runs whenever it changes, carries its markers.
  setup.push_back(fill(kTransitionDeclaration, {name, without_expr_markers(value), transition}));
  return fill(kTransitionRead, {name, value, name});
}

}  // namespace kovix::codegen
