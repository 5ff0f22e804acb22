#include "bridge/prop_uses.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

// Instances of src/ui/Panel.rsx are tags whose snake case is its flat name (ui_panel) or its
// stem (panel), in any component's view or previews, at any depth; the component itself, other
// tags and files that do not parse count nothing.
TEST(PropAttributeUses, CountsTheFieldOnInstancesInOtherComponents) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  const auto panel = tree.write("src/ui/Panel.rsx",
                                "[logic]\npub struct Props {\n    start: i32,\n}\n[view]\n"
                                "Panel start:9\n");
  tree.write("src/Host.rsx",
             "[view]\ncol\n    Panel start:2 other:1\n    if $open\n        panel start:3\n"
             "    for x in $xs\n        ui_panel start:x\n    Badge start:4\n"
             "[preview \"P\"]\nPanel start:5\n");
  tree.write("src/Broken.rsx", "[view]\nfor\n    Panel start:6\n");
  tree.write("src/Other.rsx", "[view]\nmatch $m\n    A\n        Panel start:7 \n    _\n        Panel\n");
  EXPECT_EQ(prop_attribute_uses(panel, "start"), 5u);
  EXPECT_EQ(prop_attribute_uses(panel, "other"), 1u);
  EXPECT_EQ(prop_attribute_uses(panel, "missing"), 0u);
}

}  // namespace
}  // namespace kovix::bridge
