#pragma once
// The asset side of `img`, `image` and `svg` elements: reading and baking the file a quoted `src`
// names (with a cache of baked texts keyed by the file's stamp), and the setup and source texts
// the element emitters place into the element's block.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/file_stamp.hpp"
#include "support/result.hpp"

namespace kovix::codegen {

enum class AssetKind { Image, Svg };

// The four words the kind decides.
struct AssetKindWords {
  std::string_view missing_source_variable;  // "__img_data", "__svg_data"
  std::string_view static_prefix;            // "BAKED_IMG", "BAKED_SVG"
  std::string_view data_type;                // "ImageData", "SvgData"
  std::string_view kind_word;                // "image", "SVG"
};
const AssetKindWords& asset_kind_words(AssetKind kind);

// Files larger than this are not read: no image or SVG the baker accepts comes near it.
inline constexpr std::uint64_t kMaxAssetFileBytes = 256ull << 20;

// Baked asset texts a generated module may hold in all: four characters per pixel byte make a
// large raster hundreds of megabytes of source, more than any tool should be handed.
inline constexpr std::size_t kMaxModuleBakedBytes = std::size_t{64} << 20;

// The baked text of an asset file, or the whole message for its compile_error! ("rsx: cannot bake
// ...", "rsx: image asset `...` not found at ...", "rsx: failed to bake SVG asset `...`: ...").
using AssetBake = Result<std::shared_ptr<const std::string>, std::string>;

// Baked texts by file, so that an unchanged asset is decoded once rather than on every generation.
// An entry answers only while a stat of the file gives the stamp it was read under, and only if
// that stamp was settled when the file was read (see stamp_is_settled); otherwise the file is read
// and baked again. Least recently used entries go once the texts pass `max_bytes`.
class AssetCache {
 public:
  using SettledCheck = std::function<bool(const FileStamp&)>;
  explicit AssetCache(std::size_t max_bytes = 512u << 20, SettledCheck settled = stamp_is_settled);

  AssetBake bake(const std::filesystem::path& path, std::string_view src, AssetKind kind);

  struct Counts {
    std::size_t hits = 0;
    std::size_t misses = 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;
  };
  Counts counts() const;

 private:
  struct Entry {
    FileStamp stamp;
    AssetBake outcome;
    std::size_t bytes = 0;
    std::list<std::string>::iterator age;
  };
  void store(const std::string& key, const FileStamp& stamp, const AssetBake& outcome);

  std::size_t max_bytes_;
  SettledCheck settled_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> ages_;  // keys, most recently used first
  Counts counts_;
};

// The cache the generator shares across generations.
AssetCache& shared_asset_cache();

// Reads and bakes the asset a quoted `src` names: `src` is the trimmed value (not empty), joined to
// `assets_dir` (an absolute `src` replaces it).
AssetBake bake_asset_file(const std::optional<std::filesystem::path>& assets_dir, std::string_view src,
                          AssetKind kind, AssetCache& cache = shared_asset_cache());

// Bakes file content without touching the file system: the bytes as an image, or as SVG text.
AssetBake bake_asset_content(std::string_view bytes, std::string_view src, AssetKind kind);

// Baked asset text a module holds so far, and how much it may hold.
struct BakedTextBudget {
  std::size_t used = 0;
  std::size_t limit = kMaxModuleBakedBytes;
};

// `baked` unchanged when its text fits in what the module may still hold (and it is then counted);
// otherwise the message that it does not fit.
AssetBake fit_module_budget(AssetBake baked, std::string_view src, AssetKind kind, BakedTextBudget& budget);

struct AssetSourceCode {
  std::string setup;   // a statement ending in a line feed, or empty
  std::string source;  // a closure that yields the data
};

// No `src`, or an empty one: the element shows what the kind's missing-source variable holds.
// `indent` is the context depth's indentation.
AssetSourceCode missing_asset_source_code(std::string_view indent, AssetKind kind);

// The static for the n-th baked asset of a function (BAKED_IMG_0, BAKED_SVG_1, ...) and the
// closure that shares it.
AssetSourceCode baked_asset_source_code(std::string_view indent, AssetKind kind, std::size_t index,
                                        std::string_view baked_text);

// The source of a quoted `src` whose file gives no data: "move || compile_error!({})" with the
// message quoted by `string_literal`, and no setup.
using StringLiteral = std::string (*)(std::string_view);
AssetSourceCode failed_asset_source_code(std::string_view message, StringLiteral string_literal);

// A quoted `src`, whole: bakes the file and, on success, takes the next number from
// `baked_asset_count`; on failure the source is "move || compile_error!({})" with the message
// quoted by `string_literal` (the generator's Rust string quoting) and the setup is empty.
AssetSourceCode quoted_asset_source_code(std::string_view indent,
                                         const std::optional<std::filesystem::path>& assets_dir,
                                         std::string_view src, AssetKind kind, std::size_t& baked_asset_count,
                                         StringLiteral string_literal,
                                         AssetCache& cache = shared_asset_cache());

}  // namespace kovix::codegen
