/*
 * Holds the language's fixed tables of tags, attribute names and widgets as constexpr arrays and
 * answers lookups on them by exact, linear comparison. tag_attributes finds a tag's TagRow and
 * joins the shared lists in a fixed order: layout names, then for containers the paint and
 * transform names, then the tag's own names. builtin_widgets turns each WidgetRow's
 * blank-separated strings into vectors through split_tokens and wraps them in a
 * ComponentInterface. Nothing is cached, so each call builds new vectors.
 */
#include "component/vocabulary.hpp"

#include <algorithm>
#include <span>

#include "component/parser.hpp"

namespace kovix::component {
namespace {

// Attribute names of every element that lays itself out.
constexpr std::string_view kLayoutAttributes[] = {
    "track_rect",    "width",     "height",      "min_width", "min_height",   "max_width",  "max_height",
    "basis",         "padding",   "pad",         "padding_x", "pad_x",        "padding_y",  "pad_y",
    "padding_start", "pad_start", "padding_end", "pad_end",   "margin_start", "margin_end", "inset_start",
    "inset_end",     "gap",       "gap_x",       "gap_y",     "grow",         "shrink",     "wrap",
    "self",          "direction", "align",       "justify",
};
// The count assertions pin each list's length, so adding or removing a name also means updating
// its count here.
static_assert(std::size(kLayoutAttributes) == 32);

// Paint, shadow, gradient, event and interaction names of the containers.
constexpr std::string_view kContainerAttributes[] = {
    "fill",         "stroke",   "stroke_width",  "radius",       "shadow_x",   "shadow_y", "shadow_blur",
    "shadow_color", "gradient", "from",          "to",           "mid",        "mid_pos",  "radial_radius",
    "opacity",      "on_press", "on_long_press", "on_hover",     "on_key",     "on_drag",  "on_drag_end",
    "on_scroll",    "on_focus", "hover_style",   "active_style", "transition",
};
static_assert(std::size(kContainerAttributes) == 26);

constexpr std::string_view kTransformAttributes[] = {
    "rotate", "scale", "scale_x", "scale_y", "translate_x", "translate_y",
};
static_assert(std::size(kTransformAttributes) == 6);

constexpr std::string_view kBoxOwn[] = {"span", "row_span"};
// Box-like and grid tags share the span names; the grid adds only `cols`.
constexpr std::string_view kGridOwn[] = {"cols", "span", "row_span"};
// `align` is also a layout name; text keeps both entries, so it appears twice.
constexpr std::string_view kTextOwn[] = {"size",  "color",    "weight",      "italic",         "align",
                                         "lines", "ellipsis", "line_height", "letter_spacing", "transition"};
// Shared by the `img` and `image` rows, so both tags accept the same names.
constexpr std::string_view kImageOwn[] = {"src", "fit", "filter", "radius"};
constexpr std::string_view kSvgOwn[] = {"src", "tint", "stroke", "fit"};
constexpr std::string_view kInputOwn[] = {"value", "size", "color", "placeholder", "on_submit"};
constexpr std::string_view kPathOwn[] = {"d", "fill", "stroke", "stroke_width", "fill_rule"};
constexpr std::string_view kLazyOwn[] = {"when"};
constexpr std::string_view kScrollOwn[] = {"keep"};
constexpr std::string_view kChildrenOwn[] = {"name"};

// One row per tag that has an attribute check; a tag without a row gets an empty list from
// tag_attributes.
struct TagRow {
  std::string_view tag;
  bool layout;     // starts with the layout names
  bool container;  // then the container and transform names
  // Points into one of the static own-name arrays above; `{}` gives an empty span, so `canvas` and
  // `overlay` get only the layout names.
  std::span<const std::string_view> own;
};

// Lookup takes the first row whose tag matches. `build` and `widget` have no row, so they are not
// checked. Example: `grid` yields 32 layout + 26 container + 6 transform + 3 own = 67 names,
// `text` yields 32 + 10 = 42, and `children` yields only `name`.
constexpr TagRow kTagRows[] = {
    {"col", true, true, kBoxOwn},
    {"row", true, true, kBoxOwn},
    {"box", true, true, kBoxOwn},
    {"grid", true, true, kGridOwn},
    {"text", true, false, kTextOwn},
    {"img", true, false, kImageOwn},
    {"image", true, false, kImageOwn},
    {"svg", true, false, kSvgOwn},
    {"input", true, false, kInputOwn},
    {"path", true, false, kPathOwn},
    {"lazy", true, false, kLazyOwn},
    {"scroll", true, false, kScrollOwn},
    {"canvas", true, false, {}},
    {"overlay", true, false, {}},
    {"children", false, false, kChildrenOwn},
};

// One row per widget; each list is its names separated by single blanks.
struct WidgetRow {
  std::string_view name;
  // Every prop in the table order; the three lists below name only props taken from this list.
  std::string_view props;
  std::string_view color_props;
  std::string_view string_props;
  std::string_view optional_props;
  // Copied into ComponentInterface::takes_children; only section, modal, drawer, tooltip and
  // accordion set it.
  bool takes_children;
};

constexpr WidgetRow kWidgetRows[] = {
    {"button", "label fill outline ghost on_press", "fill outline", "label", "", false},
    {"heading", "text", "", "text", "", false},
    {"section", "title", "", "title", "", true},
    {"checkbox", "checked label color on_toggle", "color", "label", "checked on_toggle", false},
    {"toggle", "checked label color on_toggle", "color", "label", "checked on_toggle", false},
    {"radio", "selected value label color on_select", "color", "label", "selected on_select", false},
    {"slider", "value color track_color width min max step label on_change", "color track_color", "label",
     "value on_change", false},
    {"text_field", "value placeholder label width color on_submit", "color", "placeholder label",
     "value on_submit", false},
    {"select", "selected options color on_select fill", "color", "", "selected on_select", false},
    {"menu", "label items on_select color fill", "color", "label", "on_select", false},
    {"modal", "open id title on_close color", "color", "title", "open on_close", true},
    {"drawer", "open id side width on_close color", "color", "", "open on_close", true},
    {"tooltip", "text color", "color", "text", "", true},
    {"progress", "value color track_color width height", "color track_color", "", "value", false},
    {"spinner", "color size", "color", "", "", false},
    {"badge", "label color", "color", "label", "", false},
    {"chip", "label color on_close", "color", "label", "on_close", false},
    {"tabs", "items selected color", "color", "", "selected", false},
    {"accordion", "title open color", "color", "title", "open", true},
    {"stepper", "value min max step color on_change", "color", "", "value on_change", false},
};
static_assert(std::size(kWidgetRows) == 20);

// Copies each view into an owned string in order, keeping duplicates such as the second `align` of
// text.
void append(std::vector<std::string>& out, std::span<const std::string_view> names) {
  for (std::string_view name : names) out.emplace_back(name);
}

}  // namespace

bool is_color_property(std::string_view name) {
  // Exact, case-sensitive match against the nine colour names of the header.
  for (std::string_view property : kColorProperties) {
    if (property == name) return true;
  }
  return false;
}

bool is_number_property(std::string_view name) {
  return std::find(kNumberProperties.begin(), kNumberProperties.end(), name) != kNumberProperties.end();
}

// Exact match only, so `f32 ` or `&f32` does not count as numeric.
bool is_numeric_type(std::string_view type) {
  static constexpr std::array<std::string_view, 14> kNumericTypes = {
      "f32", "f64", "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize",
  };
  return std::find(kNumericTypes.begin(), kNumericTypes.end(), type) != kNumericTypes.end();
}

std::optional<std::string_view> theme_field_reference(std::string_view value) {
  constexpr std::string_view kThemePrefix = "theme.";
  // Case-sensitive: `Theme.x` and `themes.x` give none, while `theme.primary` gives `primary`.
  if (!value.starts_with(kThemePrefix)) return std::nullopt;
  return value.substr(kThemePrefix.size());
}

bool is_builtin_tag(std::string_view tag) {
  return std::find(kBuiltinTags.begin(), kBuiltinTags.end(), tag) != kBuiltinTags.end();
}

std::vector<std::string> tag_attributes(std::string_view tag) {
  std::vector<std::string> out;
  auto row =
      std::find_if(std::begin(kTagRows), std::end(kTagRows), [&](const TagRow& r) { return r.tag == tag; });
  // Unknown tags, project components and widgets return an empty list, which callers treat as "no
  // check".
  if (row == std::end(kTagRows)) return out;
  // The order of the appends fixes the order in which completions list the names.
  if (row->layout) append(out, kLayoutAttributes);
  if (row->container) {
    append(out, kContainerAttributes);
    append(out, kTransformAttributes);
  }
  append(out, row->own);
  return out;
}

// The result follows the kWidgetRows order, which is also the completion order.
std::vector<std::pair<std::string, ComponentInterface>> builtin_widgets() {
  std::vector<std::pair<std::string, ComponentInterface>> out;
  // One entry per row, so the reserve matches the final size exactly.
  out.reserve(std::size(kWidgetRows));
  for (const WidgetRow& row : kWidgetRows) {
    // Widgets always have props and defaults; prop_types, function_name and props_type stay empty.
    ComponentInterface interface {
      .props = split_tokens(row.props), .color_props = split_tokens(row.color_props),
      .string_props = split_tokens(row.string_props), .optional_props = split_tokens(row.optional_props),
      .has_props = true, .has_default = true, .takes_children = row.takes_children,
    };
    out.emplace_back(std::string(row.name), std::move(interface));
  }
  return out;
}

}  // namespace kovix::component
