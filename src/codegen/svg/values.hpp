#pragma once
// Readers of SVG attribute and property values: numbers, lengths, colours, paints, transforms,
// view boxes and aspect ratios. Each gives none for a text it does not accept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/svg/tree.hpp"

namespace kovix::codegen::svg {

// A position in a list of numbers (path data, points, view boxes). Separators are white space and
// at most one comma. An exponent is read only when a digit follows it, so "1em" reads 1.
struct NumberScanner {
  std::string_view text;
  std::size_t position = 0;

  void skip_spaces();
  void skip_separator();  // white space with at most one comma
  bool at_end() const { return position >= text.size(); }
  std::optional<float> number();
  // A path-data flag: a single "0" or "1".
  std::optional<bool> flag();
};

std::optional<float> parse_number(std::string_view text);

enum class Unit { None, Px, Em, Ex, In, Cm, Mm, Pt, Pc, Percent };

struct Length {
  float number = 0;
  Unit unit = Unit::None;
};

std::optional<Length> parse_length(std::string_view text);
// Lengths separated by white space or commas; "none" is the empty list.
std::optional<std::vector<Length>> parse_length_list(std::string_view text);

struct Color {
  Rgb rgb;
  float alpha = 1;
};

// Hex (#rgb, #rgba, #rrggbb, #rrggbbaa), rgb()/rgba(), hsl()/hsla(), the CSS colour names and
// "transparent". Not currentColor.
std::optional<Color> parse_color(std::string_view text);

struct PaintValue {
  enum class Kind { None, CurrentColor, Color, Url };
  Kind kind = Kind::None;
  Color color;
  std::string url;  // "#id" for Kind::Url
  // The fallback after a url: none, currentColor or a colour. Absent when none was given.
  std::optional<PaintValue::Kind> fallback_kind;
  Color fallback_color;
};

std::optional<PaintValue> parse_paint(std::string_view text);

// "url(#id)" to "#id".
std::optional<std::string> parse_url(std::string_view text);

std::optional<Transform> parse_transform(std::string_view text);

struct ViewBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// Four numbers with a positive width and height.
std::optional<ViewBox> parse_view_box(std::string_view text);

struct AspectRatio {
  enum class Align { None, Min, Mid, Max };
  Align x = Align::Mid;
  Align y = Align::Mid;
  bool none = false;
  bool slice = false;
};

AspectRatio parse_aspect_ratio(std::string_view text);

// Maps the view box onto a viewport of the given size at the origin.
Transform view_box_transform(const ViewBox& box, const AspectRatio& ratio, float width, float height);

// A number or a percentage, clamped to 0..1.
std::optional<float> parse_opacity(std::string_view text);

std::string trim_text(std::string_view text);

}  // namespace kovix::codegen::svg
