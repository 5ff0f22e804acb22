/*
 * paint_code turns a box element's attributes into the text of a Rust closure that builds a
 * RectStyle, plus an optional `.with_opacity(...)` suffix. Transition declarations it needs are
 * appended to the caller's setup vector. shadow_code gives the shadow expression alone. The
 * helpers swap the long colour expressions for R and B before comparing.
 */
#include "codegen/paints.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// This is the exact text paint_code writes for #ff0000, each channel as n / 255.0; kBlue is the
// same for #0000ff.
constexpr std::string_view kRed = "Color::rgba(255.0 / 255.0, 0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0)";
constexpr std::string_view kBlue = "Color::rgba(0.0 / 255.0, 0.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0)";

std::string replace(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again and cannot loop.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Writes the red and blue hex codes as R and B so that the expected texts stay readable.
std::string short_colors(std::string text) {
  return replace(replace(std::move(text), kRed, "R"), kBlue, "B");
}

// An empty opacity means paint_code adds no with_opacity call.
struct PaintCase {
  const char* name;
  std::string element;
  std::string closure;
  std::string opacity = "";
};

// A fill or radius alone uses the RectStyle::default() builder. Any stroke, shadow or gradient
// switches to a full struct literal. Gradients bind the rect as `r`, while other styles ignore it
// with `_`. A gradient needs both `from` and `to`; an unknown kind drops the whole style. An
// unreadable `mid_pos` falls back to 0.5, and an unreadable stroke width to 1.0. A lone shadow
// colour gets offsets 0, 4 and blur 8. Signal colours are cloned into a block around the closure.
TEST(PaintCode, Forms) {
  // The two-stop list shared by the horizontal and radial cases.
  const std::string linear_stops = "&[(0.0, R), (1.0, B)]";
  const PaintCase cases[] = {
      {"nothing", "box", "move |_| RectStyle::default()"},
      {"solid fill", "box fill:#ff0000",
       "move |_| RectStyle::default().with_fill(R).with_radius(BorderRadius::zero())"},
      {"a gradient needs both ends", "box fill:#ff0000 gradient:vertical",
       "move |_| RectStyle::default().with_fill(R).with_radius(BorderRadius::zero())"},
      {"horizontal", "box gradient:horizontal from:#ff0000 to:#0000ff",
       "move |r| RectStyle { fill: Some(Paint::Gradient(Gradient::linear(Point::new(r.x, r.y + r.height * "
       "0.5), "
       "Point::new(r.x + r.width, r.y + r.height * 0.5), " +
           linear_stops + "))), stroke: None, shadow: None, radius: BorderRadius::zero() }"},
      {"vertical with a middle stop",
       "box gradient:vertical from:#ff0000 to:#0000ff mid:#ff0000 mid_pos:0.25",
       "move |r| RectStyle { fill: Some(Paint::Gradient(Gradient::linear(Point::new(r.x + r.width * 0.5, "
       "r.y), "
       "Point::new(r.x + r.width * 0.5, r.y + r.height), &[(0.0, R), (0.25, R), (1.0, B)]))), stroke: None, "
       "shadow: None, radius: BorderRadius::zero() }"},
      {"diagonal beats the fill",
       "box fill:#0000ff gradient:diagonal from:#ff0000 to:#0000ff mid:#0000ff mid_pos:abc",
       "move |r| RectStyle { fill: Some(Paint::Gradient(Gradient::linear(Point::new(r.x, r.y), "
       "Point::new(r.x + "
       "r.width, r.y + r.height), &[(0.0, R), (0.5, B), (1.0, B)]))), stroke: None, shadow: None, radius: "
       "BorderRadius::zero() }"},
      {"radial", "box gradient:radial from:#ff0000 to:#0000ff",
       "move |r| RectStyle { fill: Some(Paint::Gradient(Gradient::radial(Point::new(r.x + r.width * 0.5, r.y "
       "+ "
       "r.height * 0.5), r.width.min(r.height) * 0.5, " +
           linear_stops + "))), stroke: None, shadow: None, radius: BorderRadius::zero() }"},
      {"radial radius", "box gradient:radial from:#ff0000 to:#0000ff radial_radius:40",
       "move |r| RectStyle { fill: Some(Paint::Gradient(Gradient::radial(Point::new(r.x + r.width * 0.5, r.y "
       "+ "
       "r.height * 0.5), 40.0, " +
           linear_stops + "))), stroke: None, shadow: None, radius: BorderRadius::zero() }"},
      {"unknown gradient kind", "box gradient:conic from:#ff0000 to:#0000ff",
       "move |_| RectStyle::default()"},
      {"stroke with an unreadable width", "box stroke:#0000ff stroke_width:2px radius:6",
       "move |_| RectStyle { fill: None, stroke: Some(Stroke::new(B, 1.0)), shadow: None, radius: "
       "BorderRadius::all(6.0) }"},
      {"stroke width", "box fill:#ff0000 stroke:#0000ff stroke_width:2",
       "move |_| RectStyle { fill: Some(Paint::Solid(R)), stroke: Some(Stroke::new(B, 2.0)), shadow: None, "
       "radius: "
       "BorderRadius::zero() }"},
      {"shadow colour alone", "box shadow_color:#0000ff",
       "move |_| RectStyle { fill: None, stroke: None, shadow: Some(Shadow::new(0.0, 4.0, 8.0, B)), radius: "
       "BorderRadius::zero() }"},
      {"shadow offsets", "box shadow_x:1 shadow_y:-2 shadow_blur:3.5",
       "move |_| RectStyle { fill: None, stroke: None, shadow: Some(Shadow::new(1.0, -2.0, 3.5, "
       "Color::rgba(0.0, 0.0, "
       "0.0, 0.25))), radius: BorderRadius::zero() }"},
      {"radius expression", "box fill:#ff0000 radius(corner * 2.0)",
       "move |_| RectStyle::default().with_fill(R).with_radius(BorderRadius::all(corner * 2.0))"},
      {"signal colours are cloned", "box fill:$accent stroke:$edge color:$text",
       "{ let accent = accent.clone(); let edge = edge.clone(); let text = text.clone(); move |_| RectStyle "
       "{ fill: "
       "Some(Paint::Solid(accent.get())), stroke: Some(Stroke::new(edge.get(), 1.0)), shadow: None, radius: "
       "BorderRadius::zero() } }"},
      {"constant opacity", "box opacity:0.5", "move |_| RectStyle::default()", ".with_opacity(|| 0.5)"},
      {"whole opacity", "box opacity:1", "move |_| RectStyle::default()", ".with_opacity(|| 1.0)"},
      {"signal opacity", "box opacity:$fade", "move |_| RectStyle::default()",
       ".with_opacity({ let fade = fade.clone(); move || fade.get() })"},
      {"expression opacity", "box opacity:level", "move |_| RectStyle::default()",
       ".with_opacity({ move || level })"},
      {"opacity without a value", "box opacity", "move |_| RectStyle::default()", ""},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedComponent parsed(testing::view_text(c.element));
    std::vector<std::string> setup;
    // An empty TransitionMap is passed, so no case may declare setup lines.
    const PaintCode got = paint_code(parsed.context(), parsed.element().attributes, {}, setup);
    EXPECT_EQ(short_colors(got.paint_closure), c.closure);
    EXPECT_EQ(got.opacity_suffix, c.opacity);
    EXPECT_TRUE(setup.empty());
  }
}

// A [style] number named by a radius or opacity value is emitted as its `SIZE_` constant,
// uppercased, instead of the number itself.
TEST(PaintCode, NumberStyleConstantsByName) {
  ParsedComponent parsed(
      "[style]\ncorner: 6\nfade: 0.5\n[view]\nbox fill:#ff0000 radius:corner opacity:fade\n");
  std::vector<std::string> setup;
  const PaintCode got = paint_code(parsed.context(), parsed.element().attributes, {}, setup);
  EXPECT_EQ(short_colors(got.paint_closure),
            "move |_| RectStyle::default().with_fill(R).with_radius(BorderRadius::all(SIZE_CORNER))");
  EXPECT_EQ(got.opacity_suffix, ".with_opacity(|| SIZE_FADE)");
}

// Only scope names that the opacity expression uses are cloned: `item` is cloned, `i` is not.
TEST(PaintCode, ScopeNamesOfOpacityAreCloned) {
  ParsedComponent parsed(testing::view_text("box opacity:item.alpha"));
  parsed.context().scope_names = {"item", "i"};
  std::vector<std::string> setup;
  EXPECT_EQ(paint_code(parsed.context(), parsed.element().attributes, {}, setup).opacity_suffix,
            ".with_opacity({ let item = item.clone(); move || item.alpha })");
}

// Transition indices follow fill, stroke, opacity order, not the attribute order, since stroke is
// written first. Each Animated starts at the attribute's value and is retargeted to it on every
// read.
TEST(PaintCode, TransitionsDeclareFillThenStrokeThenOpacity) {
  ParsedComponent parsed(testing::view_text("box stroke:#0000ff opacity:0.5 fill:#ff0000"));
  const TransitionMap transitions = {{"fill", "F"}, {"stroke", "S"}, {"opacity", "O"}};
  std::vector<std::string> setup;
  const PaintCode got = paint_code(parsed.context(), parsed.element().attributes, transitions, setup);
  EXPECT_EQ(
      short_colors(got.paint_closure),
      "move |_| RectStyle { fill: Some(Paint::Solid({ __transition_0.retarget(R); __transition_0.get() })), "
      "stroke: Some(Stroke::new({ __transition_1.retarget(B); __transition_1.get() }, 1.0)), shadow: None, "
      "radius: BorderRadius::zero() }");
  EXPECT_EQ(got.opacity_suffix,
            ".with_opacity(move || { __transition_2.retarget(0.5); __transition_2.get() })");
  ASSERT_EQ(setup.size(), 3u);
  EXPECT_EQ(short_colors(setup[0]), "let __transition_0 = motion::Animated::new(R, F);");
  EXPECT_EQ(short_colors(setup[1]), "let __transition_1 = motion::Animated::new(B, S);");
  EXPECT_EQ(setup[2], "let __transition_2 = motion::Animated::new(0.5, O);");
}

// A fill transition with no fill attribute declares nothing, so the opacity transition takes index
// 0.
TEST(PaintCode, TransitionsWithoutTheirValueDeclareNothing) {
  ParsedComponent parsed(testing::view_text("box opacity:$fade"));
  const TransitionMap transitions = {{"fill", "F"}, {"opacity", "O"}};
  std::vector<std::string> setup;
  const PaintCode got = paint_code(parsed.context(), parsed.element().attributes, transitions, setup);
  EXPECT_EQ(got.paint_closure, "move |_| RectStyle::default()");
  EXPECT_EQ(got.opacity_suffix,
            ".with_opacity({ let fade = fade.clone(); move || { __transition_0.retarget(fade.get()); "
            "__transition_0.get() } })");
  // A signal opacity seeds its Animated with the signal's current value, `fade.get()`.
  EXPECT_EQ(setup, std::vector<std::string>{"let __transition_0 = motion::Animated::new(fade.get(), O);"});
}

// With a `shadow`/`shadows` attribute present the default shadow is emitted; the near miss `shado`
// yields nullopt.
TEST(ShadowCode, OnlyForShadowNames) {
  ParsedComponent parsed(testing::view_text("box shadow shadows:1 fill:#fff"));
  EXPECT_EQ(shadow_code(parsed.context(), parsed.element().attributes),
            "Some(Shadow::new(0.0, 4.0, 8.0, Color::rgba(0.0, 0.0, 0.0, 0.25)))");
  ParsedComponent none(testing::view_text("box shado:1 fill:#fff"));
  EXPECT_EQ(shadow_code(none.context(), none.element().attributes), std::nullopt);
}

}  // namespace
}  // namespace kovix::codegen
