/*
 * Builds small PNG and JPEG files in memory with libpng and libjpeg from a plain spec. encode_png
 * hands libpng the spec's rows, and a write callback appends every output chunk to a byte vector.
 * encode_jpeg repeats one pixel over every row and compresses into a buffer that libjpeg
 * allocates, then copies that buffer out. rgba_png is the short form for straight 8-bit RGBA.
 */
#pragma once
// Small PNG and JPEG files made by the encoders themselves, so each test states its pixels.

// clang-format off
#include <png.h>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovix::testing {

using Bytes = std::vector<std::uint8_t>;

// Everything libpng needs to write one image. The defaults give a 1 x 1, 8-bit, non-interlaced
// RGBA file, so cases set only what differs.
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int bit_depth = 8;
  bool interlaced = false;
  Bytes samples;                   // packed rows as the PNG stores them (16-bit samples big-endian)
  std::vector<png_color> palette;  // for PNG_COLOR_TYPE_PALETTE
  Bytes palette_alpha;             // tRNS for a palette
};

// A libpng error jumps back to the setjmp and becomes a runtime_error. PLTE and tRNS are written
// only when their vectors are non-empty.
inline Bytes encode_png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encode failed");
  // The callback finds out through the io pointer and appends each block libpng writes.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.palette_alpha.empty()) {
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
  }
  png_write_info(png, info);
  // samples.size() must be a multiple of height. For example, 6 samples over 2 rows give 3-byte
  // rows starting at 0 and 3.
  std::size_t row_bytes = spec.samples.size() / spec.height;
  std::vector<png_bytep> rows;
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    rows.push_back(const_cast<png_bytep>(spec.samples.data() + y * row_bytes));
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline Bytes rgba_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  return encode_png({.width = width, .height = height, .samples = rgba});
}

// The JPEG counterpart of PngSpec. components must equal pixel's size and suit color_space. The
// defaults give an 8 x 8 baseline RGB image.
struct JpegSpec {
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  J_COLOR_SPACE color_space = JCS_RGB;
  int components = 3;
  Bytes pixel;  // one pixel's components, repeated over the whole image
  bool progressive = false;
};

// jpeg_set_defaults reads in_color_space, so the size and colour fields are set before it is
// called. Quality 100 keeps the decoded samples close to the input. One row is built once and
// written for every scanline. jpeg_mem_dest allocates the output, which is copied into out and
// then released with std::free.
inline Bytes encode_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = spec.width;
  info.image_height = spec.height;
  info.input_components = spec.components;
  info.in_color_space = spec.color_space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row;
  for (std::uint32_t x = 0; x < spec.width; ++x) row.insert(row.end(), spec.pixel.begin(), spec.pixel.end());
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace kovix::testing
