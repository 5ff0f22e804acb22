#pragma once
// The fixed vocabulary of the component language: the built-in element tags, the attribute
// names each tag accepts, and the built-in widgets with the interface of their props.
// Every function here is pure and may be called from any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovix::component {

// How a component (or a built-in widget) is instantiated. Every name in the three sub-lists
// is also in `props`.
struct ComponentInterface {
  std::vector<std::string> props;           // in the order of the props record
  std::vector<std::string> color_props;     // props whose type is a colour
  std::vector<std::string> string_props;    // props whose type is an owned text
  std::vector<std::string> optional_props;  // props passed as a present optional value
  bool has_props = false;
  bool has_default = false;  // props that are not given take their defaults
  bool takes_children = false;
  // The declared type of each of `props`, in the same order; empty where no type is known (the
  // built-in widgets).
  std::vector<std::string> prop_types;
  // What the component's own module declares, for a project component: its function and its Props
  // struct. Empty for the built-in widgets and where the component's name is not known.
  std::string function_name;
  std::string props_type;

  bool operator==(const ComponentInterface&) const = default;
};

// The element tags the language defines itself. The order is the one completion lists show.
inline constexpr std::array<std::string_view, 17> kBuiltinTags = {
    "col",   "row",   "box",   "img",    "svg",    "text",   "grid",    "path",     "lazy",
    "image", "input", "build", "scroll", "canvas", "widget", "overlay", "children",
};

// Exact, case-sensitive comparison: "Col" and "col " are not built-in tags.
bool is_builtin_tag(std::string_view tag);

// The attribute and style property names whose values are colours.
inline constexpr std::array<std::string_view, 9> kColorProperties = {
    "to", "mid", "fill", "from", "tint", "color", "stroke", "outline", "shadow_color",
};

bool is_color_property(std::string_view name);

// The attribute and style property names whose values are numbers (sizes included): a theme field
// such a value names must have a numeric type.
inline constexpr std::array<std::string_view, 33> kNumberProperties = {
    "pad",           "padding", "pad_x",       "padding_x",    "pad_y",      "padding_y",   "pad_start",
    "padding_start", "pad_end", "padding_end", "margin_start", "margin_end", "inset_start", "inset_end",
    "gap",           "gap_x",   "gap_y",       "grow",         "shrink",     "aspect",      "aspect_ratio",
    "width",         "height",  "min_width",   "max_width",    "min_height", "max_height",  "basis",
    "flex_basis",    "size",    "radius",      "stroke_width", "opacity",
};

bool is_number_property(std::string_view name);

// Whether a Rust type, as written in a struct field, is one of the primitive numeric types.
bool is_numeric_type(std::string_view type);

// The field a value names in the form `theme.<field>`, which stands for a field of the project's
// theme struct; none for a value without that prefix.
std::optional<std::string_view> theme_field_reference(std::string_view value);

// The attribute names an element tag accepts, in a fixed order (a name may occur twice).
// Empty for `build`, `widget`, built-in widgets, project components and any other text:
// an empty list means "no check", not "no attributes allowed".
std::vector<std::string> tag_attributes(std::string_view tag);

// The 20 built-in widgets, keyed by their name, in their fixed order.
std::vector<std::pair<std::string, ComponentInterface>> builtin_widgets();

}  // namespace kovix::component
