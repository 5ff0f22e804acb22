// `canvas` elements: the drawing closure, each command kind, the coordinates and the children
// that are not commands.

#include "codegen/canvas.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// Parses a one-canvas view and emits it. The first canvas is always named `__canvas_0`, and the
// declaring statement is what the tests compare.
std::string canvas(std::string_view view) {
  ParsedComponent parsed(testing::view_text(view));
  NodeCode code = emit_canvas(parsed.context(), parsed.element());
  EXPECT_EQ(code.expr(), "__canvas_0");
  return code.statement_part();
}

// The command of the canvas's first child element.
std::string command(std::string_view child, std::optional<std::string> theme = std::nullopt) {
  // Nests the child four spaces under a bare `canvas` line so it parses as the canvas's first
  // child. The optional theme name lets `theme.` values resolve.
  ParsedComponent parsed(testing::view_text("canvas\n    " + std::string(child)), std::move(theme));
  // Yields null when the canvas has no children or its first child is not an element, such as a
  // comment.
  const component::ViewElement* element =
      parsed.element().children.empty() ? nullptr
                                        : parsed.element().children.front().get_if<component::ViewElement>();
  EXPECT_NE(element, nullptr);
  // Records the failure and returns an empty string rather than dereferencing null.
  return element ? emit_canvas_command(parsed.context(), *element) : "";
}

// `#f00` and `#00f` as emitted: each channel written as its value over 255.0, including alpha.
constexpr const char* kRed = "Color::rgba(255.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0)";
constexpr const char* kBlue = "Color::rgba(0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0)";

// With a single command, the closure returns that node directly with no group around it. `$bg`
// makes the closure block clone `bg` first, and a fill without a radius still gets
// `BorderRadius::zero()`.
TEST(EmitCanvas, OneCommandIsWrittenDirectly) {
  EXPECT_EQ(canvas("canvas width:100\n    rect fill:$bg"),
            "    let __canvas_0 = Canvas::new(LayoutStyle::new().width(100.0), { let bg = bg.clone(); move "
            "|__rect| {\n"
            "        let __w = __rect.width;\n"
            "        let __h = __rect.height;\n"
            "        RenderNode::rect(Rect { x: 0.0, y: 0.0, width: __w, height: __h }, "
            "RectStyle::default().with_fill(bg.get()).with_radius(BorderRadius::zero()))\n"
            "    } })?;");
}

// `$count` becomes `count.get()`, borrowed with `&(...)`, and is cloned before the closure.
// `total` and `label` are passed as written and not cloned. Nested layer children are indented
// four spaces regardless of depth.
TEST(EmitCanvas, TheClosureClonesWhatATextInterpolates) {
  EXPECT_EQ(
      canvas("canvas\n    text \"{$count} of {total}\" color:$ink\n    layer\n        text \"{label}\""),
      "    let __canvas_0 = Canvas::new(LayoutStyle::new(), { let ink = ink.clone(); let count = "
      "count.clone(); move |__rect| {\n"
      "        let __w = __rect.width;\n"
      "        let __h = __rect.height;\n"
      "        RenderNode::group([\n"
      "            RenderNode::text(&format!(\"{} of {}\", &(/*@RSX@EXPR:26:5@*/count.get()), "
      "/*@RSX@EXPR:37:5@*/total), Rect { x: 0.0, y: 0.0, width: __w, height: __h }, TextStyle::new(14.0, "
      "ink.get())),\n"
      "            RenderNode::layer(1.0, 0.0, [\n"
      "    RenderNode::text(&format!(\"{}\", /*@RSX@EXPR:81:5@*/label), Rect { x: 0.0, y: 0.0, width: __w, "
      "height: __h }, TextStyle::new(14.0, Color::BLACK)),\n"
      "]),\n"
      "        ])\n"
      "    } })?;");
}

// Two or more commands form a `RenderNode::group`. The comment and the whole `if`, including the
// rect inside it, emit nothing, and a stroked rect switches to the `RectStyle` struct literal.
TEST(EmitCanvas, SeveralCommandsFormAGroupAndOtherNodesAreSkipped) {
  EXPECT_EQ(canvas("canvas\n"
                   "    rect\n"
                   "    // a note\n"
                   "    if ready\n"
                   "        rect\n"
                   "    line color:$ink\n"
                   "    layer\n"
                   "        rect stroke:$edge"),
            "    let __canvas_0 = Canvas::new(LayoutStyle::new(), { let ink = ink.clone(); let edge = "
            "edge.clone(); "
            "move |__rect| {\n"
            "        let __w = __rect.width;\n"
            "        let __h = __rect.height;\n"
            "        RenderNode::group([\n"
            "            RenderNode::rect(Rect { x: 0.0, y: 0.0, width: __w, height: __h }, "
            "RectStyle::default()),\n"
            "            Line::new(move || Point::new(0.0, 0.0), move || Point::new(0.0, 0.0), move || "
            "Stroke::new(ink.get(), 1.0)).view(),\n"
            "            RenderNode::layer(1.0, 0.0, [\n"
            "    RenderNode::rect(Rect { x: 0.0, y: 0.0, width: __w, height: __h }, RectStyle { fill: None, "
            "stroke: "
            "Some(Stroke::new(edge.get(), 1.0)), shadow: None, radius: BorderRadius::zero() }),\n"
            "]),\n"
            "        ])\n"
            "    } })?;");
}

// The parameter line binds `w` and `h` to `__rect.width` and `__rect.height`; the empty slot and
// `depth` bind nothing. With nothing captured, the closure has no clone block.
TEST(EmitCanvas, WithoutCommandsTheParameterLineNamesTheSize) {
  EXPECT_EQ(canvas("canvas\n    |w, , h, depth|\n    if ready\n        rect"),
            "    let __canvas_0 = Canvas::new(LayoutStyle::new(), move |__rect| {\n"
            "        let w = __rect.width;\n"
            "        let h = __rect.height;\n"
            "        RenderNode::group([])\n"
            "    })?;");
  // A style reference becomes the call `style_board()` in place of `LayoutStyle`. No parameter
  // line means no size bindings at all.
  EXPECT_EQ(canvas("canvas @board"),
            "    let __canvas_0 = Canvas::new(style_board(), move |__rect| {\n"
            "        RenderNode::group([])\n"
            "    })?;");
}

// A missing x or y is 0.0, while a missing w or h is `__w` or `__h`. Plain and space-padded
// numbers become float literals, and "full" gives `__w` only for w and `__h` for x, y and h. A
// signal, an expression or any other word gives 0.0, and `inf` gives `f32::INFINITY`.
TEST(CanvasCoord, Forms) {
  const struct {
    const char* attributes;
    const char* x;
    const char* y;
    const char* w;
    const char* h;
  } cases[] = {
      {"", "0.0", "0.0", "__w", "__h"},
      {"x:4 y:\" 2.5 \" w:10 h:20", "4.0", "2.5", "10.0", "20.0"},
      {"x:full y:full w:full h:full", "__h", "__h", "__w", "__h"},
      {"x:$left w:__w/2 h:inf", "0.0", "0.0", "0.0", "f32::INFINITY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    ParsedComponent parsed(testing::view_text("rect " + std::string(c.attributes)));
    const auto& attributes = parsed.element().attributes;
    EXPECT_EQ(canvas_coord('x', attributes), c.x);
    EXPECT_EQ(canvas_coord('y', attributes), c.y);
    EXPECT_EQ(canvas_coord('w', attributes), c.w);
    EXPECT_EQ(canvas_coord('h', attributes), c.h);
  }
}

// A radius alone leaves the default style, and a radius written as " 4" gives zero. A stroke or a
// shadow switches to the struct literal. A shadow gets fixed offsets 0 and 4 and a black of alpha
// 0.25. A valid gradient overrides `fill`; a conic one, or one without `to`, falls back to the
// fill. A `mid_pos` that is not a number places `mid` at 0.5.
TEST(EmitCanvasCommand, Rect) {
  const std::string frame = "RenderNode::rect(Rect { x: 0.0, y: 0.0, width: __w, height: __h }, ";
  const struct {
    const char* child;
    std::string style;
  } cases[] = {
      {"rect", "RectStyle::default()"},
      {"rect radius:4", "RectStyle::default()"},
      {"rect fill:#f00",
       std::string("RectStyle::default().with_fill(") + kRed + ").with_radius(BorderRadius::zero())"},
      {"rect fill:#f00 radius:4",
       std::string("RectStyle::default().with_fill(") + kRed + ").with_radius(BorderRadius::all(4.0))"},
      {"rect fill:#f00 radius:\" 4\"",
       std::string("RectStyle::default().with_fill(") + kRed + ").with_radius(BorderRadius::zero())"},
      {"rect fill:#f00 stroke:#00f stroke_width:2",
       std::string("RectStyle { fill: Some(Paint::Solid(") + kRed + ")), stroke: Some(Stroke::new(" + kBlue +
           ", 2.0)), shadow: None, radius: BorderRadius::zero() }"},
      {"rect shadow_blur:2",
       "RectStyle { fill: None, stroke: None, shadow: Some(Shadow::new(0.0, 4.0, 2.0, Color::rgba(0.0, 0.0, "
       "0.0, "
       "0.25))), radius: BorderRadius::zero() }"},
      {"rect gradient:linear from:#f00 to:#00f fill:white x2:10",
       std::string(
           "RectStyle { fill: Some(Paint::Gradient(Gradient::linear(Point::new(0.0, 0.0), Point::new(10.0, "
           "0.0), &[(0.0, ") +
           kRed + "), (1.0, " + kBlue + ")]))), stroke: None, shadow: None, radius: BorderRadius::zero() }"},
      {"rect gradient:\" radial \" from:#f00 to:#00f mid:white mid_pos:x cx:5 cy:6 r:7",
       std::string(
           "RectStyle { fill: Some(Paint::Gradient(Gradient::radial(Point::new(5.0, 6.0), 7.0, &[(0.0, ") +
           kRed + "), (0.5, Color::WHITE), (1.0, " + kBlue +
           ")]))), stroke: None, shadow: None, radius: BorderRadius::zero() }"},
      {"rect gradient:conic from:#f00 to:#00f fill:white",
       "RectStyle::default().with_fill(Color::WHITE).with_radius(BorderRadius::zero())"},
      {"rect gradient:linear from:#f00 fill:white",
       "RectStyle::default().with_fill(Color::WHITE).with_radius(BorderRadius::zero())"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
    EXPECT_EQ(command(c.child), frame + c.style + ")");
  }
  // Coordinates land in the `Rect`, with "full" width taken from the drawing area.
  EXPECT_EQ(command("rect x:1 y:2 w:full h:3"),
            "RenderNode::rect(Rect { x: 1.0, y: 2.0, width: __w, height: 3.0 }, RectStyle::default())");
}

// A text defaults to "", size 14.0 and black. `t"..."` is emitted as a plain string, and
// `theme.body` resolves through `use_theme::<AppTheme>()` because a theme is given. A padded `x1`
// gives 0.0, and `nan` becomes `f32::NAN`.
TEST(EmitCanvasCommand, TextLineLayerAndOthers) {
  const struct {
    const char* child;
    std::string command;
    std::optional<std::string> theme = std::nullopt;
  } cases[] = {
      {"text",
       "RenderNode::text(\"\", Rect { x: 0.0, y: 0.0, width: __w, height: __h }, TextStyle::new(14.0, "
       "Color::BLACK))"},
      {"text \"Hi \\\"you\\\"\" x:2 size:18 color:$ink",
       "RenderNode::text(\"Hi \\\"you\\\"\", Rect { x: 2.0, y: 0.0, width: __w, height: __h }, "
       "TextStyle::new(18.0, "
       "ink.get()))"},
      // An interpolation is formatted each time the canvas draws, its signals read then.
      {"text \"{label}: {$count}\" x:4",
       "RenderNode::text(&format!(\"{}: {}\", /*@RSX@EXPR:25:5@*/label, &(/*@RSX@EXPR:35:5@*/count.get())), "
       "Rect { x: 4.0, y: 0.0, width: __w, height: __h }, TextStyle::new(14.0, Color::BLACK))"},
      // Doubled braces are one brace shown, as in a view `text`.
      {"text \"{{braces}}\"",
       "RenderNode::text(\"{braces}\", Rect { x: 0.0, y: 0.0, width: __w, height: __h }, "
       "TextStyle::new(14.0, "
       "Color::BLACK))"},
      {"text t\"greeting\" size:theme.body",
       "RenderNode::text(\"greeting\", Rect { x: 0.0, y: 0.0, width: __w, height: __h }, "
       "TextStyle::new(use_theme::<AppTheme>().body, Color::BLACK))",
       "AppTheme"},
      {"line x1:1 y1:2 x2:30 y2:nan stroke_width:3 color:#f00",
       std::string("Line::new(move || Point::new(1.0, 2.0), move || Point::new(30.0, f32::NAN), move || "
                   "Stroke::new(") +
           kRed + ", 3.0)).view()"},
      {"line x1:\" 1\"",
       "Line::new(move || Point::new(0.0, 0.0), move || Point::new(0.0, 0.0), move || "
       "Stroke::new(Color::BLACK, 1.0)).view()"},
      {"layer opacity:0.5 blur:4", "RenderNode::layer(0.5, 4.0, [])"},
      {"layer\n        rect\n        layer opacity:0.25\n            line\n            text",
       "RenderNode::layer(1.0, 0.0, [\n"
       "    RenderNode::rect(Rect { x: 0.0, y: 0.0, width: __w, height: __h }, RectStyle::default()),\n"
       "    RenderNode::layer(0.25, 0.0, [\n"
       "    Line::new(move || Point::new(0.0, 0.0), move || Point::new(0.0, 0.0), move || "
       "Stroke::new(Color::BLACK, "
       "1.0)).view(),\n"
       "    RenderNode::text(\"\", Rect { x: 0.0, y: 0.0, width: __w, height: __h }, TextStyle::new(14.0, "
       "Color::BLACK)),\n"
       "]),\n"
       "])"},
      {"row",
       "{ compile_error!(\"`row` is not a canvas child: a canvas draws `rect`, `text`, `line` and `layer`, "
       "and holds no widgets\"); RenderNode::group(vec![]) }"},
      {"Rect",
       "{ compile_error!(\"`Rect` is not a canvas child: a canvas draws `rect`, `text`, `line` and `layer`, "
       "and holds no widgets\"); RenderNode::group(vec![]) }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
    EXPECT_EQ(command(c.child, c.theme), c.command);
  }
}

}  // namespace
}  // namespace kovix::codegen
