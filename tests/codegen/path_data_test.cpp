/*
 * Tests the SVG path reader. parse_path_number reads one number from a PathDataScanner and
 * advances its position. read_path_data parses a whole `d` string into segments and an extent, or
 * returns the first error message. path_data_code renders the segments as PathData builder calls,
 * using a caller-given number formatter.
 */
#include "codegen/path_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/number.hpp"

namespace kovix::codegen {
namespace {

// Numbers as the element emitter writes them: a decimal point always.
std::string literal(float v) {
  // format_f32_display can give "10" with no point, so ".0" is appended to match the emitted Rust
  // float text.
  std::string text = format_f32_display(v);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// One number read: `value` and `end` are checked only when `error` is null.
struct NumberCase {
  const char* text;
  float value;        // when ok
  const char* error;  // when not
  std::size_t end;    // scanner position after the read, when ok
};

// Leading spaces, commas and tabs are skipped: "  ,\t-20 5" stops at 7, after "-20". A second '.'
// or a sign starts the next number, so "1.2.3" stops at 3 and "10-20" at 2. A lone sign or point
// reads as "expected a number", and an exponent with no digits reads as an invalid number.
TEST(ParsePathNumber, ReadsOneNumberAndAdvances) {
  NumberCase cases[] = {
      {"10", 10, nullptr, 2},
      {"  ,\t-20 5", -20, nullptr, 7},
      {"+.5", 0.5f, nullptr, 3},
      {"7.", 7, nullptr, 2},
      {"1.2.3", 1.2f, nullptr, 3},
      {"1e3x", 1000, nullptr, 3},
      {"2E-1", 0.2f, nullptr, 4},
      {"10-20", 10, nullptr, 2},
      {"", 0, "expected a number", 0},
      {" , ", 0, "expected a number", 0},
      {"-", 0, "expected a number", 0},
      {".", 0, "expected a number", 0},
      {"x", 0, "expected a number", 0},
      {"1e", 0, "invalid number `1e`", 0},
      {"2e+", 0, "invalid number `2e+`", 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    PathDataScanner scanner{c.text};
    auto number = parse_path_number(scanner);
    if (c.error != nullptr) {
      ASSERT_FALSE(number.ok());
      EXPECT_EQ(number.error(), c.error);
    } else {
      ASSERT_TRUE(number.ok()) << number.error();
      EXPECT_EQ(*number, c.value);
      EXPECT_EQ(scanner.position, c.end);
    }
  }
}

// 1e39 exceeds the float range and reads as infinity rather than as an error.
TEST(ParsePathNumber, OverflowReadsAsInfinity) {
  PathDataScanner scanner{"1e39"};
  auto number = parse_path_number(scanner);
  ASSERT_TRUE(number.ok());
  EXPECT_EQ(*number, std::numeric_limits<float>::infinity());
}

// The extent starts at 0, 0 and takes the largest x and y seen, so all-negative points leave it at
// {0, 0}.
struct PathCase {
  const char* d;
  const char* code;  // the builder text; empty when the read fails
  const char* error;
  Point extent;
};

// Pairs after `m` continue as relative lines and after `M` as absolute ones. `h`/`v` keep the
// other coordinate. Relative points all offset from the pen where the group began: from (1, 1), `c
// 1 1 2 2 3 3` gives (2, 2), (3, 3), (4, 4), then `q` starts from (4, 4). Errors name commands in
// upper case.
TEST(ReadPathData, BuildsSegmentsOrReportsTheFirstError) {
  PathCase cases[] = {
      {"M 0 0 L 10 0 L 10 10 Z",
       "PathData::new().move_to(Point::new(0.0, 0.0)).line_to(Point::new(10.0, 0.0))"
       ".line_to(Point::new(10.0, 10.0)).close()",
       nullptr,
       {10, 10}},
      {"m 10 20 30 40",
       "PathData::new().move_to(Point::new(10.0, 20.0)).line_to(Point::new(40.0, 60.0))",
       nullptr,
       {40, 60}},
      {"M 10 20 30 40",
       "PathData::new().move_to(Point::new(10.0, 20.0)).line_to(Point::new(30.0, 40.0))",
       nullptr,
       {30, 40}},
      {"M0,0h5v5h-5z",
       "PathData::new().move_to(Point::new(0.0, 0.0)).line_to(Point::new(5.0, 0.0))"
       ".line_to(Point::new(5.0, 5.0)).line_to(Point::new(0.0, 5.0)).close()",
       nullptr,
       {5, 5}},
      {"M10-20", "PathData::new().move_to(Point::new(10.0, -20.0))", nullptr, {10, 0}},
      {"M 0 0 C 1 2 3 4 5 6 7 8 9 10 11 12",
       "PathData::new().move_to(Point::new(0.0, 0.0))"
       ".cubic_to(Point::new(1.0, 2.0), Point::new(3.0, 4.0), Point::new(5.0, 6.0))"
       ".cubic_to(Point::new(7.0, 8.0), Point::new(9.0, 10.0), Point::new(11.0, 12.0))",
       nullptr,
       {11, 12}},
      // Relative groups: every point of a group is relative to where the group began.
      {"M 1 1 c 1 1 2 2 3 3 q 1 0 2 2",
       "PathData::new().move_to(Point::new(1.0, 1.0))"
       ".cubic_to(Point::new(2.0, 2.0), Point::new(3.0, 3.0), Point::new(4.0, 4.0))"
       ".quad_to(Point::new(5.0, 4.0), Point::new(6.0, 6.0))",
       nullptr,
       {6, 6}},
      // After z the pen is back at the last move-to, so the relative line starts there.
      {"M 5 5 L 10 5 z l 1 1",
       "PathData::new().move_to(Point::new(5.0, 5.0)).line_to(Point::new(10.0, 5.0)).close()"
       ".line_to(Point::new(6.0, 6.0))",
       nullptr,
       {10, 6}},
      {"M -1 -2 L -3 -4",
       "PathData::new().move_to(Point::new(-1.0, -2.0)).line_to(Point::new(-3.0, -4.0))",
       nullptr,
       {0, 0}},
      {"", "", "is empty", {}},
      {" ,\n", "", "is empty", {}},
      {"10 20", "", "must begin with a moveto (`M`) command", {}},
      {"L 1 1", "", "must begin with a moveto (`M`) command", {}},
      {"M", "", "expected a number", {}},
      {"M 0 0 L", "", "`L` needs at least one coordinate pair", {}},
      {"M 0 0 H", "", "`H` needs at least one coordinate", {}},
      {"M 0 0 v", "", "`V` needs at least one coordinate", {}},
      {"M 0 0 C 1 2", "", "expected a number", {}},
      {"M 0 0 C", "", "`C` needs six coordinates (two control points and an endpoint)", {}},
      {"M 0 0 Q x", "", "`Q` needs four coordinates (a control point and an endpoint)", {}},
      {"M 0 0 C 1 2 3 4 5", "", "expected a number", {}},
      {"M 0 0 L 1", "", "expected a number", {}},
      {"M 0 0 A 1 1 0 0 0 1 1",
       "",
       "unsupported command `A` (supported: M L H V C Q Z, absolute or relative)",
       {}},
      {"M 0 0 s 1 1 2 2", "", "unsupported command `S` (supported: M L H V C Q Z, absolute or relative)", {}},
      {"M 0 0 # 1", "", "unexpected character `#`", {}},
      {"M 0 0 Z 5", "", "unexpected character `5`", {}},
      {"M 0 0 \xc3\xa9", "", "unexpected character `\xc3\xa9`", {}},
      {"M 0 0 1e", "", "invalid number `1e`", {}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.d);
    auto read = read_path_data(c.d);
    if (c.error != nullptr) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
      // A failed read has no segments, so the builder and the extent checks are skipped.
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    // literal is the formatter the element emitter would use, so the expected builder text matches
    // its output.
    EXPECT_EQ(path_data_code(read->segments, literal), c.code);
    EXPECT_EQ(read->extent, c.extent);
  }
}

TEST(ReadPathData, NotFiniteCoordinatesKeepTheirValueAndLeaveNaNOutOfTheExtent) {
  // 1e39 gives x = inf, then the relative l adds -1e39 to inf, which gives NaN.
  auto read = read_path_data("M 1e39 0 l -1e39 1 L 2 3");
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->segments.size(), 3u);
  EXPECT_TRUE(std::isinf(read->segments[0].points[0].x));
  EXPECT_TRUE(std::isnan(read->segments[1].points[0].x));  // inf - inf
  // x stays inf because the NaN point does not replace it, and y is the largest of 0, 1 and 3.
  EXPECT_TRUE(std::isinf(read->extent.x));
  EXPECT_EQ(read->extent.y, 3);
}

}  // namespace
}  // namespace kovix::codegen
