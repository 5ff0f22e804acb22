/*
 * Converts SVG path data and basic shapes into `PathSegments` through `PathBuilder`, which tracks
 * the current point, the start of the subpath, and whether a move-to must be inserted after a
 * close. `svg_path_segments` scans the `d` text one command at a time, resolves relative
 * coordinates and reflected control points, and feeds the builder. `arc_to` turns elliptical arcs
 * into cubics of at most 90 degrees each. The shape helpers issue fixed command sequences, and
 * every result passes through `finish`, which rejects paths with fewer than two segments or
 * non-finite points. `segment_bounds` returns the box around all stored points.
 */
#include "codegen/svg/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codegen/svg/values.hpp"

namespace kovix::codegen::svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Signed angle from u to v in radians, between -π and π, with its sign taken from the cross
// product; for example, u=(1,0), v=(0,1) gives +π/2. The clamp keeps rounding from pushing the
// cosine outside the domain of acos.
double vector_angle(double ux, double uy, double vx, double vy) {
  double sign = ux * vy - uy * vx < 0 ? -1.0 : 1.0;
  double length = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  if (length == 0) return 0;
  double cosine = std::clamp((ux * vx + uy * vy) / length, -1.0, 1.0);
  return sign * std::acos(cosine);
}

}  // namespace

// After a close, the next drawing command starts a new subpath at the closed subpath's start. With
// no segments at all, it starts at (0,0).
void PathBuilder::inject_move_to() {
  if (move_to_required_) move_to(segments_.empty() ? Point{} : last_move_to_);
}

// Consecutive move-tos collapse into the last one, so no empty subpath is stored.
void PathBuilder::move_to(Point p) {
  if (!segments_.empty() && segments_.back().kind == SegmentKind::MoveTo) {
    segments_.back().points[0] = p;
  } else {
    segments_.push_back({SegmentKind::MoveTo, {p}});
  }
  last_move_to_ = current_ = p;
  move_to_required_ = false;
}

void PathBuilder::line_to(Point p) {
  inject_move_to();
  segments_.push_back({SegmentKind::LineTo, {p}});
  current_ = p;
}

void PathBuilder::quad_to(Point c, Point p) {
  inject_move_to();
  segments_.push_back({SegmentKind::QuadTo, {c, p}});
  current_ = p;
}

void PathBuilder::cubic_to(Point c1, Point c2, Point p) {
  inject_move_to();
  segments_.push_back({SegmentKind::CubicTo, {c1, c2, p}});
  current_ = p;
}

// A repeated close adds nothing. The current point returns to the subpath start, which is the
// origin the next relative coordinate needs.
void PathBuilder::close() {
  if (!segments_.empty() && segments_.back().kind != SegmentKind::Close) {
    segments_.push_back({SegmentKind::Close, {}});
  }
  move_to_required_ = true;
  current_ = last_move_to_;
}

// Converts the endpoint form of the arc to a centre and angles, then emits cubics.
void PathBuilder::arc_to(float rx_in, float ry_in, float rotation, bool large_arc, bool sweep, Point p) {
  Point from = current_;
  // Identical endpoints draw nothing, and zero radii draw a straight line.
  if (from == p) return;
  double rx = std::fabs(rx_in);
  double ry = std::fabs(ry_in);
  if (rx == 0 || ry == 0) {
    line_to(p);
    return;
  }
  double phi = rotation * kPi / 180.0;
  double cos_phi = std::cos(phi);
  double sin_phi = std::sin(phi);
  // Half the chord, rotated into the ellipse's unrotated frame, gives (x1p, y1p).
  double dx2 = (double{from.x} - p.x) / 2;
  double dy2 = (double{from.y} - p.y) / 2;
  double x1p = cos_phi * dx2 + sin_phi * dy2;
  double y1p = -sin_phi * dx2 + cos_phi * dy2;
  // `lambda` > 1 means the radii cannot reach `p`, so they are scaled up until the ellipse just
  // fits. Example: rx=ry=1 from (0,0) to (4,0) gives x1p=-2 and lambda=4, so the radii become 2,
  // the numerator becomes 0, and the centre is the midpoint (2,0).
  double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double numerator = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  double denominator = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // Clamping at 0 absorbs slightly negative rounding after that scaling. The sign flip below
  // chooses which of the two possible centres matches the large-arc and sweep flags.
  double coefficient = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
  if (large_arc == sweep) coefficient = -coefficient;
  double cxp = coefficient * rx * y1p / ry;
  double cyp = -coefficient * ry * x1p / rx;
  double cx = cos_phi * cxp - sin_phi * cyp + (double{from.x} + p.x) / 2;
  double cy = sin_phi * cxp + cos_phi * cyp + (double{from.y} + p.y) / 2;
  // The start angle `theta` and the sweep `delta` are measured on the unit circle; `delta` is then
  // forced positive when `sweep` is set and negative otherwise.
  double theta = vector_angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = vector_angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  // One cubic per 90 degrees or less. The 1e-9 keeps an exact half turn at 2 pieces when rounding
  // lands slightly above it.
  int count = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)));
  double step = delta / count;
  // The control handle length for a circular arc of `step`; for a quarter turn it is about 0.5523.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  // Maps a point on the unit circle onto the ellipse: scale by the radii, rotate by phi, then move
  // to the centre.
  auto map = [&](double ux, double uy) {
    return Point{static_cast<float>(cx + rx * cos_phi * ux - ry * sin_phi * uy),
                 static_cast<float>(cy + rx * sin_phi * ux + ry * cos_phi * uy)};
  };
  for (int i = 0; i < count; ++i) {
    double a = theta + step * i;
    double b = a + step;
    Point c1 = map(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
    Point c2 = map(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
    // The last piece ends exactly at `p`, so rounding in the mapping does not shift the endpoint.
    cubic_to(c1, c2, i + 1 == count ? p : map(std::cos(b), std::sin(b)));
  }
}

// Trailing move-tos are dropped first, so a lone "M 1 1" leaves one segment and gives nullopt.
// `segments_` is moved out, so the builder is spent afterwards.
std::optional<PathSegments> PathBuilder::finish() {
  while (!segments_.empty() && segments_.back().kind == SegmentKind::MoveTo) segments_.pop_back();
  if (segments_.size() < 2) return std::nullopt;
  for (const PathSegment& s : segments_) {
    for (std::size_t i = 0; i < segment_point_count(s.kind); ++i) {
      if (!std::isfinite(s.points[i].x) || !std::isfinite(s.points[i].y)) return std::nullopt;
    }
  }
  return std::move(segments_);
}

// Parsing stops at the first malformed command, but whatever was built up to that point is still
// returned through `finish`.
std::optional<PathSegments> svg_path_segments(std::string_view d) {
  PathBuilder builder;
  NumberScanner scanner{d};
  char previous = 0;  // the previous command, upper case
  Point last_control;
  char command = 0;
  bool relative = false;
  bool first = true;
  scanner.skip_spaces();
  while (!scanner.at_end()) {
    char c = d[scanner.position];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) {
      ++scanner.position;
      relative = c >= 'a' && c <= 'z';
      command = relative ? static_cast<char>(c - 'a' + 'A') : c;
    } else if (command == 0 || command == 'Z') {
      break;  // numbers with no command, or after a close
    }
    // The data must begin with M or m; otherwise the result is empty.
    if (first && command != 'M') break;
    first = false;
    // Relative coordinates are offsets from the current point at the start of this repetition, so
    // "l 1 0 1 0" ends 2 units to the right.
    Point origin = relative ? builder.current() : Point{};
    auto read = [&](float& out) {
      scanner.skip_separator();
      auto n = scanner.number();
      if (!n) return false;
      out = *n;
      return true;
    };
    auto read_point = [&](Point& out) {
      if (!read(out.x) || !read(out.y)) return false;
      out = {origin.x + out.x, origin.y + out.y};
      return true;
    };
    Point current = builder.current();
    bool ok = true;
    switch (command) {
      case 'M': {
        Point p;
        if (!(ok = read_point(p))) break;
        builder.move_to(p);
        // The relative flag is left unchanged, so "m 1 1 2 2" moves to (1,1) and then draws a line
        // to (3,3).
        command = 'L';  // further pairs are line-tos
        break;
      }
      case 'L': {
        Point p;
        if ((ok = read_point(p))) builder.line_to(p);
        break;
      }
      case 'H': {
        float x = 0;
        if ((ok = read(x))) builder.line_to({relative ? current.x + x : x, current.y});
        break;
      }
      case 'V': {
        float y = 0;
        if ((ok = read(y))) builder.line_to({current.x, relative ? current.y + y : y});
        break;
      }
      case 'C': {
        Point c1, c2, p;
        if ((ok = read_point(c1) && read_point(c2) && read_point(p))) {
          builder.cubic_to(c1, c2, p);
          last_control = c2;
        }
        break;
      }
      case 'S': {
        Point c2, p;
        if ((ok = read_point(c2) && read_point(p))) {
          // The first control point mirrors the previous curve's second control point through the
          // current point: a last control at (1,1) and a current point at (2,2) give (3,3). After
          // any other command, the current point is used instead.
          Point c1 = previous == 'C' || previous == 'S'
                         ? Point{2 * current.x - last_control.x, 2 * current.y - last_control.y}
                         : current;
          builder.cubic_to(c1, c2, p);
          last_control = c2;
        }
        break;
      }
      case 'Q': {
        Point c, p;
        if ((ok = read_point(c) && read_point(p))) {
          builder.quad_to(c, p);
          last_control = c;
        }
        break;
      }
      case 'T': {
        Point p;
        if ((ok = read_point(p))) {
          Point c = previous == 'Q' || previous == 'T'
                        ? Point{2 * current.x - last_control.x, 2 * current.y - last_control.y}
                        : current;
          builder.quad_to(c, p);
          last_control = c;
        }
        break;
      }
      case 'A': {
        float rx = 0, ry = 0, rotation = 0;
        Point p;
        std::optional<bool> large, sweep;
        ok = read(rx) && read(ry) && read(rotation);
        if (ok) {
          // Each flag is read with `scanner.flag`, so a missing or malformed flag fails the whole
          // arc.
          scanner.skip_separator();
          large = scanner.flag();
          scanner.skip_separator();
          sweep = scanner.flag();
          ok = large && sweep && read_point(p);
        }
        if (ok) builder.arc_to(rx, ry, rotation, *large, *sweep, p);
        break;
      }
      case 'Z':
        builder.close();
        break;
      default:
        ok = false;
    }
    if (!ok) break;
    // The implicit line-tos after a move are recorded as 'M'. Any command other than C, S, Q or T
    // makes a following S or T take the current point as its first control point.
    previous = command == 'L' && letter && (c == 'M' || c == 'm') ? 'M' : command;
    scanner.skip_separator();
  }
  return builder.finish();
}

// Radii are used as given, and either one being ≤ 0 gives sharp corners. Rounded corners are
// quarter arcs traced clockwise with y pointing down.
std::optional<PathSegments> rect_segments(float x, float y, float w, float h, float rx, float ry) {
  PathBuilder b;
  if (rx <= 0 || ry <= 0) {
    b.move_to({x, y});
    b.line_to({x + w, y});
    b.line_to({x + w, y + h});
    b.line_to({x, y + h});
    b.close();
    return b.finish();
  }
  b.move_to({x + rx, y});
  b.line_to({x + w - rx, y});
  b.arc_to(rx, ry, 0, false, true, {x + w, y + ry});
  b.line_to({x + w, y + h - ry});
  b.arc_to(rx, ry, 0, false, true, {x + w - rx, y + h});
  b.line_to({x + rx, y + h});
  b.arc_to(rx, ry, 0, false, true, {x, y + h - ry});
  b.line_to({x, y + ry});
  b.arc_to(rx, ry, 0, false, true, {x + rx, y});
  b.close();
  return b.finish();
}

// Four quarter arcs starting at the rightmost point, each becoming a single cubic. A zero radius
// turns the arcs into straight lines.
std::optional<PathSegments> ellipse_segments(float cx, float cy, float rx, float ry) {
  PathBuilder b;
  b.move_to({cx + rx, cy});
  b.arc_to(rx, ry, 0, false, true, {cx, cy + ry});
  b.arc_to(rx, ry, 0, false, true, {cx - rx, cy});
  b.arc_to(rx, ry, 0, false, true, {cx, cy - ry});
  b.arc_to(rx, ry, 0, false, true, {cx + rx, cy});
  b.close();
  return b.finish();
}

// A single point is rejected here, before a lone move-to would be rejected by `finish`.
std::optional<PathSegments> polyline_segments(const std::vector<Point>& points, bool close) {
  if (points.size() < 2) return std::nullopt;
  PathBuilder b;
  b.move_to(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) b.line_to(points[i]);
  if (close) b.close();
  return b.finish();
}

// Includes control points, so the box can be larger than the drawn curve. Empty segments give a
// default-constructed `Bounds`.
Bounds segment_bounds(const PathSegments& segments) {
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const PathSegment& s : segments) {
    for (std::size_t i = 0; i < segment_point_count(s.kind); ++i) {
      min_x = std::min(min_x, s.points[i].x);
      min_y = std::min(min_y, s.points[i].y);
      max_x = std::max(max_x, s.points[i].x);
      max_y = std::max(max_y, s.points[i].y);
    }
  }
  if (min_x > max_x) return {};
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace kovix::codegen::svg
