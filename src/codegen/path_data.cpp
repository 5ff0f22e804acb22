/*
 * Reads the SVG path text of a `d` value into a list of segments with absolute points and a
 * running extent, and writes segment lists back out as `PathData` builder calls. `PathDataReader`
 * drives a `PathDataScanner`. `read` checks for a leading moveto, then loops over command letters,
 * and `run` hands each one to a reader that consumes numbers until the next letter. Every segment
 * goes through `push`, which stores it and grows the extent. `current_` and `subpath_start_` carry
 * the pen between commands, so relative coordinates and `Z` resolve. The first error stops the
 * read and is returned as bare text.
 */
#include "codegen/path_data.hpp"

#include <cmath>

#include "support/number.hpp"

namespace kovix::codegen {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The whole UTF-8 character that starts at `position`, for messages.
std::string_view character_at(std::string_view text, std::size_t position) {
  auto lead = static_cast<unsigned char>(text[position]);
  // The length comes from the UTF-8 lead byte, so 0xE2 gives 3 bytes. A stray continuation byte
  // counts as 1, and `substr` clamps a character cut off at the end.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  return text.substr(position, length);
}

class PathDataReader {
 public:
  explicit PathDataReader(std::string_view d) : scanner_{d} {}

  Result<PathDataRead, std::string> read() {
    scanner_.skip_separators();
    if (scanner_.at_end()) return Err(std::string("is empty"));
    char first = scanner_.text[scanner_.position];
    // A lowercase `m` is accepted too; as the first command it is relative to the pen's start at
    // (0, 0).
    if (first != 'M' && first != 'm') return Err(std::string("must begin with a moveto (`M`) command"));
    for (;;) {
      scanner_.skip_separators();
      if (scanner_.at_end()) return std::move(result_);
      char c = scanner_.text[scanner_.position];
      if (!is_ascii_letter(c)) {
        return Err("unexpected character `" + std::string(character_at(scanner_.text, scanner_.position)) +
                   "`");
      }
      ++scanner_.position;
      // A lowercase letter means relative; it is uppercased for dispatch, so `l` runs as `L` with
      // `relative` set.
      bool relative = c >= 'a' && c <= 'z';
      char command = relative ? static_cast<char>(c - 'a' + 'A') : c;
      if (auto error = run(command, relative); !error.empty()) return Err(std::move(error));
    }
  }

 private:
  // An empty text when the command ran; otherwise the error.
  std::string run(char command, bool relative) {
    switch (command) {
      case 'M':
        return move_to(relative);
      case 'L':
        return groups(relative, 1, "`L` needs at least one coordinate pair", SegmentKind::LineTo);
      case 'C':
        return groups(relative, 3, "`C` needs six coordinates (two control points and an endpoint)",
                      SegmentKind::CubicTo);
      case 'Q':
        return groups(relative, 2, "`Q` needs four coordinates (a control point and an endpoint)",
                      SegmentKind::QuadTo);
      case 'H':
        return axis_lines(relative, true);
      case 'V':
        return axis_lines(relative, false);
      case 'Z':
        // `Z` has no points. It moves the pen back to the subpath start, so a relative command
        // after it counts from there.
        push(SegmentKind::Close, {});
        current_ = subpath_start_;
        return {};
      default:
        // Arcs and the smooth curve commands land here. Input was uppercased before dispatch, so
        // the message always shows the uppercase letter.
        return std::string("unsupported command `") + command +
               "` (supported: M L H V C Q Z, absolute or relative)";
    }
  }

  std::string read_number(float& out) {
    auto number = parse_path_number(scanner_);
    if (!number) return std::move(number).error();
    out = *number;
    return {};
  }

  // A relative pair is added to `origin`: from (10, 5), the text "3 4" gives (13, 9).
  std::string read_point(bool relative, Point origin, Point& out) {
    if (auto e = read_number(out.x); !e.empty()) return e;
    if (auto e = read_number(out.y); !e.empty()) return e;
    if (relative) out = {origin.x + out.x, origin.y + out.y};
    return {};
  }

  // Extra pairs after a moveto are implicit line-tos, each relative to the point before. For
  // example, "m 1 1 2 2" gives MoveTo(1, 1), then LineTo(3, 3).
  std::string move_to(bool relative) {
    Point p;
    if (auto e = read_point(relative, current_, p); !e.empty()) return e;
    push(SegmentKind::MoveTo, {p});
    current_ = subpath_start_ = p;
    while (scanner_.at_number_start()) {
      if (auto e = read_point(relative, current_, p); !e.empty()) return e;
      push(SegmentKind::LineTo, {p});
      current_ = p;
    }
    return {};
  }

  // Repeated groups of `points` coordinate pairs, each relative to the point before the group.
  std::string groups(bool relative, std::size_t points, const char* minimum_error, SegmentKind kind) {
    std::size_t count = 0;
    while (scanner_.at_number_start()) {
      std::array<Point, 3> group{};
      for (std::size_t i = 0; i < points; ++i) {
        if (auto e = read_point(relative, current_, group[i]); !e.empty()) return e;
      }
      push(kind, group);
      current_ = group[points - 1];
      ++count;
    }
    // No group at all is an error. A group cut short fails earlier, with the number reader's
    // "expected a number".
    return count == 0 ? std::string(minimum_error) : std::string();
  }

  // `H` replaces only x and `V` only y; the other coordinate stays where the pen is. From (5, 5),
  // "h 3" gives (8, 5) and "V 2" gives (5, 2).
  std::string axis_lines(bool relative, bool horizontal) {
    std::size_t count = 0;
    while (scanner_.at_number_start()) {
      float value = 0;
      if (auto e = read_number(value); !e.empty()) return e;
      Point p = current_;
      (horizontal ? p.x : p.y) = relative ? (horizontal ? current_.x : current_.y) + value : value;
      push(SegmentKind::LineTo, {p});
      current_ = p;
      ++count;
    }
    if (count > 0) return {};
    return horizontal ? "`H` needs at least one coordinate" : "`V` needs at least one coordinate";
  }

  // The extent starts at (0, 0) and only grows, counting only the points the kind uses. Negative
  // coordinates never lower it.
  void push(SegmentKind kind, std::array<Point, 3> points) {
    for (std::size_t i = 0; i < segment_point_count(kind); ++i) {
      // fmax ignores a NaN operand, so a NaN coordinate leaves the extent as it was.
      result_.extent.x = std::fmax(result_.extent.x, points[i].x);
      result_.extent.y = std::fmax(result_.extent.y, points[i].y);
    }
    result_.segments.push_back({kind, points});
  }

  PathDataScanner scanner_;
  PathDataRead result_;
  Point current_;
  Point subpath_start_;
};

}  // namespace

// Both `push` and `append_path_calls` rely on this to know how many of the three point slots
// matter.
std::size_t segment_point_count(SegmentKind kind) {
  switch (kind) {
    case SegmentKind::MoveTo:
    case SegmentKind::LineTo:
      return 1;
    case SegmentKind::QuadTo:
      return 2;
    case SegmentKind::CubicTo:
      return 3;
    case SegmentKind::Close:
      return 0;
  }
  return 0;
}

bool is_path_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

void PathDataScanner::skip_separators() {
  while (position < text.size() && is_path_separator(text[position])) ++position;
}

// Skips separators even when it answers false, so `position` may move.
bool PathDataScanner::at_number_start() {
  skip_separators();
  if (at_end()) return false;
  char c = text[position];
  return is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Only integer and fraction digits are counted, so "-" or "." alone fails while "-.5" reads. The
// exponent is taken loosely and left to `parse_f32` to judge.
Result<float, std::string> parse_path_number(PathDataScanner& scanner) {
  scanner.skip_separators();
  if (scanner.at_end()) return Err(std::string("expected a number"));
  std::string_view text = scanner.text;
  std::size_t start = scanner.position;
  // `i` is the scanner's own position, so the scan consumes the text. On failure the position
  // stays where the scan stopped.
  std::size_t& i = scanner.position;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return Err(std::string("expected a number"));
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  std::string_view number = text.substr(start, i - start);
  auto value = parse_f32(number);
  if (!value) return Err("invalid number `" + std::string(number) + "`");
  return *value;
}

Result<PathDataRead, std::string> read_path_data(std::string_view d) { return PathDataReader(d).read(); }

void append_path_calls(std::string& out, const PathSegments& segments, FloatLiteral number) {
  auto point = [&](Point p) {
    out += "Point::new(";
    out += number(p.x);
    out += ", ";
    out += number(p.y);
    out += ')';
  };
  // Indexed by the enum value: MoveTo 0, LineTo 1, QuadTo 2, CubicTo 3. `Close` has no entry and
  // is handled before indexing.
  static constexpr const char* kCalls[] = {".move_to(", ".line_to(", ".quad_to(", ".cubic_to("};
  for (const PathSegment& segment : segments) {
    if (segment.kind == SegmentKind::Close) {
      out += ".close()";
      continue;
    }
    out += kCalls[static_cast<int>(segment.kind)];
    for (std::size_t i = 0; i < segment_point_count(segment.kind); ++i) {
      if (i > 0) out += ", ";
      point(segment.points[i]);
    }
    out += ')';
  }
}

std::string path_data_code(const PathSegments& segments, FloatLiteral number) {
  std::string out = "PathData::new()";
  append_path_calls(out, segments, number);
  return out;
}

}  // namespace kovix::codegen
