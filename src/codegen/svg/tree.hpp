#pragma once
// The render tree an SVG file is read into: groups, paths, images and texts, with absolute
// transforms, resolved paints and gradients in user space. It holds what the baker needs to decide
// between drawing commands and pixels, and to write the commands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/path_data.hpp"
#include "support/result.hpp"

namespace kovix::codegen::svg {

// x' = sx x + kx y + tx, y' = ky x + sy y + ty.
struct Transform {
  float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  // this * other: `other` applies first.
  Transform pre_concat(const Transform& other) const;
  Point map(Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }
  float determinant() const { return sx * sy - kx * ky; }
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct GradientStop {
  float offset = 0;
  Rgb color;
  float opacity = 1;
};

// Coordinates in user space after `transform`; bounding-box units are already folded into it.
struct LinearGradient {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  Transform transform;
  std::vector<GradientStop> stops;
};

struct RadialGradient {
  float cx = 0.5f, cy = 0.5f, r = 0.5f, fx = 0.5f, fy = 0.5f, fr = 0;
  Transform transform;
  std::vector<GradientStop> stops;
};

struct Pattern {};

using Paint = std::variant<Rgb, LinearGradient, RadialGradient, Pattern>;

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, MiterClip, Round, Bevel };

struct Fill {
  Paint paint;
  float opacity = 1;
  FillRule rule = FillRule::NonZero;
};

struct Stroke {
  Paint paint;
  float opacity = 1;
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4;
  std::vector<float> dash_array;  // empty: solid
  float dash_offset = 0;
};

struct Path {
  bool visible = true;
  Transform abs_transform;  // enclosing groups' transforms and the element's own
  PathSegments segments;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
};

// An embedded or referenced raster or SVG image.
struct Image {};

// Text is kept as such: turning it into outlines needs fonts, which the reader does not load.
struct Text {};

// Something the tree does not model (markers, for one); drawing it needs the whole renderer.
struct Unmodelled {
  std::string what;
};

struct Node;

struct Group {
  Transform transform;
  Transform abs_transform;
  float opacity = 1;
  bool has_clip_path = false;
  bool has_mask = false;
  std::size_t filter_count = 0;
  bool non_normal_blend = false;
  std::vector<Node> children;
};

struct Node {
  std::variant<Group, Path, Image, Text, Unmodelled> value;
};

struct Tree {
  float width = 0;  // user units
  float height = 0;
  Group root;
};

// What an untrusted file may cost the reader before it gives up with an error.
struct ReadLimits {
  std::size_t max_elements = 1'000'000;     // elements in the file
  std::size_t max_depth = 128;              // nesting, counting what `use` brings in
  std::size_t max_nodes = 100'000;          // elements rendered, counting every `use` copy
  std::size_t max_segments = 2'000'000;     // path segments in the tree
  std::size_t max_style_work = 20'000'000;  // selector tests of the style sheets
};

// Reads an SVG text. External entities, DTDs and the network are never loaded. Errors:
// "SVG data parsing failed cause {}" for text that is not a usable SVG document, "SVG has an
// invalid size", and a statement of the limit reached.
Result<Tree, std::string> read_svg(std::string_view text, const ReadLimits& limits = {});

}  // namespace kovix::codegen::svg
