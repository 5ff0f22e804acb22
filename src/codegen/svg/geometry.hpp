#pragma once
// SVG geometry as segment lists: the full path-data grammar (arcs and smooth curves become cubic and
// quadratic segments, H and V lines) and the basic shapes.

#include <optional>
#include <string_view>
#include <vector>

#include "codegen/path_data.hpp"

namespace kovix::codegen::svg {

// Collects segments the way a path builder of a 2-D rasteriser does: a move-to right after a
// move-to replaces it, drawing after a close starts again at the last move-to, and a path that is
// only a move-to is no path.
class PathBuilder {
 public:
  void move_to(Point p);
  void line_to(Point p);
  void quad_to(Point c, Point p);
  void cubic_to(Point c1, Point c2, Point p);
  void close();
  // Endpoint-parameterised elliptical arc from the current point.
  void arc_to(float rx, float ry, float x_axis_rotation, bool large_arc, bool sweep, Point p);

  Point current() const { return current_; }
  // The segments, or none when fewer than two remain or a coordinate is not finite.
  std::optional<PathSegments> finish();

 private:
  void inject_move_to();
  PathSegments segments_;
  Point current_;
  Point last_move_to_;
  bool move_to_required_ = true;
};

// Path data as SVG reads it: at the first error the segments read so far are kept.
std::optional<PathSegments> svg_path_segments(std::string_view d);

std::optional<PathSegments> rect_segments(float x, float y, float width, float height, float rx, float ry);
std::optional<PathSegments> ellipse_segments(float cx, float cy, float rx, float ry);
std::optional<PathSegments> polyline_segments(const std::vector<Point>& points, bool close);

// Smallest box around every point of the segments (control points included).
struct Bounds {
  float x = 0, y = 0, width = 0, height = 0;
};
Bounds segment_bounds(const PathSegments& segments);

}  // namespace kovix::codegen::svg
