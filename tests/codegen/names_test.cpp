/*
 * Checks is_generated_name, which tells names the code generator makes for its own locals and
 * statics apart from names a component may declare. The second test feeds it the names produced by
 * preview_entries_name, preview_function_name and baked_static_name, so the rule and the spellings
 * cannot drift apart.
 */
#include "codegen/names.hpp"

#include <gtest/gtest.h>

#include "codegen/transpile.hpp"

namespace kovix::codegen {
namespace {

// The cases pin the rule's edges: a double-underscore prefix, or a non-empty stem before `_rsx_mv`
// or `_PREVIEW_ENTRIES`. `_preview_` and `BAKED_IMG_`/`BAKED_SVG_` must be followed by digits
// only. A bare suffix, a missing stem, a non-digit index, lowercase `preview_entries` and a
// prefixed `MY_BAKED_IMG_0` are all rejected.
TEST(GeneratedNames, TellTheGeneratorsNamesFromTheComponents) {
  struct Case {
    std::string_view name;
    bool generated;
  };
  const Case cases[] = {
      // The generator's locals and items.
      {"__row_0", true},
      {"__text_12", true},
      {"__slot_list", true},
      {"__children", true},
      {"__w", true},
      {"count_rsx_mv", true},
      {"COMPONENTS_COUNTER_PREVIEW_ENTRIES", true},
      {"gallery_preview_0", true},
      {"gallery_preview_17", true},
      {"BAKED_IMG_0", true},
      {"BAKED_SVG_3", true},
      // What the component's code may use: its signals, props, style constants and functions.
      {"count", false},
      {"props", false},
      {"CounterProps", false},
      {"counter", false},
      {"COLOR_BRAND", false},
      {"SIZE_GAP", false},
      {"style_card", false},
      {"_", false},
      {"_unused", false},
      {"rsx_mv", false},
      {"_rsx_mv", false},
      {"_PREVIEW_ENTRIES", false},
      {"PREVIEW_ENTRIES", false},
      {"preview_entries", false},
      {"gallery_preview", false},
      {"gallery_preview_", false},
      {"_preview_0", false},
      {"gallery_preview_x1", false},
      {"BAKED_IMG", false},
      {"BAKED_IMG_", false},
      {"BAKED_IMG_x", false},
      {"BAKED_IMAGE_0", false},
      {"MY_BAKED_IMG_0", false},
  };
  // Streaming c.name shows which name broke the rule.
  for (const Case& c : cases) EXPECT_EQ(is_generated_name(c.name), c.generated) << c.name;
}

// The names as the generator spells them fall under the rule.
TEST(GeneratedNames, CoverTheNamesTheGeneratorSpells) {
  // preview_entries_name uppercases the module stem and appends `_PREVIEW_ENTRIES`.
  EXPECT_TRUE(is_generated_name(preview_entries_name("components_counter")));
  EXPECT_EQ(preview_entries_name("components_counter"), "COMPONENTS_COUNTER_PREVIEW_ENTRIES");
  EXPECT_TRUE(is_generated_name(preview_function_name("gallery", 4)));
  EXPECT_EQ(preview_function_name("gallery", 4), "gallery_preview_4");
  // baked_static_name joins the prefix and the index with an underscore, as "BAKED_IMG_10" shows
  // for 10.
  EXPECT_TRUE(is_generated_name(baked_static_name(kBakedSvgPrefix, 2)));
  EXPECT_EQ(baked_static_name(kBakedImagePrefix, 10), "BAKED_IMG_10");
}

}  // namespace
}  // namespace kovix::codegen
