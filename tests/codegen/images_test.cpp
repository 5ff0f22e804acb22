// Image elements and the source texts of their `src`.

#include "codegen/images.hpp"

#include <gtest/gtest.h>

#include "codegen/asset_code.hpp"
#include "emitter_test_helpers.hpp"
#include "image_fixtures.hpp"
#include "support/temp_tree.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// Emits the view's single image element and returns its statement block. It expects the node's
// expression to be the __img_0 binding.
std::string image(std::string_view view) {
  ParsedComponent parsed(testing::view_text(view));
  NodeCode code = emit_image(parsed.context(), parsed.element());
  EXPECT_EQ(code.expr(), "__img_0");
  return code.statement_part();
}

// Computes the setup and source texts for the first attribute of the view's element, or for no
// attribute when it has none. A given assets_dir is where quoted paths are looked up.
AssetSourceCode source(std::string_view view, AssetKind kind,
                       std::optional<std::filesystem::path> assets_dir = std::nullopt) {
  ParsedComponent parsed(testing::view_text(view));
  parsed.context().assets_dir = std::move(assets_dir);
  const component::ViewElement& element = parsed.element();
  return asset_source_code(parsed.context(),
                           element.attributes.empty() ? nullptr : &element.attributes.front(), kind);
}

// Markers carry a source offset and a length. "[view]\n" is 7 bytes and "img src:" 8 more, so
// photo starts at 15 and is 5 bytes long. A plain src is cloned once into __src and again inside
// the closure. A signal src is cloned and read with get(). Smooth maps to Linear, nearest to
// Nearest, and a missing fit gives Contain.
TEST(EmitImage, Block) {
  EXPECT_EQ(image("img src:photo filter:nearest fit:cover radius:4 width:64"),
            "    let __img_0 = {\n"
            "        let __src = /*@RSX@EXPR:15:5@*/photo.clone();\n"
            "        Image::new(\n"
            "            LayoutStyle::new().width(64.0),\n"
            "            move || __src.clone(),\n"
            "            move || ImageFilter::Nearest,\n"
            "            move || ObjectFit::Cover,\n"
            "        )?.with_radius(4.0)\n"
            "    };");
  EXPECT_EQ(image("image src:$photo filter:Smooth"),
            "    let __img_0 = {\n"
            "        Image::new(\n"
            "            LayoutStyle::new(),\n"
            "            { let photo = photo.clone(); move || photo.get() },\n"
            "            move || ImageFilter::Linear,\n"
            "            move || ObjectFit::Contain,\n"
            "        )?\n"
            "    };");
}

// A missing src, or a blank quoted one, falls back to the component's __img_data or __svg_data,
// depending on the kind. A quoted path with no assets directory becomes a compile_error! naming
// the file and the kind. The expression case starts at offset 15 and is 19 bytes long.
TEST(AssetSourceCode, Forms) {
  const std::string cannot_bake =
      "move || compile_error!(\"rsx: cannot bake image asset `logo.png`: no base directory is available for "
      "this "
      ".rsx\")";
  const struct {
    const char* name;
    std::string view;
    AssetKind kind;
    std::string setup;
    std::string source;
  } cases[] = {
      {"no src", "img", AssetKind::Image, "        let __src = __img_data.clone();\n",
       "move || __src.clone()"},
      {"empty quoted src", "img src:\"  \"", AssetKind::Image, "        let __src = __img_data.clone();\n",
       "move || __src.clone()"},
      {"svg without src", "svg", AssetKind::Svg, "        let __src = __svg_data.clone();\n",
       "move || __src.clone()"},
      {"signal", "img src:$photo", AssetKind::Image, "",
       "{ let photo = photo.clone(); move || photo.get() }"},
      {"expression", "img src(photo_bytes.clone())", AssetKind::Image,
       "        let __src = /*@RSX@EXPR:15:19@*/photo_bytes.clone().clone();\n", "move || __src.clone()"},
      {"quoted without a base directory", "img src:\"logo.png\"", AssetKind::Image, "", cannot_bake},
      {"svg without a base directory", "svg src:\"icon.svg\"", AssetKind::Svg, "",
       "move || compile_error!(\"rsx: cannot bake SVG asset `icon.svg`: no base directory is available for "
       "this "
       ".rsx\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AssetSourceCode got = source(c.view, c.kind);
    EXPECT_EQ(got.setup, c.setup);
    EXPECT_EQ(got.source, c.source);
  }
}

// With a directory but no such file, the compile_error! gives the full joined path and the
// operating system's error text.
TEST(AssetSourceCode, MissingFileNamesThePath) {
  kovix::testing::TempTree tree;
  const AssetSourceCode got = source("img src:\"logo.png\"", AssetKind::Image, tree.root());
  EXPECT_EQ(got.setup, "");
  const std::string path = (tree.root() / "logo.png").string();
  EXPECT_EQ(got.source, "move || compile_error!(\"rsx: image asset `logo.png` not found at " + path +
                            ": No such file or directory (os error 2)\")");
}

// Through the context: each baked file takes the context's next number, images and SVGs alike,
// and a file that does not bake takes none.
TEST(AssetSourceCode, BakedFilesNumberTheirStaticsInTheContext) {
  kovix::testing::TempTree tree;
  const kovix::testing::Bytes red = kovix::testing::rgba_png(1, 1, {0xff, 0x00, 0x00, 0xff});
  tree.write("red.png", std::string(red.begin(), red.end()));
  tree.write("icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'/>");
  tree.write("note.png", "not an image");
  // Only the context is used here. The src attributes are passed by hand, so one attribute can be
  // reused for each case.
  ParsedComponent parsed(testing::view_text("img src:\"red.png\"\nsvg src:\"icon.svg\""));
  parsed.context().assets_dir = tree.root();
  // Fields are name, value, offset, quoted and translated. The quoted value is the file to bake.
  component::ViewAttribute src{"src", "red.png", 0, true, false};
  const AssetSourceCode image = asset_source_code(parsed.context(), &src, AssetKind::Image);
  EXPECT_EQ(
      image.setup,
      "        static BAKED_IMG_0: std::sync::LazyLock<std::sync::Arc<ImageData>> = "
      "std::sync::LazyLock::new(|| std::sync::Arc::new(ImageData::new(b\"\\xff\\x00\\x00\\xff\".to_vec(), 1, "
      "1)));\n");
  EXPECT_EQ(image.source, "move || std::sync::Arc::clone(&BAKED_IMG_0)");
  // A file that fails to decode yields only a compile_error! with the decode prefix. It emits no
  // static and takes no number, so the SVG after it gets 1.
  src.value = "note.png";
  const AssetSourceCode failed = asset_source_code(parsed.context(), &src, AssetKind::Image);
  EXPECT_EQ(failed.setup, "");
  EXPECT_EQ(
      failed.source.rfind("move || compile_error!(\"rsx: failed to bake image asset `note.png`: failed to "
                          "decode image: ",
                          0),
      0u)
      << failed.source;
  // Surrounding spaces do not stop the SVG from being found.
  src.value = " icon.svg ";
  const AssetSourceCode svg = asset_source_code(parsed.context(), &src, AssetKind::Svg);
  // rfind from position 0 succeeds only on a prefix, so the rest of the baked SVG text is left
  // unchecked.
  EXPECT_EQ(
      svg.setup.rfind("        static BAKED_SVG_1: std::sync::LazyLock<std::sync::Arc<SvgData>> = "
                      "std::sync::LazyLock::new(|| std::sync::Arc::new(SvgData::from_baked_vector((2.0f32, "
                      "2.0f32), vec![])));\n",
                      0),
      0u)
      << svg.setup;
  EXPECT_EQ(svg.source, "move || std::sync::Arc::clone(&BAKED_SVG_1)");
  // Two files baked and one failed, so the count is 2.
  EXPECT_EQ(parsed.context().baked_asset_count, 2u);
}

}  // namespace
}  // namespace kovix::codegen
