#pragma once
// Baking an SVG file into Rust source: as the framework's drawing commands when they can express
// the artwork (`SvgData::from_baked_vector`), otherwise as premultiplied pixels rendered at twice
// the file's size (`SvgData::from_baked_raster`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/path_data.hpp"
#include "codegen/svg/tree.hpp"
#include "support/result.hpp"

namespace kovix::codegen {

// Why an SVG file could not be baked.
struct SvgBakeError {
  std::string message;
  // "failed to parse SVG: {}"
  std::string display() const;
};

// The framework values the baked commands rebuild; channels and offsets 0 to 1.
struct Color {
  float red = 0, green = 0, blue = 0, alpha = 1;
};

struct GradientStopValue {
  float offset = 0;
  Color color;
};

struct Gradient {
  enum class Kind { Linear, Radial } kind = Kind::Linear;
  Point start;                           // linear: start point; radial: centre
  Point end;                             // linear only
  float radius = 0;                      // radial only
  std::vector<GradientStopValue> stops;  // at most 8
};

using Paint = std::variant<Color, Gradient>;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct Stroke {
  Paint paint;  // always a solid colour here
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
};

enum class FillRule { Winding, EvenOdd };

struct PathStyle {
  std::optional<Paint> fill;
  std::optional<Stroke> stroke;
  FillRule fill_rule = FillRule::Winding;
};

struct PathCommand {
  PathSegments data;
  PathStyle style;
};
struct PushLayer {
  float opacity = 1;
  float backdrop_blur = 0;
};
struct PopLayer {};

using DrawCommand = std::variant<PathCommand, PushLayer, PopLayer>;

// Straight from the renderer: premultiplied RGBA rows, with the hash the framework keys its
// texture cache by (XXH3-64 of the pixels, seeded with (width << 32) | height).
struct ImageData {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t content_hash = 0;

  // Throws std::invalid_argument "pixels must be RGBA8: width * height * 4 bytes" when the length
  // does not match.
  ImageData(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);
};

// The raster form's pixel size for an SVG of the given size: twice the size, rounded up, the longer
// side at most 4096, each side at least 1.
struct RasterSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};
RasterSize raster_size(float width, float height);

// Appends the commands for a group's content; true when something in it cannot be expressed (the
// list is then incomplete and is to be dropped).
bool bake_group(const svg::Group& group, const svg::Transform& transform, std::vector<DrawCommand>& commands);

// The baked text for an SVG file's text.
Result<std::string, SvgBakeError> bake_svg_source(std::string_view text);

// The pieces of the baked text. Numbers are written by f32_debug_literal: the shortest text that
// reads back, with ".0" on whole numbers and exponent form from 1e16 and below 1e-4, then "f32"
// ("0.5f32", "1e-5f32"); not-finite values as f32::NAN, f32::INFINITY and f32::NEG_INFINITY.
std::string f32_debug_literal(float value);
std::string f32_pair_literal(float a, float b);  // "(1.0f32, 2.0f32)"
std::string point_literal(Point p);              // "Point::new(1.0f32, 2.0f32)"
std::string color_literal(const Color& c);       // "Color::rgba(r, g, b, a)"
std::string paint_literal(const Paint& paint);   // "Paint::Solid(..)" or "Paint::Gradient(..)"
std::string draw_command_literal(const DrawCommand& command);

// The raster form: renders the file (already read into `tree`) into premultiplied RGBA with the
// SVG renderer. Fails with "failed to allocate raster pixmap" when no buffer of that size can be had.
Result<ImageData, SvgBakeError> render_svg_raster(std::string_view text, const svg::Tree& tree);

}  // namespace kovix::codegen
