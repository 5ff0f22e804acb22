// The `children` outlet and the locals that collect children: the outlet always takes from the
// function's own `__slots` parameter and adds to the list its siblings go to, so no generated local
// may be named `__slots`.

#include "codegen/children.hpp"

#include <gtest/gtest.h>

#include "codegen/view_body.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

std::string body(std::string_view view) {
  testing::ParsedComponent parsed(testing::view_text(view));
  return emit_view_body(parsed.context(), parsed.file().view);
}

TEST(Outlet, BesideAReactiveFragmentItFillsTheSlotList) {
  const std::string out = body("if $open\n  // shown\nchildren name:\"tail\"\n");
  EXPECT_NE(out.find("    let mut __slot_list: Vec<ChildSlot> = Vec::new();\n"), std::string::npos) << out;
  EXPECT_NE(out.find("//@RSX@PUSH:3\n"
                     "    __slot_list.extend(__slots.take(\"tail\").into_iter().map(ChildSlot::stat));\n"
                     "//@RSX@POP\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Container::from_slots(LayoutStyle::new().flex_column(), __slot_list)?))"))
      << out;
  EXPECT_EQ(out.find("let mut __slots"), std::string::npos) << out;
}

TEST(Outlet, InsidePlainControlFlowItFollowsTheInnermostTarget) {
  // The plain `if` pushes into the slot list of its siblings, and so does the outlet inside it.
  const std::string out = body("if $open\n  // shown\nif ready\n  children\n");
  EXPECT_NE(out.find("        __slot_list.extend(__slots.take_default().into_iter().map(ChildSlot::stat));"),
            std::string::npos)
      << out;
  // Among plain siblings the outlet adds to `__children`.
  EXPECT_EQ(body("if ready\n  children\n// tail\n"),
            "    let mut __children: Vec<Box<dyn LayoutItem>> = Vec::new();\n"
            "//@RSX@PUSH:1\n"
            "    if /*@RSX@EXPR:10:5@*/ready {\n"
            "//@RSX@PUSH:2\n"
            "        __children.extend(__slots.take_default());\n"
            "//@RSX@POP\n"
            "    }\n"
            "//@RSX@POP\n"
            "    // tail\n"
            "    Ok(Box::new(Container::column(__children)?))");
}

}  // namespace
}  // namespace kovix::codegen
