// `path` elements: the path data read into builder calls, the style, the automatic size and the
// errors that stay inside the element's block.

#include "codegen/paths.hpp"

#include <gtest/gtest.h>

#include "codegen/signals.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// In a fresh context the first path is always named __path_0; the returned text is the whole `let`
// block.
std::string path(std::string_view view) {
  ParsedComponent parsed(testing::view_text(view));
  NodeCode code = emit_path(parsed.context(), parsed.element());
  EXPECT_EQ(code.expr(), "__path_0");
  return code.statement_part();
}

// The text between the markers of one line of the block.
std::string between(const std::string& text, std::string_view open, std::string_view close) {
  const std::size_t start = text.find(open);
  // A missing marker returns a visible placeholder, so the comparison fails with a readable value
  // instead of throwing.
  if (start == std::string::npos) return "<no " + std::string(open) + ">";
  const std::size_t from = start + open.size();
  // If `close` is absent, find gives npos and substr takes the rest of the text.
  return text.substr(from, text.find(close, from) - from);
}
// Extracts the builder from `Arc::new(` up to the closing `);` of that line.
std::string builder(const std::string& block) { return between(block, "std::sync::Arc::new(", ");\n"); }
std::string layout(const std::string& block) { return between(block, "Canvas::new(", ", move |_r|"); }
std::string error(const std::string& block) { return between(block, "compile_error!(", ");\n"); }

// The data is built once into an Arc that the style closure clones. The Canvas size comes from the
// extent (10 × 10), and the fill rule defaults to Winding.
TEST(EmitPath, Block) {
  EXPECT_EQ(path("path d:\"M 0 0 L 10 0 L 10 10 Z\" fill:#ff0000"),
            "    let __path_0 = {\n"
            "        let __path_data = std::sync::Arc::new(PathData::new().move_to(Point::new(0.0, 0.0))"
            ".line_to(Point::new(10.0, 0.0)).line_to(Point::new(10.0, 10.0)).close());\n"
            "        Canvas::new(LayoutStyle::new().width(10.0).height(10.0), move |_r| "
            "Path::static_data(__path_data.clone(), move || PathStyle { fill: "
            "Some(Paint::Solid(Color::rgba(255.0 / "
            "255.0, 0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0))), stroke: None, shadow: None, fill_rule: "
            "FillRule::Winding }).view())?\n"
            "    };");
}

// The signal is cloned once for the Canvas closure and again for the style closure, since each
// `move` takes its own copy. `width:5` overrides the extent, while the height comes from the
// extent's y of 2.
TEST(EmitPath, SignalColoursAreClonedIntoBothClosures) {
  EXPECT_EQ(
      path("path d:\"M1 2\" stroke:$ink stroke_width:2 width:5"),
      "    let __path_0 = {\n"
      "        let __path_data = std::sync::Arc::new(PathData::new().move_to(Point::new(1.0, 2.0)));\n"
      "        Canvas::new(LayoutStyle::new().width(5.0).height(2.0), { let ink = ink.clone(); move |_r| "
      "Path::static_data(__path_data.clone(), { let ink = ink.clone(); move || PathStyle { fill: None, "
      "stroke: "
      "Some(Stroke::new(ink.get(), 2.0)), shadow: None, fill_rule: FillRule::Winding } }).view() })?\n"
      "    };");
}

// "M10-20.5.5,1" splits into 10, -20.5, .5 and 1, so the second pair is an implicit line. Infinite
// coordinates are written as f32::INFINITY and f32::NEG_INFINITY.
TEST(EmitPath, PathData) {
  const struct {
    const char* d;
    const char* builder;
  } cases[] = {
      {"m 10 20 30 40", "PathData::new().move_to(Point::new(10.0, 20.0)).line_to(Point::new(40.0, 60.0))"},
      {"M 10 20 30 40", "PathData::new().move_to(Point::new(10.0, 20.0)).line_to(Point::new(30.0, 40.0))"},
      {"M0,0h5v5h-5z",
       "PathData::new().move_to(Point::new(0.0, 0.0)).line_to(Point::new(5.0, 0.0)).line_to(Point::new(5.0, "
       "5.0)).line_to(Point::new(0.0, 5.0)).close()"},
      {"M 0 0 C 1 2 3 4 5 6 7 8 9 10 11 12",
       "PathData::new().move_to(Point::new(0.0, 0.0)).cubic_to(Point::new(1.0, 2.0), Point::new(3.0, 4.0), "
       "Point::new(5.0, 6.0)).cubic_to(Point::new(7.0, 8.0), Point::new(9.0, 10.0), Point::new(11.0, 12.0))"},
      {"M 1 1 q 1 0 2 2",
       "PathData::new().move_to(Point::new(1.0, 1.0)).quad_to(Point::new(2.0, 1.0), Point::new(3.0, 3.0))"},
      // After z the pen is back at the last move-to, so a relative command starts there.
      {"M 4 4 l 2 0 z l 1 1",
       "PathData::new().move_to(Point::new(4.0, 4.0)).line_to(Point::new(6.0, "
       "4.0)).close().line_to(Point::new("
       "5.0, 5.0))"},
      {"M10-20.5.5,1", "PathData::new().move_to(Point::new(10.0, -20.5)).line_to(Point::new(0.5, 1.0))"},
      {"M 0 0 L 1e40 -1e40",
       "PathData::new().move_to(Point::new(0.0, 0.0)).line_to(Point::new(f32::INFINITY, f32::NEG_INFINITY))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const std::string block = path("path d:\"" + std::string(c.d) + "\"");
    EXPECT_EQ(builder(block), c.builder);
    EXPECT_EQ(block.find("compile_error!"), std::string::npos);
  }
}

// A failed read or a missing `d:` yields a compile_error! holding "rsx: path `d` — " and the
// reader's message, except for the missing-attribute message. The element still compiles around an
// empty PathData::new().
TEST(EmitPath, DataThatDoesNotReadLeavesAnEmptyPathAndAnError) {
  const struct {
    const char* view;
    const char* message;
  } cases[] = {
      {"path fill:#fff", "rsx: a `path` needs a `d:` attribute with SVG path data"},
      {"path d:\"\"", "rsx: path `d` \u2014 is empty"},
      {"path d:\" ,\t\"", "rsx: path `d` \u2014 is empty"},
      {"path d:\"10 20\"", "rsx: path `d` \u2014 must begin with a moveto (`M`) command"},
      {"path d:\"M 0 0 # 1\"", "rsx: path `d` \u2014 unexpected character `#`"},
      {"path d:\"M 0 0 \u00e9\"", "rsx: path `d` \u2014 unexpected character `\u00e9`"},
      {"path d:\"M 0 0 Z 1\"", "rsx: path `d` \u2014 unexpected character `1`"},
      {"path d:\"M 0 0 A 1 1 0 0 0 1 1\"",
       "rsx: path `d` \u2014 unsupported command `A` (supported: M L H V C Q Z, absolute or relative)"},
      {"path d:\"M 0 0 s 1 1\"",
       "rsx: path `d` \u2014 unsupported command `S` (supported: M L H V C Q Z, absolute or relative)"},
      {"path d:\"M 0 0 L\"", "rsx: path `d` \u2014 `L` needs at least one coordinate pair"},
      {"path d:\"M 0 0 H\"", "rsx: path `d` \u2014 `H` needs at least one coordinate"},
      {"path d:\"M 0 0 v z\"", "rsx: path `d` \u2014 `V` needs at least one coordinate"},
      {"path d:\"M 0 0 C\"",
       "rsx: path `d` \u2014 `C` needs six coordinates (two control points and an endpoint)"},
      {"path d:\"M 0 0 q\"",
       "rsx: path `d` \u2014 `Q` needs four coordinates (a control point and an endpoint)"},
      {"path d:\"M 0 0 C 1 2 3 4 5\"", "rsx: path `d` \u2014 expected a number"},
      {"path d:\"M\"", "rsx: path `d` \u2014 expected a number"},
      {"path d:\"M 0 0 1e\"", "rsx: path `d` \u2014 invalid number `1e`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    const std::string block = path(c.view);
    // The message is compared as a Rust string literal, escaped as rust_string_literal writes it.
    EXPECT_EQ(error(block), rust_string_literal(c.message));
    EXPECT_EQ(builder(block), "PathData::new()");
    // The error sits first in the block and the canvas gets no size of its own.
    EXPECT_EQ(block.find("    let __path_0 = {\n        compile_error!("), 0u);
    EXPECT_EQ(layout(block), "LayoutStyle::new()");
  }
}

// The extent fills only the dimensions the element leaves unset, and a zero extent adds no size. A
// given percentage height is written first, with the width from the extent appended.
TEST(EmitPath, SizeFollowsTheExtentOnlyWhereNotGiven) {
  const struct {
    const char* view;
    const char* layout;
  } cases[] = {
      {"path d:\"M 0 0 L 24 12\"", "LayoutStyle::new().width(24.0).height(12.0)"},
      {"path d:\"M -5 -5 L -1 -2\"", "LayoutStyle::new()"},
      {"path d:\"M 0 0 L 24 12\" width:30", "LayoutStyle::new().width(30.0).height(12.0)"},
      {"path d:\"M 0 0 L 24 12\" height:50%",
       "LayoutStyle::new().height(SizeDimension::Percent(0.5)).width(24.0)"},
      // Control points count as well as end points.
      {"path d:\"M 0 0 Q 8 9 1 1\"", "LayoutStyle::new().width(8.0).height(9.0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(layout(path(c.view)), c.layout);
  }
}

// An unreadable stroke width falls back to 1.0, and a quoted one is trimmed. A stroke width
// without a stroke colour adds no stroke. `Even-Odd`, ` evenodd ` and `even_odd` all read as
// EvenOdd, and `nonzero` stays Winding.
TEST(EmitPath, StrokeAndFillRule) {
  const struct {
    const char* attributes;
    const char* style;
  } cases[] = {
      {"stroke:#000",
       "fill: None, stroke: Some(Stroke::new(Color::rgba(0.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, "
       "255.0 / 255.0), 1.0)), shadow: None, fill_rule: FillRule::Winding"},
      {"stroke:black stroke_width:thick",
       "fill: None, stroke: Some(Stroke::new(Color::BLACK, 1.0)), shadow: None, "
       "fill_rule: FillRule::Winding"},
      {"stroke:black stroke_width:\" 1.5 \"",
       "fill: None, stroke: Some(Stroke::new(Color::BLACK, 1.5)), shadow: None, fill_rule: "
       "FillRule::Winding"},
      {"stroke_width:3", "fill: None, stroke: None, shadow: None, fill_rule: FillRule::Winding"},
      {"fill:white fill_rule:Even-Odd",
       "fill: Some(Paint::Solid(Color::WHITE)), stroke: None, shadow: None, fill_rule: FillRule::EvenOdd"},
      {"fill_rule:\" evenodd \"", "fill: None, stroke: None, shadow: None, fill_rule: FillRule::EvenOdd"},
      {"fill_rule:even_odd", "fill: None, stroke: None, shadow: None, fill_rule: FillRule::EvenOdd"},
      {"fill_rule:nonzero", "fill: None, stroke: None, shadow: None, fill_rule: FillRule::Winding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(between(path("path d:\"M 0 0\" " + std::string(c.attributes)), "PathStyle { ", " }"), c.style);
  }
}

// Paths emitted in one context take increasing indices from a shared counter, so the second path
// is __path_1.
TEST(EmitPath, EachPathTakesTheNextName) {
  ParsedComponent parsed(testing::view_text("col\n    path d:\"M 0 0\"\n    path d:\"M 1 1\""));
  const component::ViewElement& col = parsed.element();
  ASSERT_EQ(col.children.size(), 2u);
  EXPECT_EQ(emit_path(parsed.context(), *col.children[0].get_if<component::ViewElement>()).expr(),
            "__path_0");
  EXPECT_EQ(emit_path(parsed.context(), *col.children[1].get_if<component::ViewElement>()).expr(),
            "__path_1");
}

}  // namespace
}  // namespace kovix::codegen
