#pragma once
// Raster image assets: decoding PNG and JPEG files to straight RGBA and writing the pixels as the
// Rust source that rebuilds them (`ImageData::new(b"...".to_vec(), w, h)`).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kovix::codegen {

// Why a raster could not be decoded: the decoder's message.
struct ImageBakeError {
  std::string message;
  // "failed to decode image: {}"
  std::string display() const;
};

// Straight (not premultiplied) RGBA, 8 bits per channel, rows from top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Images larger than this many pixels are refused: their baked text alone would be over 256 MB.
inline constexpr std::uint64_t kMaxImagePixels = 4096ull * 4096ull;

// PNG or JPEG, told apart by their signatures. Palettes, grey and low bit depths are expanded,
// 16-bit samples scaled to 8, and an image without alpha becomes opaque. Colour profiles and gamma
// are not applied: the samples stay as the file stores them.
Result<RgbaImage, ImageBakeError> decode_raster_image(std::span<const std::uint8_t> bytes);

// "ImageData::new({}.to_vec(), {}, {})" with the byte string of the pixels, width and height.
Result<std::string, ImageBakeError> bake_image_source(std::span<const std::uint8_t> bytes);

// b"\x00\xff": every byte as a backslash, x and two lowercase hex digits.
std::string byte_string_literal(std::span<const std::uint8_t> bytes);
// The same, appended to `out`.
void append_byte_string_literal(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace kovix::codegen
