#include "component/vocabulary.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kovix::component {
namespace {

using Names = std::vector<std::string>;

const Names kLayout = {"track_rect",   "width",      "height",        "min_width", "min_height",  "max_width",
                       "max_height",   "basis",      "padding",       "pad",       "padding_x",   "pad_x",
                       "padding_y",    "pad_y",      "padding_start", "pad_start", "padding_end", "pad_end",
                       "margin_start", "margin_end", "inset_start",   "inset_end", "gap",         "gap_x",
                       "gap_y",        "grow",       "shrink",        "wrap",      "self",        "direction",
                       "align",        "justify"};

const Names kContainerAndTransform = {
    "fill",         "stroke",   "stroke_width",  "radius",       "shadow_x",   "shadow_y", "shadow_blur",
    "shadow_color", "gradient", "from",          "to",           "mid",        "mid_pos",  "radial_radius",
    "opacity",      "on_press", "on_long_press", "on_hover",     "on_key",     "on_drag",  "on_drag_end",
    "on_scroll",    "on_focus", "hover_style",   "active_style", "transition", "rotate",   "scale",
    "scale_x",      "scale_y",  "translate_x",   "translate_y"};

Names concat(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(Vocabulary, BuiltinTags) {
  const Names tags = {"col",   "row",   "box",   "img",    "svg",    "text",   "grid",    "path",    "lazy",
                      "image", "input", "build", "scroll", "canvas", "widget", "overlay", "children"};
  for (const std::string& tag : tags) EXPECT_TRUE(is_builtin_tag(tag)) << tag;
  EXPECT_EQ(Names(kBuiltinTags.begin(), kBuiltinTags.end()), tags);

  for (const char* other : {"Text", "Col", "button", "", "col ", " col", "child", "childrenx"}) {
    EXPECT_FALSE(is_builtin_tag(other)) << "'" << other << "'";
  }
}

TEST(Vocabulary, TagAttributeLists) {
  const Names box_tail = {"span", "row_span"};
  struct Case {
    const char* tag;
    Names want;
    std::size_t count;
  };
  const Case cases[] = {
      {"col", concat({kLayout, kContainerAndTransform, box_tail}), 66},
      {"row", concat({kLayout, kContainerAndTransform, box_tail}), 66},
      {"box", concat({kLayout, kContainerAndTransform, box_tail}), 66},
      {"grid", concat({kLayout, kContainerAndTransform, {"cols", "span", "row_span"}}), 67},
      {"text",
       concat({kLayout,
               {"size", "color", "weight", "italic", "align", "lines", "ellipsis", "line_height",
                "letter_spacing", "transition"}}),
       42},
      {"img", concat({kLayout, {"src", "fit", "filter", "radius"}}), 36},
      {"image", concat({kLayout, {"src", "fit", "filter", "radius"}}), 36},
      {"svg", concat({kLayout, {"src", "tint", "stroke", "fit"}}), 36},
      {"input", concat({kLayout, {"value", "size", "color", "placeholder", "on_submit"}}), 37},
      {"path", concat({kLayout, {"d", "fill", "stroke", "stroke_width", "fill_rule"}}), 37},
      {"lazy", concat({kLayout, {"when"}}), 33},
      {"scroll", concat({kLayout, {"keep"}}), 33},
      {"canvas", kLayout, 32},
      {"overlay", kLayout, 32},
      {"children", {"name"}, 1},
      {"build", {}, 0},
      {"widget", {}, 0},
      {"button", {}, 0},
      {"Card", {}, 0},
      {"Col", {}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    Names got = tag_attributes(c.tag);
    EXPECT_EQ(got.size(), c.count) << c.tag;
    EXPECT_EQ(got, c.want) << c.tag;
  }
}

TEST(Vocabulary, TextHoldsAlignTwice) {
  Names text = tag_attributes("text");
  ASSERT_EQ(text.size(), 42u);
  EXPECT_EQ(std::count(text.begin(), text.end(), "align"), 2);
  EXPECT_EQ(text[30], "align");  // from the layout names
  EXPECT_EQ(text[36], "align");  // the text's own
}

TEST(Vocabulary, EveryBuiltinTagHasAnAnswer) {
  // Each call returns a fresh list: changing one leaves the next answer intact.
  Names first = tag_attributes("col");
  first.clear();
  EXPECT_EQ(tag_attributes("col").size(), 66u);
  for (std::string_view tag : kBuiltinTags) {
    bool empty = tag == "build" || tag == "widget";
    EXPECT_EQ(tag_attributes(tag).empty(), empty) << tag;
  }
}

struct WidgetCase {
  const char* name;
  Names props, color_props, string_props, optional_props;
  bool takes_children;
};

const WidgetCase kWidgets[] = {
    {"button", {"label", "fill", "outline", "ghost", "on_press"}, {"fill", "outline"}, {"label"}, {}, false},
    {"heading", {"text"}, {}, {"text"}, {}, false},
    {"section", {"title"}, {}, {"title"}, {}, true},
    {"checkbox",
     {"checked", "label", "color", "on_toggle"},
     {"color"},
     {"label"},
     {"checked", "on_toggle"},
     false},
    {"toggle",
     {"checked", "label", "color", "on_toggle"},
     {"color"},
     {"label"},
     {"checked", "on_toggle"},
     false},
    {"radio",
     {"selected", "value", "label", "color", "on_select"},
     {"color"},
     {"label"},
     {"selected", "on_select"},
     false},
    {"slider",
     {"value", "color", "track_color", "width", "min", "max", "step", "label", "on_change"},
     {"color", "track_color"},
     {"label"},
     {"value", "on_change"},
     false},
    {"text_field",
     {"value", "placeholder", "label", "width", "color", "on_submit"},
     {"color"},
     {"placeholder", "label"},
     {"value", "on_submit"},
     false},
    {"select",
     {"selected", "options", "color", "on_select", "fill"},
     {"color"},
     {},
     {"selected", "on_select"},
     false},
    {"menu", {"label", "items", "on_select", "color", "fill"}, {"color"}, {"label"}, {"on_select"}, false},
    {"modal", {"open", "id", "title", "on_close", "color"}, {"color"}, {"title"}, {"open", "on_close"}, true},
    {"drawer",
     {"open", "id", "side", "width", "on_close", "color"},
     {"color"},
     {},
     {"open", "on_close"},
     true},
    {"tooltip", {"text", "color"}, {"color"}, {"text"}, {}, true},
    {"progress",
     {"value", "color", "track_color", "width", "height"},
     {"color", "track_color"},
     {},
     {"value"},
     false},
    {"spinner", {"color", "size"}, {"color"}, {}, {}, false},
    {"badge", {"label", "color"}, {"color"}, {"label"}, {}, false},
    {"chip", {"label", "color", "on_close"}, {"color"}, {"label"}, {"on_close"}, false},
    {"tabs", {"items", "selected", "color"}, {"color"}, {}, {"selected"}, false},
    {"accordion", {"title", "open", "color"}, {"color"}, {"title"}, {"open"}, true},
    {"stepper",
     {"value", "min", "max", "step", "color", "on_change"},
     {"color"},
     {},
     {"value", "on_change"},
     false},
};

TEST(Vocabulary, BuiltinWidgetRows) {
  auto widgets = builtin_widgets();
  ASSERT_EQ(widgets.size(), std::size(kWidgets));
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const auto& [name, interface] = widgets[i];
    const WidgetCase& want = kWidgets[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(name, want.name);
    EXPECT_EQ(interface.props, want.props);
    EXPECT_EQ(interface.color_props, want.color_props);
    EXPECT_EQ(interface.string_props, want.string_props);
    EXPECT_EQ(interface.optional_props, want.optional_props);
    EXPECT_TRUE(interface.has_props);
    EXPECT_TRUE(interface.has_default);
    EXPECT_EQ(interface.takes_children, want.takes_children);
    for (const Names* sub : {&interface.color_props, &interface.string_props, &interface.optional_props}) {
      for (const std::string& prop : *sub) EXPECT_THAT(interface.props, testing::Contains(prop));
    }
    // Widgets are not element tags: their props come from this table only.
    EXPECT_FALSE(is_builtin_tag(name));
    EXPECT_TRUE(tag_attributes(name).empty());
  }
}

TEST(Vocabulary, BuiltinWidgetProperties) {
  auto widgets = builtin_widgets();
  auto find = [&](std::string_view name) -> const ComponentInterface& {
    auto it =
        std::find_if(widgets.begin(), widgets.end(), [&](const auto& row) { return row.first == name; });
    EXPECT_NE(it, widgets.end()) << name;
    return it->second;
  };
  EXPECT_EQ(find("checkbox"), find("toggle"));

  Names with_children;
  for (const auto& [name, interface] : widgets) {
    if (interface.takes_children) with_children.push_back(name);
  }
  EXPECT_EQ(with_children, (Names{"section", "modal", "drawer", "tooltip", "accordion"}));

  EXPECT_THAT(find("button").color_props, testing::Contains("fill"));
  EXPECT_THAT(find("select").color_props, testing::Not(testing::Contains("fill")));
  EXPECT_THAT(find("menu").color_props, testing::Not(testing::Contains("fill")));
  EXPECT_THAT(find("button").optional_props, testing::Not(testing::Contains("on_press")));

  // A fresh list on every call.
  widgets.front().second.props.clear();
  EXPECT_EQ(builtin_widgets().front().second.props.size(), 5u);
}

}  // namespace
}  // namespace kovix::component
