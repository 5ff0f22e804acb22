// Container blocks on exact texts, before the source map removes their markers.

#include "codegen/containers.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;

// The code generated for `#fff` and `#eef`, each channel divided by 255, as the paint tests below
// expect it.
constexpr std::string_view kWhite = "Color::rgba(255.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0)";
constexpr std::string_view kPale = "Color::rgba(238.0 / 255.0, 238.0 / 255.0, 255.0 / 255.0, 255.0 / 255.0)";

// The setup of the view's first element, emitted as a container at depth 1.
std::string block(std::string_view view, std::string_view style = "") {
  // The optional style text comes before the "[view]" header, so its classes reach the context
  // that the emitter reads.
  ParsedComponent parsed(std::string(style) + testing::view_text(view));
  const component::ViewElement& element = parsed.element();
  // The third argument is true only for a `box` tag, which the tests below emit as a
  // `StyledContainer` bound to `__sbox_N`.
  NodeCode code = emit_container(parsed.context(), element, element.tag == "box");
  // These three checks make sure the emitter leaves the context as it found it: depth back at 1
  // and no child target still pushed.
  EXPECT_TRUE(code.is_item());
  EXPECT_EQ(parsed.context().depth, 1u);
  EXPECT_TRUE(parsed.context().child_targets.empty());
  return code.statement_part();
}

// The container line of a block without children: its second line.
std::string container_line(std::string_view view, std::string_view style = "") {
  const std::string text = block(view, style);
  // For a childless block, the first line is `let __x = {` and the second holds the container
  // expression. If no second newline exists, `find` returns npos and `substr` runs to the end of
  // the text.
  const std::size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Static children are emitted as their own blocks, each between PUSH and POP markers. The parent
// then lists their bound names in `children![...]`, in view order.
TEST(EmitContainer, PlainColumnWithStaticChildren) {
  EXPECT_EQ(
      block("col\n    row\n    box\n"),
      "    let __col_0 = {\n"
      "//@RSX@PUSH:2\n"
      "        let __row_0 = {\n"
      "            Container::new(LayoutStyle::new().flex_row(), children![])?\n"
      "        };\n"
      "//@RSX@POP\n"
      "//@RSX@PUSH:3\n"
      "        let __sbox_0 = {\n"
      "            StyledContainer::new(LayoutStyle::new().flex_column(), move |_| RectStyle::default(), "
      "children![])?\n"
      "        };\n"
      "//@RSX@POP\n"
      "        Container::new(LayoutStyle::new().flex_column(), children![__row_0, __sbox_0])?\n"
      "    };");
}

// Only `on_press` leaves a container plain, and any other handler or a shadow key makes it styled.
// Handlers are chained in one fixed order whatever order they were written in. Each EXPR marker
// gives offset and length in the component text; for example, `handler` starts after "[view]\n" (7
// bytes) and "col on_press:" (13 bytes), giving 20:7.
TEST(EmitContainer, WhatMakesAContainerStyled) {
  const struct {
    const char* name;
    std::string view;
    std::string line;
  } cases[] = {
      {"press alone stays plain", "col on_press:handler",
       "        Container::new(LayoutStyle::new().flex_column(), "
       "children![])?.maybe_on_press(/*@RSX@EXPR:20:7@*/"
       "handler)"},
      {"press with a signal", "col on_press($count += 1)",
       "        Container::new(LayoutStyle::new().flex_column(), children![])?.on_press({ let count = "
       "count.clone(); "
       "move || count.update(|__v| *__v += 1) })"},
      {"another handler", "col on_key:key_handler",
       "        StyledContainer::new(LayoutStyle::new().flex_column(), move |_| RectStyle::default(), "
       "children![])?"
       ".maybe_on_key(/*@RSX@EXPR:18:11@*/key_handler)"},
      {"a shadow name", "row shadow_blur:4",
       "        StyledContainer::new(LayoutStyle::new().flex_row(), move |_| RectStyle { fill: None, stroke: "
       "None, "
       "shadow: Some(Shadow::new(0.0, 4.0, 4.0, Color::rgba(0.0, 0.0, 0.0, 0.25))), radius: "
       "BorderRadius::zero() "
       "}, children![])?"},
      {"a colour that paints nothing", "grid color:#fff",
       "        Container::new(LayoutStyle::new().flex_row(), children![])?"},
      {"every handler in its place",
       "col on_long_press:l on_focus:f on_scroll:s on_drag_end:e on_drag:d on_key:k on_hover:h on_press:p",
       "        StyledContainer::new(LayoutStyle::new().flex_column(), move |_| RectStyle::default(), "
       "children![])?"
       ".maybe_on_press(/*@RSX@EXPR:103:1@*/p).maybe_on_hover(/*@RSX@EXPR:92:1@*/h)"
       ".maybe_on_key(/*@RSX@EXPR:81:1@*/k).maybe_on_drag(/*@RSX@EXPR:72:1@*/d)"
       ".maybe_on_drag_end(/*@RSX@EXPR:62:1@*/e).maybe_on_scroll(/*@RSX@EXPR:48:1@*/s)"
       ".maybe_on_focus(/*@RSX@EXPR:36:1@*/f).maybe_on_long_press(/*@RSX@EXPR:25:1@*/l)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(container_line(c.view), c.line);
  }
}

// Both interaction styles are built next to the own paint. Hover sets its own fill, so it starts
// from the default paint. Active sets only a radius, so it starts from the own paint and keeps its
// white fill.
TEST(EmitContainer, InteractionStylesOverrideTheOwnPaint) {
  const std::string line =
      container_line("box fill:#fff hover_style(fill:#eef radius:8) active_style:radius:2");
  const std::string own = "move |_| RectStyle::default().with_fill(" + std::string(kWhite) + ")";
  EXPECT_EQ(line, "        StyledContainer::new(LayoutStyle::new().flex_column(), " + own +
                      ".with_radius(BorderRadius::zero()), children![])?"
                      ".on_hover_style(move |_| RectStyle::default().with_fill(" +
                      std::string(kPale) +
                      ").with_radius(BorderRadius::all(8.0)))"
                      ".on_active_style(" +
                      own + ".with_radius(BorderRadius::all(2.0)))");
}

// The five `box_transform` arguments follow this order: rotation, scale x, scale y, translate x,
// translate y. A lone `scale:2` fills both scales; `scale_y:1` overrides only the second. Signal
// values are cloned into a block around the closure and read with `get()`.
TEST(EmitContainer, Transforms) {
  EXPECT_EQ(container_line("col scale:2"),
            "        StyledContainer::new(LayoutStyle::new().flex_column(), move |_| RectStyle::default(), "
            "children![])?"
            ".with_transform(move |__r: Rect| box_transform(__r, (0) as f32, (2) as f32, (2) as f32, (0) as "
            "f32, (0) "
            "as f32))");
  EXPECT_EQ(
      container_line("col scale:$s scale_y:1 rotate:$turn translate_x(-4) translate_y:dy"),
      "        StyledContainer::new(LayoutStyle::new().flex_column(), move |_| RectStyle::default(), "
      "children![])?"
      ".with_transform({ let turn = turn.clone(); let s = s.clone(); move |__r: Rect| box_transform(__r, "
      "(turn.get()) as f32, (s.get()) as f32, (1) as f32, (-4) as f32, (dy) as f32) })");
}

// `scale` animates both scale arguments, so it needs two animated values, while `fill` takes 1s,
// i.e. 1000 ms. A transition with no matching value, here `color`, becomes a `compile_error!` line
// instead of being dropped.
TEST(EmitContainer, TransitionsOfTheTransformAndThePaint) {
  EXPECT_EQ(block("box fill:#fff scale:$s scale_y:1 transition: scale 200ms, fill 1s, color 5ms"),
            "    let __sbox_0 = {\n"
            "        compile_error!(\"transition:color has no matching `color:` value on this element to "
            "animate\");\n"
            "        let __transition_0 = motion::Animated::new((s.get()) as f32, motion::tween("
            "std::time::Duration::from_millis(200), motion::Easing::EaseOut));\n"
            "        let __transition_1 = motion::Animated::new((1) as f32, motion::tween("
            "std::time::Duration::from_millis(200), motion::Easing::EaseOut));\n"
            "        let __transition_2 = motion::Animated::new(" +
                std::string(kWhite) +
                ", motion::tween("
                "std::time::Duration::from_millis(1000), motion::Easing::EaseOut));\n"
                "        StyledContainer::new(LayoutStyle::new().flex_column(), move |_| "
                "RectStyle::default().with_fill({ "
                "__transition_2.retarget(" +
                std::string(kWhite) +
                "); __transition_2.get() }).with_radius("
                "BorderRadius::zero()), children![])?"
                ".with_transform({ let s = s.clone(); move |__r: Rect| box_transform(__r, (0) as f32, { "
                "__transition_0.retarget((s.get()) as f32); __transition_0.get() }, { "
                "__transition_1.retarget((1) as "
                "f32); __transition_1.get() }, (0) as f32, (0) as f32) })\n"
                "    };");
}

// Tracking into a signal registers the container's layout node and keeps an effect that copies its
// rect into the signal. `$$` names no signal, so no tracking code is emitted at all.
TEST(EmitContainer, RectTracking) {
  EXPECT_EQ(block("col track_rect:$area"),
            "    let __col_0 = {\n"
            "        let __tracked = Container::new(LayoutStyle::new().flex_column(), children![])?;\n"
            "        let __rect = track_layout(__tracked.layout_node()).expect(\"a container registers its "
            "rect\");\n"
            "        let area = area.clone();\n"
            "        __tracked.keeping(effect(move || area.set(__rect.get())))\n"
            "    };");
  EXPECT_EQ(block("col track_rect:$$"),
            "    let __col_0 = {\n"
            "        Container::new(LayoutStyle::new().flex_column(), children![])?\n"
            "    };");
}

// A `let` line among the children switches from `children![...]` to a mutable `__children` vector
// that the statements can push into.
TEST(EmitContainer, ChildModes) {
  EXPECT_EQ(block("row\n    let x = 1\n"),
            "    let __row_0 = {\n"
            "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "        /*@RSX@EXPR:15:9@*/let x = 1;\n"
            "//@RSX@POP\n"
            "        Container::new(LayoutStyle::new().flex_row(), __children)?\n"
            "    };");
  // Beside a reactive fragment the children go into the slot list, under the name its target has.
  const std::string list = target_of(ChildrenMode::Slots)->name;
  const std::string slots = block("row\n    if $open\n        col\n");
  EXPECT_TRUE(
      slots.starts_with("    let __row_0 = {\n        let mut " + list + ": Vec<ChildSlot> = Vec::new();\n"))
      << slots;
  EXPECT_TRUE(
      slots.ends_with("        Container::from_slots(LayoutStyle::new().flex_row(), " + list + ")?\n    };"))
      << slots;
}

// A class supplies the `style_card()` layout base, and its paint key `radius` also makes the
// container styled.
TEST(EmitContainer, ClassesGivePaintAndStyle) {
  EXPECT_EQ(container_line("col @card", "[style]\n@card\n    pad: 4\n    radius: 6\n"),
            "        StyledContainer::new(style_card().flex_column(), move |_| RectStyle::default(), "
            "children![])?");
}

}  // namespace
}  // namespace kovix::codegen
