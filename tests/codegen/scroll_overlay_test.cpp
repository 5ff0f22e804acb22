// Scroll areas and overlays: the one-line and the viewport-closure constructors, the keep key, the
// content of each children mode, where the viewport reaches, and the overlay's child list.

#include "codegen/scroll_overlay.hpp"

#include <gtest/gtest.h>

#include "codegen/view_body.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;
using testing::view_text;

// The function body of the view.
std::string body(std::string_view view) {
  // The view is parsed and emitted whole. Afterwards the context must be back at depth 1, with no
  // viewport and no child target left set.
  ParsedComponent component(view_text(view));
  CodegenContext& context = component.context();
  std::string out = emit_view_body(context, component.file().view);
  EXPECT_EQ(context.depth, 1u);
  EXPECT_FALSE(context.viewport.has_value());
  EXPECT_TRUE(context.child_targets.empty());
  return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A scroll holding just a comment passes an empty `children![]` inline, and `pad:4` becomes
// `padding_all(4.0)`.
TEST(ScrollOverlay, ScrollOfCommentsAndLetLinesWholeText) {
  // Only items make the content; a child's statements stay (a comment here, a compile error
  // elsewhere) without adding to it.
  EXPECT_EQ(body("scroll pad:4\n  // nothing yet\n"),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = {\n"
            "        // nothing yet\n"
            "        LayoutScrollArea::new(LayoutStyle::new().padding_all(4.0), "
            "Box::new(Container::column(children![])?))?\n"
            "    };\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(__node_0))");
  // A `let` makes the scroll a statement block. The child is written into a local `__children`,
  // which is wrapped in `__scroll_content`, and the block's last expression is the scroll area.
  EXPECT_EQ(body("scroll\n  let n = 1\n"),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = {\n"
            "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "        /*@RSX@EXPR:16:9@*/let n = 1;\n"
            "//@RSX@POP\n"
            "        let __scroll_content = Container::column(__children)?;\n"
            "        LayoutScrollArea::new(LayoutStyle::new(), Box::new(__scroll_content))?\n"
            "    };\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(__node_0))");
}

TEST(ScrollOverlay, ScrollContentByItsChildren) {
  // A single item is boxed directly as the content, with no column around it.
  const std::string one = body("scroll\n  col\n");
  EXPECT_TRUE(contains(one, "        LayoutScrollArea::new(LayoutStyle::new(), Box::new(__col_0))?\n    };"))
      << one;
  // Two items become a column built from `children!`.
  const std::string two = body("scroll\n  col\n  row\n");
  EXPECT_TRUE(contains(two, "Box::new(Container::column(children![__col_0, __row_0])?))?\n")) << two;
  // A reactive child makes the content a slot list.
  const std::string slots = body("scroll\n  if $open\n    col\n");
  // The `if` is written into `__slot_list`, and the content becomes `Container::from_slots` over
  // that list.
  EXPECT_TRUE(
      contains(slots,
               "        let __scroll_content = Container::from_slots(LayoutStyle::new().flex_column(), "
               "__slot_list)?;\n"
               "        LayoutScrollArea::new(LayoutStyle::new(), Box::new(__scroll_content))?\n"))
      << slots;
}

TEST(ScrollOverlay, KeepKeys) {
  struct Case {
    std::string_view view;
    std::string_view key;
  };
  // A bare keep name is quoted, and a quoted one is kept with its escapes. Of two `keep`
  // attributes, the first one wins. Any keep key switches to `new_kept`, whose content closure
  // ignores its viewport argument.
  const Case cases[] = {
      {"scroll keep:feed\n  col\n", "\"feed\""},
      {"scroll keep:\"feed\"\n  col\n", "\"feed\""},
      {"scroll keep:\"a\\\"b\\\\c\"\n  col\n", "\"a\\\"b\\\\c\""},
      {"scroll keep:first keep:second\n  col\n", "\"first\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const std::string out = body(c.view);
    EXPECT_TRUE(
        contains(out, "        LayoutScrollArea::new_kept(" + std::string(c.key) +
                          ", LayoutStyle::new(), |_| Ok(Box::new(__col_0) as Box<dyn LayoutItem>))?\n"))
        << out;
  }
}

TEST(ScrollOverlay, VirtualLoopBelowAScrollGetsTheViewport) {
  // A virtual loop under the scroll switches the scroll to the closure form, which receives
  // `__viewport`. The content is then built inside the closure: the VirtualList is pushed into the
  // slot list as `ChildSlot::stat`, and the closure returns the boxed content.
  EXPECT_EQ(body("scroll keep:feed\n  for row in $rows key row virtual row_height:24\n    let r = row\n"),
            "//@RSX@PUSH:1\n"
            "    let __node_0 = {\n"
            "        LayoutScrollArea::new_kept(\"feed\", LayoutStyle::new(), |__viewport| {\n"
            "        let mut __slot_list: Vec<ChildSlot> = Vec::new();\n"
            "//@RSX@PUSH:2\n"
            "        let __node_1 = VirtualList::new(\n"
            "            LayoutStyle::new().flex_column(),\n"
            "            __viewport.clone(),\n"
            "            (24) as f32,\n"
            "            2,\n"
            "            { let rows = rows.clone(); move || rows.get() },\n"
            "            |row| row.to_owned(),\n"
            "            move |__index: usize, row| -> Result<Box<dyn LayoutItem>, LayoutError> {\n"
            "                let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:3\n"
            "                /*@RSX@EXPR:77:11@*/let r = row;\n"
            "//@RSX@POP\n"
            "                Ok(box_item(Container::new(LayoutStyle::new().flex_column(), __children)?))\n"
            "            },\n"
            "        )?;\n"
            "//@RSX@POP\n"
            "        __slot_list.push(ChildSlot::stat(box_item(__node_1)));\n"
            "        let __scroll_content = Container::from_slots(LayoutStyle::new().flex_column(), "
            "__slot_list)?;\n"
            "            Ok(Box::new(__scroll_content) as Box<dyn LayoutItem>)\n"
            "        })?\n"
            "    };\n"
            "//@RSX@POP\n"
            "    Ok(Box::new(__node_0))");

  // Deeper below, and with a blank row height (an ordinary list), the block form is chosen too.
  const std::string deep =
      body("scroll\n  col\n    if ready\n      for r in $rows virtual row_height:\n        col\n");
  // The closure form is chosen even for an unkeyed loop with a blank row height, several levels
  // below the scroll. Without a keep key it is `new_with`.
  EXPECT_TRUE(contains(deep, "        LayoutScrollArea::new_with(LayoutStyle::new(), |__viewport| {\n"))
      << deep;
  // Below the plain `if` the innermost target is the column's `__children`.
  EXPECT_TRUE(contains(deep, "let __node_1 = ReactiveList::positional(\n")) << deep;
}

TEST(ScrollOverlay, TheViewportReachesNoFurtherThanItsScroll) {
  // The virtual loop is inside the nested scroll: that one provides the viewport, the outer one
  // keeps the one-line form. A virtual loop after the scroll has no viewport.
  const std::string out = body(
      "col\n"
      "  scroll\n"
      "    scroll\n"
      "      for r in $rows key r virtual row_height:8\n"
      "        col\n"
      "  for r in $rows key r virtual row_height:8\n"
      "    col\n");
  // Only the inner scroll, which holds the virtual loop, takes the closure form, at the deeper
  // indent.
  EXPECT_TRUE(contains(out, "            LayoutScrollArea::new_with(LayoutStyle::new(), |__viewport| {\n"))
      << out;
  // The outer scroll's content is the inner scroll's node, in the one-line form.
  EXPECT_TRUE(contains(out, "        LayoutScrollArea::new(LayoutStyle::new(), Box::new(__node_1))?\n"))
      << out;
  // The second virtual loop, a sibling after the outer scroll, gets the missing-viewport error.
  EXPECT_TRUE(contains(out, "compile_error!(\"a `virtual` loop needs an enclosing `scroll`")) << out;
}

TEST(ContainsVirtualList, LooksThroughEverythingButNestedScrolls) {
  struct Case {
    std::string_view view;
    bool expected;
  };
  // contains_virtual_list finds a `virtual` loop through nested loops, both `if` branches, any
  // `match` arm and plain containers, and it counts one with a blank row height too. A loop inside
  // a `scroll` does not count, and neither does a `let` or a comment that mentions `virtual`.
  const Case cases[] = {
      {"for r in $rows virtual row_height:8\n  col\n", true},
      {"for r in $rows virtual row_height:\n  col\n", true},
      {"for r in $rows\n  col\n", false},
      {"for r in rows\n  for s in $r virtual row_height:8\n    col\n", true},
      {"if a\n  col\nelse\n  for r in $rows virtual row_height:8\n    col\n", true},
      {"match m\n  A =>\n    col\n  _ =>\n    for r in $rows virtual row_height:8\n      col\n", true},
      {"row\n  col\n    for r in $rows virtual row_height:8\n      col\n", true},
      {"scroll\n  for r in $rows virtual row_height:8\n    col\n", false},
      {"let x = 1\n", false},
      {"// virtual\n", false},
  };
  for (const Case& c : cases) {
    ParsedComponent component(view_text(c.view));
    // Each view must parse to at least one node before its first node is checked.
    ASSERT_FALSE(component.file().view.empty()) << c.view;
    EXPECT_EQ(contains_virtual_list(component.file().view.front()), c.expected) << c.view;
  }
}

TEST(ScrollAreaConstructors, CallAndBlock) {
  // Without a keep key the call form passes the content box straight to `new`. With one, it wraps
  // the content in a closure for `new_kept`.
  EXPECT_EQ(scroll_area_call("S", std::nullopt, "C"), "LayoutScrollArea::new(S, Box::new(C))?");
  EXPECT_EQ(scroll_area_call("S", "\"k\"", "C"),
            "LayoutScrollArea::new_kept(\"k\", S, |_| Ok(Box::new(C) as Box<dyn LayoutItem>))?");
  // The block form inserts the statements as given between the opening line and the returned
  // content. The return line sits four spaces deeper than the indent, and the form closes with
  // `})?`.
  EXPECT_EQ(scroll_area_block("S", std::nullopt, "  x;\n", "C", "  "),
            "  LayoutScrollArea::new_with(S, |__viewport| {\n  x;\n      Ok(Box::new(C) as Box<dyn "
            "LayoutItem>)\n  })?\n");
  EXPECT_TRUE(scroll_area_block("S", "\"k\"", "", "C", "")
                  .starts_with("LayoutScrollArea::new_kept(\"k\", S, |__viewport| {\n"));

  // keep_attribute returns a pointer to the first attribute named `keep`, passing over the later
  // one, and returns null for an empty list.
  std::vector<component::ViewAttribute> attributes(3);
  attributes[0].name = "pad";
  attributes[1].name = "keep";
  attributes[1].value = "a";
  attributes[2].name = "keep";
  EXPECT_EQ(keep_attribute(attributes), &attributes[1]);
  EXPECT_EQ(keep_attribute({}), nullptr);
}

TEST(ScrollOverlay, OverlayChildLists) {
  // Plain children go straight into `children!`, and no `__children` vector is declared.
  const std::string plain = body("overlay\n  col\n  row\n");
  EXPECT_TRUE(
      contains(plain,
               "        Overlay::new(LayoutStyle::new().flex_column(), children![__col_0, __row_0])?\n"
               "    };\n//@RSX@POP\n    Ok(Box::new(__overlay_0))"))
      << plain;
  EXPECT_FALSE(contains(plain, "__children")) << plain;
  // Reactive children become ReactiveList items of `__children`: an overlay has no slot list.
  const std::string reactive = body("overlay pad:2\n  col\n  if $open\n    col\n");
  EXPECT_TRUE(contains(reactive, "        let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"))
      << reactive;
  // The reactive child is a ReactiveList pushed into `__children`, and `pad:2` appends
  // `padding_all(2.0)` to the column style.
  EXPECT_TRUE(contains(reactive, "        let __node_0 = ReactiveList::new(\n")) << reactive;
  EXPECT_TRUE(contains(reactive, "        __children.push(box_item(__node_0));\n")) << reactive;
  EXPECT_TRUE(contains(
      reactive, "        Overlay::new(LayoutStyle::new().flex_column().padding_all(2.0), __children)?\n"))
      << reactive;
  // No fragment is written anywhere in the overlay's text.
  EXPECT_FALSE(contains(reactive, "fragment(")) << reactive;
}

}  // namespace
}  // namespace kovix::codegen
