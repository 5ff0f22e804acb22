#include "codegen/asset_code.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

struct KindWords {
  std::string_view missing_source_variable;
  std::string_view kind_word;
};

constexpr KindWords kImageWords = {"__img_data", "image"};
constexpr KindWords kSvgWords = {"__svg_data", "SVG"};

constexpr std::string_view kCloneSource = "{}    let __src = {}.clone();\n";
constexpr std::string_view kClonedSource = "move || __src.clone()";
constexpr std::string_view kSignalSource = "move || {}";
constexpr std::string_view kFailedSource = "move || compile_error!({})";
constexpr std::string_view kNoBaseDirectory =
    "rsx: cannot bake {} asset `{}`: no base directory is available for this .rsx";
constexpr std::string_view kNotFound = "rsx: {} asset `{}` not found at {}: {}";
constexpr std::string_view kNotBaked = "rsx: failed to bake {} asset `{}`: {}";
constexpr std::string_view kNoDecoder = "failed to decode image: no image decoder is available";
constexpr std::string_view kNoSvgReader = "no SVG reader is available";

const KindWords& words_of(AssetKind kind) { return kind == AssetKind::Image ? kImageWords : kSvgWords; }

// Why the file of a quoted `src` gives no data.
std::string asset_problem(const CodegenContext& context, std::string_view src, AssetKind kind) {
  const KindWords& words = words_of(kind);
  if (!context.assets_dir) return fill(kNoBaseDirectory, {words.kind_word, src});
  const std::filesystem::path path = *context.assets_dir / std::filesystem::path(std::string(src));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fill(kNotFound, {words.kind_word, src, path.string(), std::strerror(errno)});
  std::fclose(file);
  return fill(kNotBaked, {words.kind_word, src, kind == AssetKind::Image ? kNoDecoder : kNoSvgReader});
}

}  // namespace

AssetSourceCode asset_source_code(CodegenContext& context, const component::ViewAttribute* src,
                                  AssetKind kind) {
  const std::string indent = indent_text(context.depth);
  const std::string_view v = src ? trim(src->value) : std::string_view();
  if (v.empty())
    return {fill(kCloneSource, {indent, words_of(kind).missing_source_variable}), std::string(kClonedSource)};
  if (!src->quoted) {
    if (v.find('$') != std::string_view::npos) {
      return {"", wrap_signal_clones({std::string(v)}, fill(kSignalSource, {rewrite_signal_reads(v, true)}))};
    }
    const std::size_t leading = src->value.size() - trim_start(src->value).size();
    const std::string expression = expr_marker(src->value_offset + leading, v.size()) + std::string(v);
    return {fill(kCloneSource, {indent, expression}), std::string(kClonedSource)};
  }
  return {"", fill(kFailedSource, {rust_string_literal(asset_problem(context, v, kind))})};
}

}  // namespace kovix::codegen
