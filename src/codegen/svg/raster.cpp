// The raster form of a baked SVG: librsvg renders the file into a cairo image surface, whose
// premultiplied ARGB32 words (native byte order) become premultiplied RGBA bytes.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <xxhash.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "codegen/svg/bake.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Text rendering loads fontconfig's configuration once and keeps it for the life of the process,
// which LeakSanitizer reports at exit. Nothing of ours is hidden: only frames inside fontconfig match.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif

namespace kovix::codegen {

namespace {

// Text in an SVG makes librsvg look fonts up through fontconfig, whose default configuration
// rewrites cache files under /var/cache or the user's home for every font directory whose cache
// is stale. Baking an asset must write nothing outside the project, so the renderer gets a
// configuration of the same font directories and no cache directory: fonts are scanned once per
// process instead (fontconfig says on stderr that it has no writable cache directory).
void use_font_configuration_without_cache() {
  static std::once_flag once;
  std::call_once(once, [] {
    FcConfig* system = FcInitLoadConfig();  // reads the configuration files, scans no font
    FcConfig* own = FcConfigCreate();
    if (system == nullptr || own == nullptr) {
      if (system != nullptr) FcConfigDestroy(system);
      if (own != nullptr) FcConfigDestroy(own);
      return;
    }
    if (FcStrList* dirs = FcConfigGetFontDirs(system)) {
      while (FcChar8* dir = FcStrListNext(dirs)) FcConfigAppFontAddDir(own, dir);
      FcStrListDone(dirs);
    }
    FcConfigDestroy(system);
    if (!FcConfigSetCurrent(own)) FcConfigDestroy(own);  // taken: fontconfig now holds it
  });
}

}  // namespace

ImageData::ImageData(std::vector<std::uint8_t> pixels_in, std::uint32_t width_in, std::uint32_t height_in)
    : pixels(std::move(pixels_in)), width(width_in), height(height_in) {
  if (pixels.size() != std::uint64_t{width} * height * 4) {
    throw std::invalid_argument("pixels must be RGBA8: width * height * 4 bytes");
  }
  content_hash = XXH3_64bits_withSeed(pixels.data(), pixels.size(), (std::uint64_t{width} << 32) | height);
}

Result<ImageData, SvgBakeError> render_svg_raster(std::string_view text, const svg::Tree& tree) {
  use_font_configuration_without_cache();
  RasterSize size = raster_size(tree.width, tree.height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width),
                                                        static_cast<int>(size.height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return Err(SvgBakeError{"failed to allocate raster pixmap"});
  }
  // No base file: librsvg then loads no referenced file (images, XInclude), only data: URLs.
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  std::string failure;
  if (handle == nullptr) {
    failure = "SVG data parsing failed cause ";
    failure += error != nullptr ? error->message : "the renderer refused the file";
  } else {
    rsvg_handle_set_dpi(handle, 96);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, static_cast<double>(static_cast<float>(size.width) / tree.width),
                static_cast<double>(static_cast<float>(size.height) / tree.height));
    RsvgRectangle viewport{0, 0, tree.width, tree.height};
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
      failure = "SVG rendering failed: ";
      failure += error != nullptr ? error->message : "unknown error";
    }
    cairo_destroy(cr);
    g_object_unref(handle);
  }
  if (error != nullptr) g_error_free(error);
  while (!failure.empty() && (failure.back() == '\n' || failure.back() == ' ')) failure.pop_back();
  if (!failure.empty()) {
    cairo_surface_destroy(surface);
    return Err(SvgBakeError{std::move(failure)});
  }
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> pixels(std::size_t{size.width} * size.height * 4);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(stride) * y;
    std::uint8_t* out = pixels.data() + std::size_t{y} * size.width * 4;
    for (std::uint32_t x = 0; x < size.width; ++x) {
      std::uint32_t argb;
      std::memcpy(&argb, row + std::size_t{x} * 4, 4);
      out[0] = static_cast<std::uint8_t>(argb >> 16);
      out[1] = static_cast<std::uint8_t>(argb >> 8);
      out[2] = static_cast<std::uint8_t>(argb);
      out[3] = static_cast<std::uint8_t>(argb >> 24);
      out += 4;
    }
  }
  cairo_surface_destroy(surface);
  return ImageData(std::move(pixels), size.width, size.height);
}

}  // namespace kovix::codegen
