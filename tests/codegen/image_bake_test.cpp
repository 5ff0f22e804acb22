/*
 * Tests that encoded PNG and JPEG bytes become straight 8-bit RGBA pixels, and that those pixels
 * become Rust source text. byte_string_literal writes raw bytes as a Rust byte-string literal.
 * bake_image_source decodes the bytes and wraps the pixels in an ImageData::new call with the
 * width and height. decode_raster_image returns an RgbaImage or an error. Every input comes from
 * the encoders in image_fixtures.hpp, so each case states its pixels directly. Some inputs are
 * truncated, corrupted or given a false size, and each failure must reach both functions as an
 * error.
 */
#include "codegen/image_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "image_fixtures.hpp"

namespace kovix::codegen {
namespace {

using ::kovix::testing::Bytes;
using ::kovix::testing::encode_jpeg;
using ::kovix::testing::encode_png;
using ::kovix::testing::JpegSpec;
using ::kovix::testing::PngSpec;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each byte becomes a four-character \xNN escape, printable or not. Two bytes give b, two quotes
// and eight escape characters: 11 in all. No bytes give just b"".
TEST(ByteStringLiteral, WritesEveryByteAsHexEscape) {
  Bytes two = {0x00, 0xff};
  EXPECT_EQ(byte_string_literal(two), "b\"\\x00\\xff\"");
  EXPECT_EQ(byte_string_literal(two).size(), 11u);
  EXPECT_EQ(byte_string_literal({}), "b\"\"");
  Bytes mixed = {0x0a, 0x22, 0x5c, 0x7f, 0xab};
  EXPECT_EQ(byte_string_literal(mixed), "b\"\\x0a\\x22\\x5c\\x7f\\xab\"");
}

// A 1 x 1 PNG bakes to its four RGBA bytes as a Vec, followed by the width and then the height.
TEST(BakeImageSource, OneRedPixel) {
  auto baked = bake_image_source(testing::rgba_png(1, 1, {0xff, 0x00, 0x00, 0xff}));
  ASSERT_TRUE(baked.ok()) << baked.error().message;
  EXPECT_EQ(*baked, "ImageData::new(b\"\\xff\\x00\\x00\\xff\".to_vec(), 1, 1)");
}

// One parameterised PNG case: the spec to encode, the RGBA bytes the decoder must return row by
// row, and the expected size. name becomes the test's suffix.
struct PngCase {
  const char* name;
  PngSpec spec;
  Bytes expected_rgba;
  std::uint32_t width;
  std::uint32_t height;
};

class PngConversion : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngConversion, ConvertsToStraightRgba8) {
  const PngCase& c = GetParam();
  auto image = decode_raster_image(encode_png(c.spec));
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  EXPECT_EQ(image->pixels, c.expected_rgba);
}

// The palette for the palette case. Entry 0 comes first, then entry 1.
std::vector<png_color> two_colors() { return {{0x10, 0x20, 0x30}, {0xff, 0x80, 0x00}}; }

// In palette_with_alpha the samples pick index 1 and then index 0. tRNS holds one entry, so index
// 0 gets alpha 0x40 and index 1 comes out opaque. In rgba16_scaled the big-endian pairs 0xffff,
// 0x00ff, 0x8080 and 0x0000 become 0xff, 0x01, 0x80 and 0x00. The interlaced case checks that
// Adam7 rows still come back in plain row order, with each grey copied to R, G and B.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngConversion,
    ::testing::Values(
        PngCase{"rgba8", {.width = 2, .samples = {1, 2, 3, 4, 5, 6, 7, 8}}, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1},
        PngCase{"rgb8_made_opaque",
                {.width = 2, .color_type = PNG_COLOR_TYPE_RGB, .samples = {1, 2, 3, 4, 5, 6}},
                {1, 2, 3, 0xff, 4, 5, 6, 0xff},
                2,
                1},
        PngCase{"grey_alpha",
                {.color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .samples = {0x40, 0x80}},
                {0x40, 0x40, 0x40, 0x80},
                1,
                1},
        PngCase{
            "grey8", {.color_type = PNG_COLOR_TYPE_GRAY, .samples = {0x7f}}, {0x7f, 0x7f, 0x7f, 0xff}, 1, 1},
        // 1-bit grey: the bits 1 and 0 widen to 255 and 0, not to 1 and 0.
        PngCase{"grey1",
                {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .samples = {0b1000'0000}},
                {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0xff},
                2,
                1},
        PngCase{"palette_with_alpha",
                {.width = 2,
                 .color_type = PNG_COLOR_TYPE_PALETTE,
                 .samples = {1, 0},
                 .palette = two_colors(),
                 .palette_alpha = {0x40}},
                {0xff, 0x80, 0x00, 0xff, 0x10, 0x20, 0x30, 0x40},
                2,
                1},
        // 16-bit samples are scaled (0x00ff gives 1), not cut to their high byte (which gives 0).
        PngCase{"rgba16_scaled",
                {.color_type = PNG_COLOR_TYPE_RGBA,
                 .bit_depth = 16,
                 .samples = {0xff, 0xff, 0x00, 0xff, 0x80, 0x80, 0x00, 0x00}},
                {0xff, 0x01, 0x80, 0x00},
                1,
                1},
        PngCase{"grey16",
                {.color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .samples = {0x7f, 0x7f}},
                {0x7f, 0x7f, 0x7f, 0xff},
                1,
                1},
        PngCase{"interlaced",
                {.width = 3,
                 .height = 2,
                 .color_type = PNG_COLOR_TYPE_GRAY,
                 .interlaced = true,
                 .samples = {10, 20, 30, 40, 50, 60}},
                {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255,
                 40, 40, 40, 255, 50, 50, 50, 255, 60, 60, 60, 255},
                3,
                2}),
    [](const auto& info) { return std::string(info.param.name); });

// Bitwise CRC-32 over a byte range, used to rebuild a PNG chunk checksum. The register starts all
// ones and is inverted at the end. 0u - (crc & 1u) is all ones only when the low bit is set, so
// the constant is XORed in just for those bits.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid 1 x 1 PNG whose header claims another size, with the header's checksum fixed up.
Bytes png_claiming_size(std::uint32_t width, std::uint32_t height) {
  // Starts from a real 1 x 1 image so that everything except the claimed size stays well formed.
  Bytes png = testing::rgba_png(1, 1, {0, 0, 0, 0});
  // Writes v big-endian, the byte order PNG uses for its integers.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put32(16, width);  // IHDR data starts after the signature (8), length (4) and type (4)
  put32(20, height);
  // The IHDR checksum covers the 4-byte chunk type at 12 and the 13 data bytes after it, 17 bytes
  // in all. It sits right after them, at 16 + 13 = 29, so the header stays consistent and only the
  // size is false.
  put32(29, crc32(png.data() + 12, 17));
  return png;
}

// Every undecodable input must fail in both functions. decode_raster_image's message must name the
// format or the size. bake_image_source's message must start with the shared decode prefix.
TEST(DecodeRasterImage, RefusesWhatCannotBeDecoded) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message_part;
  };
  Bytes png = testing::rgba_png(2, 2, Bytes(16, 0x33));
  // Only the first 40 bytes, which stops the file well before its image data and end.
  Bytes truncated_png(png.begin(), png.begin() + 40);
  Bytes corrupt_png = png;
  corrupt_png[png.size() - 20] ^= 0xff;  // inside the image data: the checksum no longer matches
  Bytes jpeg = encode_jpeg({.pixel = {200, 10, 10}});
  // A JPEG cut to its first 20 bytes.
  Bytes truncated_jpeg(jpeg.begin(), jpeg.begin() + 20);
  const std::string text = "not an image\n";
  Case cases[] = {
      {"text named .png", Bytes(text.begin(), text.end()), "format could not be determined"},
      {"empty file", {}, "format could not be determined"},
      {"truncated png", truncated_png, "PNG: "},
      {"corrupt png", corrupt_png, "PNG: "},
      {"png claiming 5000 x 5000 pixels", png_claiming_size(5000, 5000), "5000 x 5000 pixels"},
      {"truncated jpeg", truncated_jpeg, "JPEG: "},
      {"jpeg signature only", {0xff, 0xd8, 0xff}, "JPEG: "},
  };
  // SCOPED_TRACE names the case, since an ASSERT failure ends the test at that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_raster_image(c.bytes);
    ASSERT_FALSE(image.ok());
    EXPECT_THAT(image.error().message, HasSubstr(c.message_part));
    auto baked = bake_image_source(c.bytes);
    ASSERT_FALSE(baked.ok());
    EXPECT_THAT(baked.error().display(), StartsWith("failed to decode image: "));
  }
}

// Compares every pixel with one RGBA value, allowing each byte to differ by at most tolerance,
// since JPEG coding may shift samples slightly. The size check runs first so the loop cannot read
// past a short buffer. width is widened to size_t before the product, so the multiplication is not
// done in 32 bits.
void expect_near_pixels(const RgbaImage& image, const Bytes& pixel, int tolerance) {
  ASSERT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      ASSERT_LE(std::abs(int{image.pixels[i + c]} - int{pixel[c]}), tolerance) << "byte " << i + c;
    }
  }
}

// JpegSpec defaults to 8 x 8, so every decoded image must be 8 x 8. Each one must be opaque RGBA
// whatever colour space it was stored in.
TEST(DecodeRasterImage, JpegColourSpacesBecomeOpaqueRgba) {
  struct Case {
    const char* name;
    JpegSpec spec;
    Bytes expected;
  };
  Case cases[] = {
      {"rgb", {.pixel = {200, 10, 10}}, {200, 10, 10, 255}},
      {"progressive", {.pixel = {20, 120, 220}, .progressive = true}, {20, 120, 220, 255}},
      {"grey", {.color_space = JCS_GRAYSCALE, .components = 1, .pixel = {90}}, {90, 90, 90, 255}},
      // Adobe CMYK stores inverted ink: 255 is no ink. No cyan, full magenta and yellow, no black.
      {"adobe cmyk", {.color_space = JCS_CMYK, .components = 4, .pixel = {255, 0, 0, 255}}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_raster_image(encode_jpeg(c.spec));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 8u);
    expect_near_pixels(*image, c.expected, 3);
  }
}

}  // namespace
}  // namespace kovix::codegen
