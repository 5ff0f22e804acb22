#pragma once
// Path geometry shared by `path` elements and baked SVG files: the segment list, the reader of the
// `d` attribute of a `path` element (M L H V C Q Z, absolute and relative) and the `PathData`
// builder text written from a segment list.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kovix::codegen {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class SegmentKind { MoveTo, LineTo, QuadTo, CubicTo, Close };

// Points in the order the builder takes them: control points first, the end point last.
struct PathSegment {
  SegmentKind kind = SegmentKind::Close;
  std::array<Point, 3> points{};
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// How many of `points` a segment of this kind uses.
std::size_t segment_point_count(SegmentKind kind);

using PathSegments = std::vector<PathSegment>;

// Separators: space, tab, carriage return, line feed and comma.
bool is_path_separator(char c);

// A position in the text of a `d` value (not trimmed).
struct PathDataScanner {
  std::string_view text;
  std::size_t position = 0;

  void skip_separators();
  bool at_end() const { return position >= text.size(); }
  // After skipping separators: a digit, "+", "-" or "." comes next.
  bool at_number_start();
};

// Skips separators, then reads a sign, digits, a fraction and an exponent (whose digits may be
// missing, which fails the conversion). Errors: "expected a number" when no digit was found,
// "invalid number `{}`" when the text read does not convert. "1.2.3" reads as 1.2, then .3.
Result<float, std::string> parse_path_number(PathDataScanner& scanner);

// What the `d` value of a `path` element became: the segments in order, and the largest x and
// the largest y of every point written (at least 0; NaN coordinates leave it alone).
struct PathDataRead {
  PathSegments segments;
  Point extent;
};

// Reads a `d` value with the commands M L H V C Q Z. The error texts are the bare reasons
// ("is empty", "expected a number", ...); the element emitter adds its "rsx: path `d` — " prefix.
Result<PathDataRead, std::string> read_path_data(std::string_view d);

// "PathData::new()" followed by ".move_to(Point::new({}, {}))", ".line_to(...)",
// ".quad_to(Point::new(..), Point::new(..))", ".cubic_to(..., ..., ...)" and ".close()" calls, every
// coordinate written by `number`.
using FloatLiteral = std::string (*)(float);
std::string path_data_code(const PathSegments& segments, FloatLiteral number);
// The same builder calls (without "PathData::new()") appended to `out`.
void append_path_calls(std::string& out, const PathSegments& segments, FloatLiteral number);

}  // namespace kovix::codegen
