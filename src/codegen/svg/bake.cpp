/*
 * Turns SVG source into a Rust expression that builds SvgData: a vector form when every drawn node
 * maps onto the framework's draw commands, otherwise a raster form. bake_svg_source parses the
 * tree and lets bake_group walk groups and paths, carrying the transform down and collecting
 * PushLayer, PopLayer and Path commands. Fill paints and strokes are converted into command
 * values, and append_command then serialises them with the point, colour and paint writers.
 * bake_group returns true to mean the vector form is impossible, the opposite sense of bake_path;
 * the collected commands are then discarded and a rendered raster is embedded instead. Floats are
 * written in Rust Debug form with an "f32" suffix.
 */
#include "codegen/svg/bake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codegen/image_bake.hpp"
#include "codegen/style_values.hpp"
#include "support/number.hpp"

namespace kovix::codegen {

namespace {

// A gradient with more stops than this makes its path unbakeable, and with it the whole SVG goes
// to the raster form.
constexpr std::size_t kMaxGradientStops = 8;

Color color_of(const svg::Rgb& rgb, float alpha) {
  // Channels 0–255 become 0–1; the alpha arrives already combined with any opacity.
  return {static_cast<float>(rgb.red) / 255.0f, static_cast<float>(rgb.green) / 255.0f,
          static_cast<float>(rgb.blue) / 255.0f, alpha};
}

// Stops as the framework takes them; none when there are more than it holds.
std::optional<std::vector<GradientStopValue>> stops_of(const std::vector<svg::GradientStop>& stops,
                                                       float opacity) {
  if (stops.size() > kMaxGradientStops) return std::nullopt;
  std::vector<GradientStopValue> out;
  // Stop opacity is multiplied by the fill opacity: 0.5 under a fill of 0.5 gives alpha 0.25.
  for (const svg::GradientStop& s : stops) out.push_back({s.offset, color_of(s.color, s.opacity * opacity)});
  return out;
}

// The fill's paint in command form; none when it cannot be expressed.
std::optional<Paint> fill_paint(const svg::Fill& fill, const svg::Transform& m) {
  if (const auto* rgb = std::get_if<svg::Rgb>(&fill.paint)) return color_of(*rgb, fill.opacity);
  if (const auto* linear = std::get_if<svg::LinearGradient>(&fill.paint)) {
    auto stops = stops_of(linear->stops, fill.opacity);
    if (!stops) return std::nullopt;
    // The gradient's own transform is combined with the path matrix, and both endpoints are mapped
    // into the final space.
    svg::Transform g = m.pre_concat(linear->transform);
    return Gradient{Gradient::Kind::Linear, g.map({linear->x1, linear->y1}), g.map({linear->x2, linear->y2}),
                    0, std::move(*stops)};
  }
  if (const auto* radial = std::get_if<svg::RadialGradient>(&fill.paint)) {
    // Only a plain radial gradient (focus at the centre, zero focal radius) can be expressed;
    // anything else forces the raster form.
    if (radial->fx != radial->cx || radial->fy != radial->cy || radial->fr != 0) return std::nullopt;
    svg::Transform g = m.pre_concat(radial->transform);
    // a and b are the squared lengths of the two rows of the linear part, and the second test is
    // their dot product. Both must match within 0.1% of the largest (at least 0.001): a uniform
    // scale of 2 gives a = b = 4 and passes, while a scale of (2, 1) gives 4 and 1 and fails.
    float a = g.sx * g.sx + g.kx * g.kx;
    float b = g.ky * g.ky + g.sy * g.sy;
    float tolerance = 0.001f * std::max({a, b, 1.0f});
    // Only a rotation or reflection with a uniform scale keeps a circle a circle.
    if (std::fabs(a - b) > tolerance || std::fabs(g.sx * g.ky + g.kx * g.sy) > tolerance) return std::nullopt;
    auto stops = stops_of(radial->stops, fill.opacity);
    if (!stops) return std::nullopt;
    // Under such a matrix, sqrt(|determinant|) is the uniform scale, so a radius of 10 under a
    // scale of 2 becomes 20.
    float radius = radial->r * std::sqrt(std::fabs(g.sx * g.sy - g.kx * g.ky));
    return Gradient{Gradient::Kind::Radial, g.map({radial->cx, radial->cy}), {}, radius, std::move(*stops)};
  }
  return std::nullopt;  // pattern
}

std::optional<Stroke> stroke_of(const svg::Stroke& stroke, const svg::Transform& m) {
  // Dashed strokes and non-solid stroke paints have no command form, so the path fails.
  if (!stroke.dash_array.empty()) return std::nullopt;
  const auto* rgb = std::get_if<svg::Rgb>(&stroke.paint);
  if (rgb == nullptr) return std::nullopt;
  Stroke out;
  out.paint = color_of(*rgb, stroke.opacity);
  // The width is scaled by sqrt(|determinant|), the geometric mean of the scales: scales of 2 and
  // 8 multiply it by 4.
  out.width = stroke.width * std::sqrt(std::fabs(m.determinant()));
  switch (stroke.cap) {
    case svg::LineCap::Butt:
      out.cap = LineCap::Butt;
      break;
    case svg::LineCap::Round:
      out.cap = LineCap::Round;
      break;
    case svg::LineCap::Square:
      out.cap = LineCap::Square;
      break;
  }
  switch (stroke.join) {
    case svg::LineJoin::Miter:
    // MiterClip has no separate join here and is written as a plain miter.
    case svg::LineJoin::MiterClip:
      out.join = LineJoin::Miter;
      break;
    case svg::LineJoin::Round:
      out.join = LineJoin::Round;
      break;
    case svg::LineJoin::Bevel:
      out.join = LineJoin::Bevel;
      break;
  }
  return out;
}

// False when the path cannot be expressed.
bool bake_path(const svg::Path& path, const svg::Transform& t, std::vector<DrawCommand>& commands) {
  // An invisible path adds nothing but is not a failure.
  if (!path.visible) return true;
  // Points are mapped into final coordinates here, so each command carries absolute points and no
  // transform.
  svg::Transform m = t.pre_concat(path.abs_transform);
  PathCommand command;
  command.data = path.segments;
  for (PathSegment& segment : command.data) {
    // Only the points a segment kind actually uses are mapped.
    for (std::size_t i = 0; i < segment_point_count(segment.kind); ++i)
      segment.points[i] = m.map(segment.points[i]);
  }
  if (path.fill) {
    auto paint = fill_paint(*path.fill, m);
    if (!paint) return false;
    command.style.fill = std::move(*paint);
    if (path.fill->rule == svg::FillRule::EvenOdd) command.style.fill_rule = FillRule::EvenOdd;
  }
  if (path.stroke) {
    auto stroke = stroke_of(*path.stroke, m);
    if (!stroke) return false;
    command.style.stroke = std::move(*stroke);
  }
  commands.push_back(std::move(command));
  return true;
}

// Debug digits plus the "f32" suffix, or a named constant for non-finite values.
void append_f32(std::string& out, float value) { out += f32_debug_literal(value); }

void append_point(std::string& out, Point p) {
  out += "Point::new(";
  append_f32(out, p.x);
  out += ", ";
  append_f32(out, p.y);
  out += ')';
}

void append_color(std::string& out, const Color& c) {
  out += "Color::rgba(";
  append_f32(out, c.red);
  out += ", ";
  append_f32(out, c.green);
  out += ", ";
  append_f32(out, c.blue);
  out += ", ";
  append_f32(out, c.alpha);
  out += ')';
}

void append_paint(std::string& out, const Paint& paint) {
  if (const auto* color = std::get_if<Color>(&paint)) {
    out += "Paint::Solid(";
    append_color(out, *color);
    out += ')';
    return;
  }
  const Gradient& g = std::get<Gradient>(paint);
  out += g.kind == Gradient::Kind::Linear ? "Paint::Gradient(Gradient::linear("
                                          : "Paint::Gradient(Gradient::radial(";
  append_point(out, g.start);
  out += ", ";
  if (g.kind == Gradient::Kind::Linear) {
    append_point(out, g.end);
  } else {
    append_f32(out, g.radius);
  }
  // Stops become a slice of (offset, colour) tuples, each followed by a comma.
  out += ", &[";
  for (const GradientStopValue& stop : g.stops) {
    out += '(';
    append_f32(out, stop.offset);
    out += ", ";
    append_color(out, stop.color);
    out += "),";
  }
  out += "]))";
}

void append_command(std::string& out, const DrawCommand& command) {
  if (const auto* layer = std::get_if<PushLayer>(&command)) {
    out += "DrawCommand::PushLayer { opacity: ";
    append_f32(out, layer->opacity);
    out += ", backdrop_blur: ";
    append_f32(out, layer->backdrop_blur);
    out += " }";
    return;
  }
  if (std::holds_alternative<PopLayer>(command)) {
    out += "DrawCommand::PopLayer";
    return;
  }
  const PathCommand& path = std::get<PathCommand>(command);
  out += "DrawCommand::Path { data: std::sync::Arc::new(PathData::new()";
  append_path_calls(out, path.data, f32_debug_literal);
  out += "), style: std::sync::Arc::new(PathStyle { fill: ";
  if (path.style.fill) {
    out += "Some(";
    append_paint(out, *path.style.fill);
    out += ')';
  } else {
    out += "None";
  }
  out += ", stroke: ";
  if (path.style.stroke) {
    const Stroke& s = *path.style.stroke;
    // Indexed by the enum value, so these orders must match the declaration order of LineCap and
    // LineJoin.
    static constexpr const char* kCaps[] = {"LineCap::Butt", "LineCap::Round", "LineCap::Square"};
    static constexpr const char* kJoins[] = {"LineJoin::Miter", "LineJoin::Round", "LineJoin::Bevel"};
    out += "Some(Stroke { paint: ";
    append_paint(out, s.paint);
    out += ", width: ";
    append_f32(out, s.width);
    out += ", cap: ";
    out += kCaps[static_cast<int>(s.cap)];
    out += ", join: ";
    out += kJoins[static_cast<int>(s.join)];
    out += " })";
  } else {
    out += "None";
  }
  // Baked paths never carry a shadow, and any rule other than even-odd is written as Winding.
  out += ", shadow: None, fill_rule: ";
  out += path.style.fill_rule == FillRule::EvenOdd ? "FillRule::EvenOdd" : "FillRule::Winding";
  out += " }) }";
}

// Saturating, as a float-to-integer cast in Rust is: negative and NaN give 0.
std::uint32_t saturating_u32(float v) {
  // Written as !(v > 0) so that NaN takes this branch too.
  if (!(v > 0)) return 0;
  // 2^32 and above clamp to the largest u32.
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string SvgBakeError::display() const { return "failed to parse SVG: " + message; }

std::string f32_debug_literal(float value) {
  // A non-finite value is a named constant, which cannot take the "f32" suffix.
  if (!std::isfinite(value)) return f32_shortest_literal(value);
  return f32_shortest_literal(value) + "f32";
}

std::string f32_pair_literal(float a, float b) {
  return "(" + f32_debug_literal(a) + ", " + f32_debug_literal(b) + ")";
}

std::string point_literal(Point p) {
  std::string out;
  append_point(out, p);
  return out;
}

std::string color_literal(const Color& c) {
  std::string out;
  append_color(out, c);
  return out;
}

std::string paint_literal(const Paint& paint) {
  std::string out;
  append_paint(out, paint);
  return out;
}

std::string draw_command_literal(const DrawCommand& command) {
  std::string out;
  append_command(out, command);
  return out;
}

bool bake_group(const svg::Group& group, const svg::Transform& transform,
                std::vector<DrawCommand>& commands) {
  // A clip, mask, filter or non-normal blend has no command form, so the group reports that the
  // vector form is impossible.
  if (group.has_clip_path || group.has_mask || group.filter_count > 0 || group.non_normal_blend) return true;
  // Opacity below 1 wraps the children in a layer with no backdrop blur, balanced by the PopLayer
  // after the loop.
  bool layer = group.opacity < 1.0f;
  if (layer) commands.push_back(PushLayer{group.opacity, 0.0f});
  // The same transform goes down to every child; each path adds its own abs_transform in
  // bake_path.
  for (const svg::Node& child : group.children) {
    if (const auto* g = std::get_if<svg::Group>(&child.value)) {
      // Any failing child stops the whole walk at once; the caller clears the partial commands,
      // including an unbalanced PushLayer.
      if (bake_group(*g, transform, commands)) return true;
    } else if (const auto* path = std::get_if<svg::Path>(&child.value)) {
      if (!bake_path(*path, transform, commands)) return true;
    } else {
      // Any node that is neither a group nor a path ends the vector attempt.
      return true;  // image, text, or something only the renderer draws
    }
  }
  if (layer) commands.push_back(PopLayer{});
  return false;
}

RasterSize raster_size(float width, float height) {
  // The size is doubled and rounded up: 10.2 by 5 gives 21 by 10.
  float w2 = std::ceil(width + width);
  float h2 = std::ceil(height + height);
  float longest = std::max(w2, h2);
  // The longest side is capped at 4096 while the ratio is kept: 5000 by 1000 doubles to 10000 by
  // 2000 and shrinks to about 4096 by 819.
  if (longest > 4096.0f) {
    float scale = 4096.0f / longest;
    w2 = std::floor(w2 * scale);
    h2 = std::floor(h2 * scale);
  }
  // Each side is at least 1, even for a zero, negative or NaN size.
  return {std::max<std::uint32_t>(saturating_u32(w2), 1), std::max<std::uint32_t>(saturating_u32(h2), 1)};
}

Result<std::string, SvgBakeError> bake_svg_source(std::string_view text) {
  auto tree = svg::read_svg(text);
  if (!tree) return Err(SvgBakeError{std::move(tree).error()});
  std::vector<DrawCommand> commands;
  // False means every node was baked, so the vector form is written with the document's width and
  // height.
  if (!bake_group(tree->root, svg::Transform{}, commands)) {
    std::string out = "SvgData::from_baked_vector(" + f32_pair_literal(tree->width, tree->height) + ", vec![";
    for (const DrawCommand& command : commands) {
      append_command(out, command);
      // Each command is followed by a comma; vec! accepts the final trailing one.
      out += ',';
    }
    out += "])";
    return out;
  }
  commands.clear();
  auto image = render_svg_raster(text, *tree);
  if (!image) return Err(std::move(image).error());
  std::string pw = std::to_string(image->width);
  std::string ph = std::to_string(image->height);
  std::string out;
  // About four characters per pixel byte, plus room for the surrounding call.
  out.reserve(image->pixels.size() * 4 + 200);
  out += "SvgData::from_baked_raster(";
  out += f32_pair_literal(tree->width, tree->height);
  out += ", ImageData::from_premultiplied(";
  append_byte_string_literal(out, image->pixels);
  out += ".to_vec(), " + pw + ", " + ph + "), ";
  // The second pair is the raster's own pixel size, next to the document size given first.
  out += f32_pair_literal(static_cast<float>(image->width), static_cast<float>(image->height));
  out += ')';
  return out;
}

}  // namespace kovix::codegen
