#include "codegen/transpile.hpp"

#include <gtest/gtest.h>

#include "codegen/asset_source.hpp"
#include "component/parser.hpp"
#include "image_fixtures.hpp"
#include "support/temp_tree.hpp"

namespace kovix::codegen {
namespace {

Result<TranspileOutput, std::string> transpile(std::string_view text, std::string name) {
  const InterfaceMap no_interfaces;
  const component::ComponentFile file = component::parse_component(text).value();
  return transpile_component(
      TranspileInput{file, std::move(name), std::nullopt, std::nullopt, no_interfaces});
}

TEST(Transpile, NamesWithoutIdentifierCharactersFail) {
  for (std::string name : {"", "--", " . "}) {
    auto out = transpile("[view]\n", name);
    ASSERT_FALSE(out.ok()) << name;
    EXPECT_EQ(out.error(), kEmptyNameError);
  }
  EXPECT_TRUE(transpile("[view]\n", "3d").ok());
}

TEST(Transpile, PropsBlockOnlyWhenClosed) {
  auto unclosed = transpile("[logic]\npub struct Props {\n    a: i32,\n[view]\n", "card");
  ASSERT_TRUE(unclosed.ok());
  EXPECT_FALSE(unclosed.value().has_props);
  EXPECT_NE(unclosed.value().code.find("pub fn card() ->"), std::string::npos);
  EXPECT_NE(unclosed.value().code.find("    pub struct Props {\n"), std::string::npos);

  auto unit = transpile("[logic]\nstruct Props;\n[view]\n", "card");
  EXPECT_FALSE(unit.value().has_props);
  auto closed = transpile("[logic]\nstruct Props {}\n[view]\n", "card");
  EXPECT_TRUE(closed.value().has_props);
  EXPECT_NE(closed.value().code.find("struct CardProps {}\n"), std::string::npos);
}

TEST(Transpile, PreviewNamesAndSpansInModuleOrder) {
  const std::string text = "[view]\nlet a = 1\n[preview \"Q\\\"\"]\nlet b = 2\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().preview_names, (std::vector<std::string>{"Q\""}));
  ASSERT_EQ(out.value().spans.size(), 2u);
  const SourceSpan& first = out.value().spans[0];
  const SourceSpan& second = out.value().spans[1];
  EXPECT_EQ(text.substr(first.source_offset, first.length), "let a = 1");
  EXPECT_EQ(text.substr(second.source_offset, second.length), "let b = 2");
  EXPECT_LT(first.generated_offset, second.generated_offset);
  EXPECT_EQ(out.value().code.substr(second.generated_offset, second.length), "let b = 2");
}

// The baked assets of a module share one bound: the component function's fill it first, its
// previews get what is left. Here the bound holds one red pixel's text but not two.
TEST(Transpile, BakedAssetsOfAModuleStayWithinItsBound) {
  testing::TempTree tree;
  const testing::Bytes png = testing::rgba_png(1, 1, {0xff, 0x00, 0x00, 0xff});
  tree.write("assets/a.png", std::string(png.begin(), png.end()));
  const std::string pixel = "ImageData::new(b\"\\xff\\x00\\x00\\xff\".to_vec(), 1, 1)";
  const InterfaceMap no_interfaces;
  const component::ComponentFile file =
      component::parse_component("[view]\nimg src:\"a.png\"\n[preview \"P\"]\nimg src:\"a.png\"\n").value();
  auto out = transpile_component(
      TranspileInput{file, "card", std::nullopt, tree / "assets", no_interfaces, pixel.size() + 10});
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  EXPECT_NE(code.find("static BAKED_IMG_0: std::sync::LazyLock<std::sync::Arc<ImageData>> = "
                      "std::sync::LazyLock::new(|| std::sync::Arc::new(" + pixel + "));"),
            std::string::npos)
      << code;
  const std::string preview = code.substr(code.find("pub fn card_preview_0"));
  EXPECT_NE(preview.find("move || compile_error!(\"rsx: failed to bake image asset `a.png`: its baked text is " +
                         std::to_string(pixel.size()) + " bytes; a generated module holds at most " +
                         std::to_string(pixel.size() + 10) + " bytes of baked assets, " +
                         std::to_string(pixel.size()) + " of them taken\")"),
            std::string::npos)
      << preview;
}

}  // namespace
}  // namespace kovix::codegen
