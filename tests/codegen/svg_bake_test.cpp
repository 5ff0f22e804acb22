/*
 * Tests the SVG baker. It turns SVG source into a Rust expression: a vector form with a list of
 * draw commands when every feature maps onto them, otherwise a raster form holding premultiplied
 * pixels. It also covers the literal writers the baked text is built from, raster sizing, the
 * ImageData record, error messages, and golden files on disk. Documents are built with
 * svg_document from a body and, where a test needs them, root attributes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "codegen/svg/bake.hpp"
#include "support/temp_tree.hpp"
#include "svg_fixtures.hpp"

namespace kovix::codegen {
namespace {

using ::kovix::testing::svg_document;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A failure becomes an `error: ` string, so an equality check shows the message instead of the
// test stopping on an error value.
std::string bake(const std::string& text) {
  auto baked = bake_svg_source(text);
  return baked.ok() ? *baked : "error: " + baked.error().display();
}

// `rfind(prefix, 0) == 0` only matches at position 0, which makes it a starts-with test that tells
// the two output forms apart.
bool is_vector(const std::string& baked) { return baked.rfind("SvgData::from_baked_vector(", 0) == 0; }
bool is_raster(const std::string& baked) { return baked.rfind("SvgData::from_baked_raster(", 0) == 0; }

// The output is the Rust Debug form plus an `f32` suffix. The cases put the switch to an exponent
// between 1e15 and 1.5e16 at the top, and between 0.1 and 1e-5 at the bottom. Non-finite values
// are written as constants with no suffix.
TEST(F32DebugLiteral, WritesRustDebugFormWithSuffix) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1, "1.0f32"},
      {0.25f, "0.25f32"},
      {0.5f, "0.5f32"},
      {0, "0.0f32"},
      {-0.5f, "-0.5f32"},
      {1e-5f, "1e-5f32"},
      {1.5e16f, "1.5e16f32"},
      {1e15f, "1000000000000000.0f32"},
      {0.1f, "0.1f32"},
      {std::numeric_limits<float>::quiet_NaN(), "f32::NAN"},
      {std::numeric_limits<float>::infinity(), "f32::INFINITY"},
      {-std::numeric_limits<float>::infinity(), "f32::NEG_INFINITY"},
  };
  for (const Case& c : cases) EXPECT_EQ(f32_debug_literal(c.value), c.text) << c.text;
  EXPECT_EQ(f32_pair_literal(24, 0.5f), "(24.0f32, 0.5f32)");
  EXPECT_EQ(point_literal({1, -2}), "Point::new(1.0f32, -2.0f32)");
  EXPECT_EQ(color_literal({1, 0, 0.5f, 1}), "Color::rgba(1.0f32, 0.0f32, 0.5f32, 1.0f32)");
  EXPECT_EQ(paint_literal(Color{0, 0, 0, 0.25f}),
            "Paint::Solid(Color::rgba(0.0f32, 0.0f32, 0.0f32, 0.25f32))");
  Gradient radial{Gradient::Kind::Radial, {1, 2}, {}, 3, {{0, {1, 1, 1, 1}}, {1, {0, 0, 0, 1}}}};
  // Stop entries are separated by `,` with no space and end in a trailing comma, matching the
  // command lists in the baked output.
  EXPECT_EQ(
      paint_literal(radial),
      "Paint::Gradient(Gradient::radial(Point::new(1.0f32, 2.0f32), 3.0f32, &[(0.0f32, Color::rgba(1.0f32, "
      "1.0f32, 1.0f32, 1.0f32)),(1.0f32, Color::rgba(0.0f32, 0.0f32, 0.0f32, 1.0f32)),]))");
}

// The expected bake of a 24 by 24 red square: one path command that moves, draws three lines and
// closes, with a solid red fill, no stroke or shadow, and the winding fill rule.
const char* const kRedSquare =
    "SvgData::from_baked_vector((24.0f32, 24.0f32), vec![DrawCommand::Path { data: std::sync::Arc::new("
    "PathData::new().move_to(Point::new(0.0f32, 0.0f32)).line_to(Point::new(24.0f32, 0.0f32))"
    ".line_to(Point::new(24.0f32, 24.0f32)).line_to(Point::new(0.0f32, 24.0f32)).close()), "
    "style: std::sync::Arc::new(PathStyle { fill: Some(Paint::Solid(Color::rgba(1.0f32, 0.0f32, 0.0f32, "
    "1.0f32))), "
    "stroke: None, shadow: None, fill_rule: FillRule::Winding }) },])";

TEST(BakeSvgSource, RedSquareBakesAsOnePathCommand) {
  // `M0 0H24V24H0Z` draws the square with horizontal and vertical lines, which come out as plain
  // `line_to` points.
  EXPECT_EQ(bake(svg_document(R"~(<path d="M0 0H24V24H0Z" fill="#ff0000"/>)~")), kRedSquare);
  // The same square as a rect, as a style property, through a class rule, and inherited from a
  // group, in a file whose view box maps onto its size.
  for (const char* body :
       {R"~(<rect width="24" height="24" fill="red"/>)~",
        R"~(<rect width="24" height="24" style="fill: rgb(255, 0, 0)"/>)~",
        R"~(<style>.a { fill: #f00 }</style><rect class="a" width="24" height="24"/>)~",
        R"~(<g fill="red"><rect width="24" height="24"/></g>)~",
        R"~(<g color="#ff0000"><rect width="24" height="24" fill="currentColor"/></g>)~"}) {
    EXPECT_EQ(bake(svg_document(body)), kRedSquare) << body;
  }
  // A 12-unit view box on a 24-unit document scales every coordinate by 2, which gives the same
  // square.
  EXPECT_EQ(bake(svg_document(R"~(<rect width="12" height="12" fill="red"/>)~",
                              R"~(width="24" height="24" viewBox="0 0 12 12")~")),
            kRedSquare);
}

TEST(BakeSvgSource, GroupOpacityBecomesALayer) {
  std::string half =
      bake(svg_document(R"~(<g opacity="0.5"><rect width="24" height="24" fill="red"/></g>)~"));
  // Opacity below 1 wraps the group's commands in a PushLayer and PopLayer pair with zero backdrop
  // blur.
  EXPECT_THAT(half, StartsWith("SvgData::from_baked_vector((24.0f32, 24.0f32), vec![DrawCommand::PushLayer { "
                               "opacity: 0.5f32, backdrop_blur: 0.0f32 },DrawCommand::Path {"));
  EXPECT_THAT(half, EndsWith("},DrawCommand::PopLayer,])"));
  // Full opacity adds no layer.
  EXPECT_EQ(bake(svg_document(R"~(<g opacity="1"><rect width="24" height="24" fill="red"/></g>)~")),
            kRedSquare);
  // Opacity on the shape itself gets its own layer too.
  EXPECT_THAT(bake(svg_document(R"~(<rect opacity="50%" width="24" height="24" fill="red"/>)~")),
              HasSubstr("PushLayer { opacity: 0.5f32"));
}

TEST(BakeSvgSource, StrokeWidthFollowsTheTransform) {
  // The `scale(2)` is applied to the points, taking (1,1) to (2,2) and (5,1) to (10,2). It also
  // scales the stroke width from 1.5 to 3.0, and stroke-opacity becomes the alpha of the stroke
  // colour.
  std::string baked = bake(svg_document(
      R"~(<g transform="scale(2)"><path d="M1 1L5 1" fill="none" stroke="#0000ff" stroke-opacity="0.5" )~"
      R"~(stroke-width="1.5" stroke-linecap="round" stroke-linejoin="bevel"/></g>)~"));
  EXPECT_THAT(baked,
              HasSubstr("PathData::new().move_to(Point::new(2.0f32, 2.0f32)).line_to(Point::new(10.0f32, "
                        "2.0f32))"));
  EXPECT_THAT(baked,
              HasSubstr("fill: None, stroke: Some(Stroke { paint: Paint::Solid(Color::rgba(0.0f32, 0.0f32, "
                        "1.0f32, 0.5f32)), width: 3.0f32, cap: LineCap::Round, join: LineJoin::Bevel })"));
}

TEST(BakeSvgSource, LinearGradientInBoundingBoxUnitsEndsOnTheShape) {
  // Gradient `h` takes its stops through `href` and makes the direction vertical with x2=0 and
  // y2=1. In bounding-box units that maps onto the rect from (2,4) to (2,4+20). fill-opacity 0.5
  // multiplies each stop's alpha: 1 becomes 0.5, and 0.5 becomes 0.25.
  std::string baked =
      bake(svg_document(R"~(<defs><linearGradient id="g"><stop offset="0" stop-color="#ff0000"/>)~"
                        R"~(<stop offset="100%" stop-color="#0000ff" stop-opacity="0.5"/></linearGradient>)~"
                        R"~(<linearGradient id="h" href="#g" x2="0" y2="1"/></defs>)~"
                        R"~(<rect x="2" y="4" width="10" height="20" fill="url(#h)" fill-opacity="0.5"/>)~"));
  EXPECT_THAT(baked, HasSubstr("fill: Some(Paint::Gradient(Gradient::linear(Point::new(2.0f32, 4.0f32), "
                               "Point::new(2.0f32, 24.0f32), &[(0.0f32, Color::rgba(1.0f32, 0.0f32, 0.0f32, "
                               "0.5f32)),(1.0f32, Color::rgba(0.0f32, 0.0f32, 1.0f32, 0.25f32)),]))"));
}

// Wraps a rect filled with a user-space radial gradient, centred at (5,5) with radius 4, in a
// group with the given transform.
std::string radial_under(const char* transform) {
  return bake(
      svg_document(std::string(R"~(<defs><radialGradient id="r" gradientUnits="userSpaceOnUse" cx="5" )~"
                               R"~(cy="5" r="4"><stop offset="0" stop-color="white"/><stop offset="1" )~"
                               R"~(stop-color="black"/></radialGradient></defs><g transform=")~") +
                   transform + R"~("><rect width="10" height="10" fill="url(#r)"/></g>)~"));
}

TEST(BakeSvgSource, RadialGradientKeepsVectorFormOnlyUnderUniformScale) {
  // A uniform scale keeps the radial form, with the centre at (10,10) and the radius at 8.
  EXPECT_THAT(radial_under("scale(2)"),
              HasSubstr("Paint::Gradient(Gradient::radial(Point::new(10.0f32, 10.0f32), 8.0f32, &["));
  EXPECT_TRUE(is_vector(radial_under("rotate(90)")));
  // Non-uniform scale and skew switch the whole file to raster.
  EXPECT_TRUE(is_raster(radial_under("scale(2 1)")));
  EXPECT_TRUE(is_raster(radial_under("skewX(30)")));
}

TEST(BakeSvgSource, WhatTheCommandsCannotExpressSwitchesTheWholeFileToRaster) {
  std::string nine_stops;
  // The offsets run from 0 to 1 in steps of 1/8.
  for (int i = 0; i < 9; ++i)
    nine_stops += "<stop offset=\"" + std::to_string(i / 8.0) + "\" stop-color=\"red\"/>";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"nine stops", "<linearGradient id=\"g\">" + nine_stops +
                         "</linearGradient><rect width=\"4\" height=\"4\" "
                         "fill=\"url(#g)\"/>"},
      {"off-centre focus", R"~(<radialGradient id="g" fx="0.2"><stop stop-color="red"/><stop offset="1"/>)~"
                           R"~(</radialGradient><rect width="4" height="4" fill="url(#g)"/>)~"},
      {"dashed stroke", R"~(<path d="M0 0L4 4" stroke="red" stroke-dasharray="1 1"/>)~"},
      {"gradient stroke",
       R"~(<linearGradient id="g"><stop stop-color="red"/><stop offset="1"/></linearGradient>)~"
       R"~(<path d="M0 0L4 4" stroke="url(#g)"/>)~"},
      {"pattern", R"~(<pattern id="p" width="2" height="2"><rect width="1" height="1"/></pattern>)~"
                  R"~(<rect width="4" height="4" fill="url(#p)"/>)~"},
      {"filter", R"~(<filter id="f"><feGaussianBlur stdDeviation="1"/></filter>)~"
                 R"~(<rect width="4" height="4" filter="url(#f)"/>)~"},
      {"mask", R"~(<mask id="m"><rect width="2" height="2" fill="white"/></mask>)~"
               R"~(<g mask="url(#m)"><rect width="4" height="4"/></g>)~"},
      {"clip path", R"~(<clipPath id="c"><rect width="2" height="2"/></clipPath>)~"
                    R"~(<rect width="4" height="4" clip-path="url(#c)"/>)~"},
      {"blend mode", R"~(<g style="mix-blend-mode: multiply"><rect width="4" height="4"/></g>)~"},
      {"embedded image", R"~(<image width="4" height="4" href="data:image/png;base64,AAAA"/>)~"},
      {"text", R"~(<text x="1" y="10">Hi</text>)~"},
      {"marker", R"~(<marker id="m"><path d="M0 0L1 1"/></marker><path d="M0 0L4 4" stroke="red" )~"
                 R"~(marker-end="url(#m)"/>)~"},
      {"symbol viewport", R"~(<symbol id="s" viewBox="0 0 4 4"><rect width="4" height="4"/></symbol>)~"
                          R"~(<use href="#s" width="8" height="8"/>)~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string baked = bake(svg_document(c.body));
    EXPECT_TRUE(is_raster(baked)) << baked.substr(0, 200);
    // Raster output holds no draw commands at all, not even for the shapes that could be drawn as
    // vectors.
    EXPECT_THAT(baked, Not(HasSubstr("DrawCommand")));
  }
}

TEST(BakeSvgSource, RasterFormHoldsPremultipliedPixelsAtTwiceTheSize) {
  // A half-transparent red square, clipped so that the file needs the raster form.
  std::string baked = bake(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"><clipPath id="c"><rect width="1" )~"
      R"~(height="1"/></clipPath><rect width="1" height="1" fill="#ff0000" fill-opacity="0.5" clip-path="url(#c)"/>)~"
      R"~(</svg>)~");
  std::string pixel = R"~(\x80\x00\x00\x80)~";
  EXPECT_EQ(baked, "SvgData::from_baked_raster((1.0f32, 1.0f32), ImageData::from_premultiplied(b\"" + pixel +
                       pixel + pixel + pixel + "\".to_vec(), 2, 2), (2.0f32, 2.0f32))");
}

// Each side is doubled, and the pixel sizes are truncated to integers. If the longer doubled side
// passes 4096, both sides scale so that it is 4096. For example, 3000x1000 doubles to 6000x2000,
// and 2000*4096/6000 is 1365.3, giving 1365; 10x3000 gives 13.65, so 13. Sides below one pixel
// become 1.
TEST(RasterSize, DoublesAndCapsTheLongerSideAt4096) {
  struct Case {
    float width, height;
    std::uint32_t pw, ph;
  } cases[] = {
      {24, 24, 48, 48},         {3000, 1000, 4096, 1365}, {10, 3000, 13, 4096}, {0.2f, 0.3f, 1, 1},
      {2048, 2048, 4096, 4096}, {1e30f, 1, 4096, 1},      {3e38f, 3e38f, 1, 1},  // the doubled size
                                                                                 // overflows: nothing
                                                                                 // sensible is left but the
                                                                                 // minimum
  };
  for (const Case& c : cases) {
    RasterSize size = raster_size(c.width, c.height);
    EXPECT_EQ(size.width, c.pw) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.ph) << c.width << " x " << c.height;
  }
}

TEST(BakeSvgSource, LargeRasterIsCappedEndToEnd) {
  // Text is one of the features that forces raster, so a 3000x1000 document exercises the cap
  // through the whole bake.
  std::string baked = bake(svg_document(R"~(<text>wide</text>)~", R"~(width="3000" height="1000")~"));
  ASSERT_TRUE(is_raster(baked)) << baked.substr(0, 200);
  EXPECT_THAT(
      baked, StartsWith("SvgData::from_baked_raster((3000.0f32, 1000.0f32), ImageData::from_premultiplied("));
  EXPECT_THAT(baked, EndsWith("\".to_vec(), 4096, 1365), (4096.0f32, 1365.0f32))"));
  // Each byte is written as a four-character `\xNN` escape, so 4 bytes per pixel give 16
  // characters. The total length is the prefix, plus 4096*1365*16, plus the suffix.
  EXPECT_EQ(
      baked.size(),
      std::string("SvgData::from_baked_raster((3000.0f32, 1000.0f32), ImageData::from_premultiplied(b\"")
              .size() +
          std::size_t{4096} * 1365 * 16 +
          std::string("\".to_vec(), 4096, 1365), (4096.0f32, 1365.0f32))").size());
}

TEST(ImageDataRecord, ChecksItsLengthAndHashesWithTheSizeAsSeed) {
  // The byte length must be width * height * 4: 15 bytes for 2x2 (which needs 16) throws.
  EXPECT_THROW(ImageData(std::vector<std::uint8_t>(15), 2, 2), std::invalid_argument);
  try {
    ImageData(std::vector<std::uint8_t>(3), 1, 1);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "pixels must be RGBA8: width * height * 4 bytes");
  }
  ImageData wide(std::vector<std::uint8_t>(16, 7), 4, 1);
  ImageData tall(std::vector<std::uint8_t>(16, 7), 1, 4);
  ImageData same(std::vector<std::uint8_t>(16, 7), 4, 1);
  // The hash uses the dimensions, so the same 16 bytes as 4x1 and as 1x4 differ, while identical
  // inputs hash alike.
  EXPECT_NE(wide.content_hash, tall.content_hash);
  EXPECT_EQ(wide.content_hash, same.content_hash);
}

TEST(BakeSvgSource, FailuresUseTheParseErrorForm) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected_start;
  } cases[] = {
      {"not xml", "this is not xml", "failed to parse SVG: SVG data parsing failed cause "},
      {"unclosed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>",
       "failed to parse SVG: SVG data parsing failed cause "},
      {"empty", "", "failed to parse SVG: SVG data parsing failed cause "},
      {"other root", "<html/>", "failed to parse SVG: SVG data parsing failed cause the root element is not"},
      {"zero width", svg_document("", R"~(width="0" height="10")~"),
       "failed to parse SVG: SVG has an invalid size"},
      {"negative height", svg_document("", R"~(width="10" height="-1")~"),
       "failed to parse SVG: SVG has an invalid size"},
      {"zero in another unit", svg_document("", R"~(width="0mm" height="1")~"),
       "failed to parse SVG: SVG has an invalid size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto baked = bake_svg_source(c.text);
    ASSERT_FALSE(baked.ok());
    // Every message starts with `failed to parse SVG: `, followed by the cause. Empty, non-XML and
    // unclosed input share the parse-failure cause. A zero or negative size, in any unit, is an
    // invalid size.
    EXPECT_THAT(baked.error().display(), StartsWith(c.expected_start));
  }
}

TEST(BakeSvgSource, NotFiniteCoordinatesAreWrittenAsConstants) {
  // The scale of 1e30 times the coordinate 1e10 overflows f32, and the infinite result is written
  // as constants rather than digits.
  std::string baked =
      bake(svg_document(R"~(<path transform="scale(1e30)" d="M0 0L1e10 1e10" stroke="red"/>)~"));
  EXPECT_THAT(baked, HasSubstr("line_to(Point::new(f32::INFINITY, f32::INFINITY))"));
}

// Golden baked texts: tests/fixtures/svg_bake/NAME.svg bakes to NAME.baked. After a deliberate
// change, regenerate them with KOVIX_UPDATE_GOLDEN=1 and review the diff.
TEST(BakeSvgSource, GoldenTexts) {
  // Each `.svg` file in the fixture directory is read as bytes, baked, and compared, with a
  // trailing newline, against the `.baked` file beside it.
  std::filesystem::path dir = kovix::testing::fixture("svg_bake");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::stringstream svg;
    svg << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    std::string baked = bake(svg.str()) + "\n";
    std::filesystem::path golden = std::filesystem::path(entry.path()).replace_extension(".baked");
    // The golden file is written before it is read back, so in update mode the comparison passes
    // against the new text.
    if (std::getenv("KOVIX_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << baked;
    std::stringstream expected;
    expected << std::ifstream(golden, std::ios::binary).rdbuf();
    EXPECT_EQ(baked, expected.str());
    ++checked;
  }
  // This catches an empty or wrong fixture directory, which would otherwise pass with no checks.
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace kovix::codegen
