// `svg` elements: the block around `Svg::new`, its tint, fit and stroke width, and its source.

#include "codegen/svg_element.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"
#include "support/temp_tree.hpp"
#include "svg_fixtures.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

std::string svg(std::string_view view, std::optional<std::filesystem::path> assets_dir = std::nullopt) {
  ParsedComponent parsed(testing::view_text(view));
  parsed.context().assets_dir = std::move(assets_dir);
  NodeCode code = emit_svg_element(parsed.context(), parsed.element());
  EXPECT_EQ(code.expr(), "__svg_0");
  return code.statement_part();
}

TEST(EmitSvgElement, WithoutSourceShowsTheSurroundingData) {
  EXPECT_EQ(svg("svg"),
            "    let __svg_0 = {\n"
            "        let __src = __svg_data.clone();\n"
            "        Svg::new(\n"
            "            LayoutStyle::new(),\n"
            "            move || __src.clone(),\n"
            "            || None,\n"
            "            move || ObjectFit::Contain,\n"
            "        )?\n"
            "    };");
}

TEST(EmitSvgElement, TintFitAndStroke) {
  EXPECT_EQ(svg("svg src:$icon tint:$accent fit:fill stroke:2 width:24"),
            "    let __svg_0 = {\n"
            "        Svg::new(\n"
            "            LayoutStyle::new().width(24.0),\n"
            "            { let icon = icon.clone(); move || icon.get() },\n"
            "            { let accent = accent.clone(); move || Some(accent.get()) },\n"
            "            move || ObjectFit::Fill,\n"
            "        )?.with_stroke(move || (2.0).into())\n"
            "    };");
  const struct {
    const char* attributes;
    const char* tint;
    const char* suffix;
  } cases[] = {
      {"tint:\"\"", "|| None", ")?\n"},
      {"tint:\" #f00 \"", "move || Some(Color::rgba(255.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0))",
       ")?\n"},
      {"tint:white stroke:\"\"", "move || Some(Color::WHITE)", ")?.with_stroke(|| None)\n"},
      {"stroke:$weight", "|| None",
       ")?.with_stroke({ let weight = weight.clone(); move || (weight.get()).into() })\n"},
      {"stroke:\" 1.5 \" stroke:3", "|| None", ")?.with_stroke(move || (1.5).into())\n"},
      {"stroke(width * 2.0)", "|| None", ")?.with_stroke(move || (width * 2.0).into())\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string block = svg("svg " + std::string(c.attributes));
    EXPECT_NE(block.find("            " + std::string(c.tint) + ",\n"), std::string::npos) << block;
    EXPECT_NE(block.find(c.suffix), std::string::npos) << block;
  }
}

TEST(EmitSvgElement, QuotedSourceIsBakedInsideTheBlock) {
  kovix::testing::TempTree tree;
  tree.write("dot.svg", kovix::testing::svg_document(R"(<rect width="1" height="1" fill="#00ff00"/>)",
                                                     R"(width="1" height="1")"));
  EXPECT_EQ(
      svg("svg src:\"dot.svg\" @icon", tree.root()),
      "    let __svg_0 = {\n"
      "        static BAKED_SVG_0: std::sync::LazyLock<std::sync::Arc<SvgData>> = "
      "std::sync::LazyLock::new(|| "
      "std::sync::Arc::new(SvgData::from_baked_vector((1.0f32, 1.0f32), vec![DrawCommand::Path { data: "
      "std::sync::Arc::new(PathData::new().move_to(Point::new(0.0f32, 0.0f32)).line_to(Point::new(1.0f32, "
      "0.0f32)).line_to(Point::new(1.0f32, 1.0f32)).line_to(Point::new(0.0f32, 1.0f32)).close()), style: "
      "std::sync::Arc::new(PathStyle { fill: Some(Paint::Solid(Color::rgba(0.0f32, 1.0f32, 0.0f32, "
      "1.0f32))), "
      "stroke: None, shadow: None, fill_rule: FillRule::Winding }) },])));\n"
      "        Svg::new(\n"
      "            style_icon(),\n"
      "            move || std::sync::Arc::clone(&BAKED_SVG_0),\n"
      "            || None,\n"
      "            move || ObjectFit::Contain,\n"
      "        )?\n"
      "    };");
  EXPECT_EQ(svg("svg src:\"gone.svg\"", tree.root()),
            "    let __svg_0 = {\n"
            "        Svg::new(\n"
            "            LayoutStyle::new(),\n"
            "            move || compile_error!(\"rsx: SVG asset `gone.svg` not found at " +
                (tree.root() / "gone.svg").string() +
                ": No such file or directory (os error 2)\"),\n"
                "            || None,\n"
                "            move || ObjectFit::Contain,\n"
                "        )?\n"
                "    };");
}

}  // namespace
}  // namespace kovix::codegen
