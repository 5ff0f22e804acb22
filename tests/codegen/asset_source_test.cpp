/*
 * Tests how image and SVG asset files are baked into generated Rust text.
 * `quoted_asset_source_code` turns one asset into a numbered static plus a source closure, and
 * `missing_asset_source_code` covers an element with no source. `bake_asset_file` reads the file,
 * checks it and reports errors, and `fit_module_budget` charges each baked text against a
 * per-module bound. `AssetCache` keeps bakes keyed by file and kind. The fixture gives each test a
 * fresh temporary tree, holding one file per outcome, and a fresh cache, so cache counts start
 * from zero in every test.
 */
#include "codegen/asset_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "image_fixtures.hpp"
#include "support/temp_tree.hpp"
#include "svg_fixtures.hpp"

namespace kovix::codegen {
namespace {

using ::kovix::testing::TempTree;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Copies the fixture bytes into a string, so binary PNG data goes through the same `write` calls
// as the text files.
std::string as_text(const ::kovix::testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Stands in for the generator's Rust string quoting.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reports every file stamp as settled, so the fixture cache keeps what it reads. A later test
// passes a predicate that returns false and sees nothing kept.
bool always_settled(const FileStamp&) { return true; }

// The baked text expected for the 1×1 PNG written as logo.png: its four RGBA bytes as an escaped
// Rust byte string, then width 1 and height 1.
const char* const kRedPixel = "ImageData::new(b\"\\xff\\x00\\x00\\xff\".to_vec(), 1, 1)";

// Each test builds its own fixture, so the tree and the cache's hit, miss and entry counts never
// carry over between tests.
class AssetSource : public ::testing::Test {
 protected:
  // Each file yields a distinct error class in the messages test: text named .png, a truncated
  // SVG, an SVG holding a lone 0xe9 byte that is not UTF-8, and a directory named like an image.
  AssetSource() {
    tree_.write("assets/logo.png", as_text(testing::rgba_png(1, 1, {0xff, 0x00, 0x00, 0xff})));
    tree_.write("assets/notes.png", "just text\n");
    tree_.write("assets/icon.svg", testing::svg_document(R"~(<rect width="24" height="24" fill="red"/>)~"));
    tree_.write("assets/broken.svg", "<svg");
    tree_.write("assets/latin1.svg", "<svg>\xe9</svg>");
    tree_.mkdir("assets/folder.png");
    // Neither can be read to an end: a FIFO with no writer, and a device that never runs dry.
    EXPECT_EQ(::mkfifo((tree_ / "assets/pipe.svg").c_str(), 0600), 0);
    // The link resolves to a device rather than a regular file, so the bake must refuse it by type
    // instead of reading it.
    tree_.symlink("/dev/zero", "assets/zero.png");
  }
  // Returned as an optional so it fits the `assets_dir` parameter directly; `std::nullopt` is the
  // "no base directory" case.
  std::optional<std::filesystem::path> assets() const { return tree_ / "assets"; }

  TempTree tree_;
  // The first argument is a byte budget (1u << 20 = 1,048,576 bytes), large enough that no test
  // here evicts from this cache.
  AssetCache cache_{1u << 20, always_settled};
};

// `count` is shared across kinds: the image takes number 0 and the SVG takes 1, because the
// counter only grows on a successful bake.
TEST_F(AssetSource, BakedAssetsBecomeNumberedStatics) {
  std::size_t count = 0;
  AssetSourceCode image =
      quoted_asset_source_code("    ", assets(), "logo.png", AssetKind::Image, count, quoted, cache_);
  // The setup indent is one level deeper than the indent passed in: "    " yields eight spaces.
  // The LazyLock builds the data once, and each run of the source closure only clones the Arc.
  EXPECT_EQ(image.setup,
            std::string("        static BAKED_IMG_0: std::sync::LazyLock<std::sync::Arc<ImageData>> = "
                        "std::sync::LazyLock::new(|| std::sync::Arc::new(") +
                kRedPixel + "));\n");
  EXPECT_EQ(image.source, "move || std::sync::Arc::clone(&BAKED_IMG_0)");
  AssetSourceCode svg =
      quoted_asset_source_code("    ", assets(), "icon.svg", AssetKind::Svg, count, quoted, cache_);
  EXPECT_THAT(svg.setup,
              StartsWith("        static BAKED_SVG_1: std::sync::LazyLock<std::sync::Arc<SvgData>> = "
                         "std::sync::LazyLock::new(|| std::sync::Arc::new(SvgData::from_baked_vector("));
  EXPECT_EQ(svg.source, "move || std::sync::Arc::clone(&BAKED_SVG_1)");
  EXPECT_EQ(count, 2u);

  // A failure takes no number and leaves the element a compile error.
  AssetSourceCode missing =
      quoted_asset_source_code("    ", assets(), "gone.png", AssetKind::Image, count, quoted, cache_);
  // No static is declared on failure, and the source closure carries the bake error as a
  // `compile_error!`.
  EXPECT_EQ(missing.setup, "");
  EXPECT_THAT(missing.source,
              StartsWith("move || compile_error!(\"rsx: image asset `gone.png` not found at "));
  EXPECT_EQ(count, 2u);
}

// With no source, the kind alone selects the variable that is cloned: `__img_data` for images and
// `__svg_data` for SVGs.
TEST_F(AssetSource, MissingSourceUsesTheKindsVariable) {
  AssetSourceCode image = missing_asset_source_code("    ", AssetKind::Image);
  EXPECT_EQ(image.setup, "        let __src = __img_data.clone();\n");
  EXPECT_EQ(image.source, "move || __src.clone()");
  // An empty indent still gives four spaces, which confirms the one-level-deeper rule.
  EXPECT_EQ(missing_asset_source_code("", AssetKind::Svg).setup, "    let __src = __svg_data.clone();\n");
}

// Three message prefixes separate the causes. "cannot bake" means no base directory. "not found at
// <path>: <cause>" covers I/O failures, non-regular files and invalid UTF-8. "failed to bake"
// covers content that does not decode or parse.
TEST_F(AssetSource, MessagesNameTheAssetAndTheCause) {
  std::string dir = (tree_ / "assets").string();
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> assets_dir;
    std::string src;
    AssetKind kind;
    std::string message_start;
  } cases[] = {
      {"no base directory", std::nullopt, "logo.png", AssetKind::Image,
       "rsx: cannot bake image asset `logo.png`: no base directory is available for this .rsx"},
      {"no base directory, svg", std::nullopt, "icon.svg", AssetKind::Svg,
       "rsx: cannot bake SVG asset `icon.svg`: no base directory is available for this .rsx"},
      {"missing file", assets(), "gone.png", AssetKind::Image,
       "rsx: image asset `gone.png` not found at " + dir +
           "/gone.png: No such file or directory (os error 2)"},
      {"directory", assets(), "folder.png", AssetKind::Image,
       "rsx: image asset `folder.png` not found at " + dir + "/folder.png: Is a directory (os error 21)"},
      {"fifo", assets(), "pipe.svg", AssetKind::Svg,
       "rsx: SVG asset `pipe.svg` not found at " + dir + "/pipe.svg: not a regular file"},
      {"link to a device", assets(), "zero.png", AssetKind::Image,
       "rsx: image asset `zero.png` not found at " + dir + "/zero.png: not a regular file"},
      {"svg that is not UTF-8", assets(), "latin1.svg", AssetKind::Svg,
       "rsx: SVG asset `latin1.svg` not found at " + dir + "/latin1.svg: stream did not contain valid UTF-8"},
      {"text named .png", assets(), "notes.png", AssetKind::Image,
       "rsx: failed to bake image asset `notes.png`: failed to decode image: "},
      {"svg that does not parse", assets(), "broken.svg", AssetKind::Svg,
       "rsx: failed to bake SVG asset `broken.svg`: failed to parse SVG: SVG data parsing failed cause "},
      {"svg baked as an image", assets(), "icon.svg", AssetKind::Image,
       "rsx: failed to bake image asset `icon.svg`: failed to decode image: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetBake baked = bake_asset_file(c.assets_dir, c.src, c.kind, cache_);
    ASSERT_FALSE(baked.ok());
    // Only the start is compared, because the decoder and parser messages go on with detail from
    // their libraries.
    EXPECT_THAT(baked.error(), StartsWith(c.message_start));
  }
}

// The base directory "elsewhere" is never created, so success proves an absolute `src` ignores the
// base entirely.
TEST_F(AssetSource, AbsoluteSourceReplacesTheBase) {
  std::string absolute = (tree_ / "assets/logo.png").string();
  AssetBake baked = bake_asset_file(tree_ / "elsewhere", absolute, AssetKind::Image, cache_);
  ASSERT_TRUE(baked.ok()) << baked.error();
  // The outer dereference reaches the bake's value and the inner one its shared string, matching
  // how `text_of` below builds a successful bake.
  EXPECT_EQ(**baked, kRedPixel);
}

TEST_F(AssetSource, FilesOverTheSizeLimitAreNotRead) {
  auto path = tree_.write("assets/huge.png");
  // Extends the empty file to one byte over the limit without writing data; the error quotes that
  // size, so the check uses the file's length rather than reading it.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxAssetFileBytes + 1)), 0);  // sparse
  AssetBake baked = bake_asset_file(assets(), "huge.png", AssetKind::Image, cache_);
  ASSERT_FALSE(baked.ok());
  EXPECT_EQ(baked.error(),
            "rsx: failed to bake image asset `huge.png`: failed to decode image: the file is " +
                std::to_string(kMaxAssetFileBytes + 1) + " bytes; at most " +
                std::to_string(kMaxAssetFileBytes) + " can be baked");
}

// The default bound is 64 << 20 = 67,108,864 bytes. The cases use a bound of 100, where a text
// fits when used + size ≤ 100: 40 + 60 = 100 fits, 40 + 61 = 101 does not.
TEST_F(AssetSource, BakedTextsFitTheModulesBound) {
  EXPECT_EQ(BakedTextBudget{}.limit, std::size_t{64} << 20);
  // Builds a successful bake of `size` 'x' characters, so only its length matters to the budget.
  auto text_of = [](std::size_t size) -> AssetBake { return std::make_shared<const std::string>(size, 'x'); };
  const std::string start = "rsx: failed to bake image asset `big.png`: its baked text is ";
  const struct {
    const char* name;
    std::size_t used;
    std::size_t size;
    std::string error;  // empty when it fits
  } cases[] = {
      {"fills the whole bound", 0, 100, ""},
      {"a byte over it", 0, 101,
       start + "101 bytes; a generated module holds at most 100 bytes of baked assets"},
      {"what is left", 40, 60, ""},
      {"more than is left", 40, 61,
       start + "61 bytes; a generated module holds at most 100 bytes of baked assets, 40 of them taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BakedTextBudget budget{c.used, 100};
    AssetBake fitted = fit_module_budget(text_of(c.size), "big.png", AssetKind::Image, budget);
    if (c.error.empty()) {
      ASSERT_TRUE(fitted.ok());
      // A fitted text is charged in full: for example, 40 used plus 60 gives 100.
      EXPECT_EQ(budget.used, c.used + c.size);
    } else {
      ASSERT_FALSE(fitted.ok());
      EXPECT_EQ(fitted.error(), c.error);
      // A rejected text charges nothing, so later assets still see the same remaining room.
      EXPECT_EQ(budget.used, c.used);
    }
  }
  // A failure stays what it was and takes nothing.
  BakedTextBudget budget;
  // An error passed in comes back word for word, and the budget stays at zero.
  EXPECT_EQ(fit_module_budget(Err(std::string("gone")), "a.png", AssetKind::Image, budget).error(), "gone");
  EXPECT_EQ(budget.used, 0u);
}

TEST_F(AssetSource, CacheAnswersForAnUnchangedFileOnly) {
  auto bake = [&] {
    AssetBake baked = bake_asset_file(assets(), "logo.png", AssetKind::Image, cache_);
    return baked.ok() ? **baked : baked.error();
  };
  EXPECT_EQ(bake(), kRedPixel);
  EXPECT_EQ(bake(), kRedPixel);
  // The first bake misses and fills the cache; the second, with the file untouched, is a hit.
  EXPECT_EQ(cache_.counts().misses, 1u);
  EXPECT_EQ(cache_.counts().hits, 1u);

  // Same size, other pixels, and a modification time moved on: baked afresh.
  auto path = tree_.write("assets/logo.png", as_text(testing::rgba_png(1, 1, {0x00, 0x00, 0xff, 0xff})));
  // The new PNG has the same size as the old one, so moving the modification time forward 5
  // seconds makes sure the file's stamp differs and the cached text is not reused.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(bake(), "ImageData::new(b\"\\x00\\x00\\xff\\xff\".to_vec(), 1, 1)");
  EXPECT_EQ(cache_.counts().misses, 2u);

  // Gone: the error, not the old text.
  std::filesystem::remove(path);
  // A removed file yields the read error rather than the last cached text.
  EXPECT_THAT(bake(), HasSubstr("not found at"));
  // Errors from content are kept like texts.
  bake_asset_file(assets(), "notes.png", AssetKind::Image, cache_);
  std::size_t misses = cache_.counts().misses;
  bake_asset_file(assets(), "notes.png", AssetKind::Image, cache_);
  // The second bake of notes.png adds no miss, so its decode error was cached like a text.
  EXPECT_EQ(cache_.counts().misses, misses);
}

TEST_F(AssetSource, CacheDoesNotKeepWhatWasReadWhileTheFileWasFresh) {
  // This predicate never reports a file settled, so every bake misses and nothing is stored: 2
  // misses, 0 entries.
  AssetCache fresh(1u << 20, [](const FileStamp&) { return false; });
  bake_asset_file(assets(), "logo.png", AssetKind::Image, fresh);
  bake_asset_file(assets(), "logo.png", AssetKind::Image, fresh);
  EXPECT_EQ(fresh.counts().misses, 2u);
  EXPECT_EQ(fresh.counts().entries, 0u);
}

TEST_F(AssetSource, CacheDropsTheLeastRecentlyUsedPastItsBudget) {
  AssetCache small(200, always_settled);
  bake_asset_file(assets(), "logo.png", AssetKind::Image, small);   // about 60 bytes of text
  bake_asset_file(assets(), "notes.png", AssetKind::Image, small);  // its message, about 150
  // About 60 plus 150 bytes passes the 200-byte budget, so the least recently used entry,
  // logo.png, is dropped and only the notes.png error stays.
  EXPECT_EQ(small.counts().entries, 1u);
  EXPECT_LE(small.counts().bytes, 200u);
  bake_asset_file(assets(), "notes.png", AssetKind::Image, small);
  EXPECT_EQ(small.counts().hits, 1u);
  // The same file named as an SVG is another entry.
  bake_asset_file(assets(), "icon.svg", AssetKind::Svg, cache_);
  // These two calls use the fixture cache, where one file baked as SVG and as image makes two
  // entries, so the kind is part of the key.
  bake_asset_file(assets(), "icon.svg", AssetKind::Image, cache_);
  EXPECT_EQ(cache_.counts().entries, 2u);
}

}  // namespace
}  // namespace kovix::codegen
