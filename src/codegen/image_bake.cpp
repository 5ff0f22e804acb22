/*
 * Decodes PNG and JPEG bytes into 8-bit RGBA with libpng and libjpeg, then renders the result as
 * Rust source text. decode_raster_image dispatches on the file signature. Each decoder keeps its
 * error state and output in a struct owned by the caller and runs the library inside a function
 * that holds the setjmp. It destroys the library's state on success and on failure alike. Size is
 * checked against kMaxImagePixels after the header is read and before any pixel buffer is
 * allocated. bake_image_source then writes the pixels as a byte string literal with the
 * dimensions.
 */
#include "codegen/image_bake.hpp"

// clang-format off
#include <png.h>
#include <cstdio>   // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace kovix::codegen {

namespace {

Err<ImageBakeError> decode_error(std::string message) { return Err(ImageBakeError{std::move(message)}); }

std::string too_large_message(std::uint64_t width, std::uint64_t height) {
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
         std::to_string(kMaxImagePixels) + " pixels can be baked";
}

// Multiplied in 64 bits, so two 32-bit dimensions cannot overflow: 4096 x 4096 passes, while 4097
// x 4096 is refused.
bool too_large(std::uint64_t width, std::uint64_t height) { return width * height > kMaxImagePixels; }

// ---- PNG ----
// libpng reports errors by longjmp to the setjmp in run_png. Everything that outlives the jump lives
// in PngDecode, which belongs to the caller's frame, so no C++ object is skipped or left
// indeterminate by the jump.

struct PngDecode {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::string message;
  RgbaImage* out = nullptr;
  std::vector<png_bytep> rows;
};

// Keeps only the first message, then jumps back to run_png's setjmp, because libpng's error
// callback must not return.
void png_on_error(png_structp png, png_const_charp message) {
  auto* decode = static_cast<PngDecode*>(png_get_error_ptr(png));
  if (decode->message.empty()) decode->message = message;
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* decode = static_cast<PngDecode*>(png_get_io_ptr(png));
  // Compares against the remaining bytes so position never passes the end; a short read goes
  // through png_error and so leaves run_png.
  if (decode->bytes.size() - decode->position < count) png_error(png, "unexpected end of file");
  std::memcpy(out, decode->bytes.data() + decode->position, count);
  decode->position += count;
}

bool run_png(png_structp png, png_infop info, PngDecode* decode) {
  // Every libpng failure lands here and returns false, with its message already stored in decode.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, decode, png_read_bytes);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  // Checked before any transform or allocation, so an oversized header stops the decode before any
  // pixels are read.
  if (too_large(width, height)) {
    decode->message = too_large_message(width, height);
    return false;
  }
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // only where there is no alpha
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After the transforms, every row must be exactly width * 4 bytes to fit the row pointers set
  // into pixels below.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
    decode->message = "unexpected PNG pixel layout";
    return false;
  }
  decode->out->width = width;
  decode->out->height = height;
  decode->out->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  decode->rows.resize(height);
  // Row pointers point straight into out's pixel buffer, so png_read_image, with interlace
  // handling on, writes the image in place.
  for (png_uint_32 y = 0; y < height; ++y)
    decode->rows[y] = decode->out->pixels.data() + std::size_t{y} * width * 4;
  png_read_image(png, decode->rows.data());
  return true;
}

Result<RgbaImage, ImageBakeError> decode_png(std::span<const std::uint8_t> bytes) {
  PngDecode decode;
  decode.bytes = bytes;
  RgbaImage image;
  decode.out = &image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, png_on_error, png_on_warning);
  if (png == nullptr) return decode_error("out of memory");
  png_infop info = png_create_info_struct(png);
  bool ok = info != nullptr && run_png(png, info, &decode);
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  // A failure that left no message, such as a missing info struct, is reported as "invalid PNG".
  if (!ok) return decode_error(decode.message.empty() ? "invalid PNG" : "PNG: " + decode.message);
  return image;
}

// ---- JPEG ----
// The same arrangement: libjpeg's error_exit jumps back to run_jpeg instead of exiting.

struct JpegErrorManager {
  // Must stay the first member: the callbacks cast info->err, which points at it, back to
  // JpegErrorManager.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// A progressive file may hold any number of scans, each a full pass over the image; a crafted one
// can keep the decoder busy for minutes with a few kilobytes.
constexpr int kMaxJpegScans = 1000;

struct JpegDecode {
  jpeg_decompress_struct info;
  JpegErrorManager error;
  jpeg_progress_mgr progress;
  RgbaImage* out = nullptr;
  std::string message;
};

// Formats libjpeg's message into the buffer before jumping, because run_jpeg copies it only after
// the jump lands.
void jpeg_on_error(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void jpeg_on_message(j_common_ptr) {}

// libjpeg calls this while decoding; once the scan count passes kMaxJpegScans, the limit is
// reported through the same jump as a library error.
void jpeg_on_progress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxJpegScans) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    std::snprintf(error->message, sizeof error->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(error->jump, 1);
  }
}

// Scales a by b/255 with rounding: 128 and 128 give (16384 + 127) / 255 = 64.
std::uint8_t mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

bool run_jpeg(JpegDecode* decode) {
  if (setjmp(decode->error.jump)) {
    decode->message = decode->error.message;
    return false;
  }
  j_decompress_ptr info = &decode->info;
  jpeg_read_header(info, TRUE);
  if (too_large(info->image_width, info->image_height)) {
    decode->message = too_large_message(info->image_width, info->image_height);
    return false;
  }
  bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  // CMYK and YCCK are decoded as four ink channels and converted below; every other colour space
  // is requested directly as RGBA, four bytes per pixel.
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(info);
  std::uint32_t width = info->output_width;
  std::uint32_t height = info->output_height;
  decode->out->width = width;
  decode->out->height = height;
  decode->out->pixels.resize(std::size_t{width} * height * 4);
  while (info->output_scanline < height) {
    JSAMPROW row = decode->out->pixels.data() + std::size_t{info->output_scanline} * width * 4;
    jpeg_read_scanlines(info, &row, 1);
  }
  if (cmyk) {
    // Adobe's files store CMYK inverted (0 is full ink), as most CMYK JPEGs do.
    bool inverted = info->saw_Adobe_marker;
    for (std::size_t i = 0; i < decode->out->pixels.size(); i += 4) {
      std::uint8_t* p = decode->out->pixels.data() + i;
      // Both cases reduce to values where 255 means no ink, and each colour becomes c * k / 255: c
      // = 200 with k = 255 stays 200, while with k = 0 it becomes 0.
      unsigned k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) p[c] = mul255(inverted ? p[c] : 255u - p[c], k);
      // The ink channel has been used up, so the fourth byte becomes opaque alpha.
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(info);
  return true;
}

Result<RgbaImage, ImageBakeError> decode_jpeg(std::span<const std::uint8_t> bytes) {
  auto decode = std::make_unique<JpegDecode>();
  RgbaImage image;
  decode->out = &image;
  decode->info.err = jpeg_std_error(&decode->error.manager);
  decode->error.manager.error_exit = jpeg_on_error;
  decode->error.manager.output_message = jpeg_on_message;
  decode->error.message[0] = '\0';
  jpeg_create_decompress(&decode->info);
  // Installed before decoding starts, so the scan limit applies from the first scan.
  decode->progress.progress_monitor = jpeg_on_progress;
  decode->info.progress = &decode->progress;
  // The source reads the caller's bytes in place, so they must outlive the decode.
  jpeg_mem_src(&decode->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  bool ok = run_jpeg(decode.get());
  jpeg_destroy_decompress(&decode->info);
  if (!ok) return decode_error("JPEG: " + decode->message);
  return image;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::string ImageBakeError::display() const { return "failed to decode image: " + message; }

Result<RgbaImage, ImageBakeError> decode_raster_image(std::span<const std::uint8_t> bytes) {
  // The eight-byte PNG signature or JPEG's start-of-image marker followed by the next marker byte
  // selects the decoder; anything else, including input shorter than a signature, is refused.
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return decode_png(bytes);
  if (starts_with(bytes, {0xff, 0xd8, 0xff})) return decode_jpeg(bytes);
  return decode_error("the image format could not be determined (PNG and JPEG can be baked)");
}

Result<std::string, ImageBakeError> bake_image_source(std::span<const std::uint8_t> bytes) {
  auto image = decode_raster_image(bytes);
  if (!image) return Err(std::move(image).error());
  std::string width = std::to_string(image->width);
  std::string height = std::to_string(image->height);
  std::string out;
  // Four characters per pixel byte, three for the b and quotes, and 32 for the fixed text, so the
  // appends below do not reallocate.
  out.reserve(image->pixels.size() * 4 + 3 + 32 + width.size() + height.size());
  out += "ImageData::new(";
  append_byte_string_literal(out, image->pixels);
  out += ".to_vec(), ";
  out += width;
  out += ", ";
  out += height;
  out += ')';
  return out;
}

void append_byte_string_literal(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t at = out.size();
  // Sized up front and then filled through a pointer: n bytes take 4 * n + 3 characters, so two
  // bytes take 11, as in b"\x00\xff".
  out.resize(at + bytes.size() * 4 + 3);
  char* p = out.data() + at;
  *p++ = 'b';
  *p++ = '"';
  for (std::uint8_t byte : bytes) {
    p[0] = '\\';
    p[1] = 'x';
    p[2] = kHex[byte >> 4];
    p[3] = kHex[byte & 15];
    p += 4;
  }
  *p = '"';
}

std::string byte_string_literal(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_byte_string_literal(out, bytes);
  return out;
}

}  // namespace kovix::codegen
