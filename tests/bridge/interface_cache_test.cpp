#include "bridge/interface_cache.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "component/parser.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWithProps = "[logic]\npub struct Props { pub title: String }\n[view]\ncol\n";
constexpr std::string_view kWithChildren = "[view]\nchildren\n";
constexpr std::string_view kPlain = "[view]\ncol\n";

class ProjectInterfaces : public ::testing::Test {
 protected:
  ProjectInterfaces() { tree_.write("Cargo.toml", "[package]\nname = \"p\"\n"); }

  // The map for generating `own` (relative to the tree) with the given text.
  codegen::InterfaceMap map(std::string_view own, std::string_view text = kPlain) {
    own_ = component::parse_component(text).value();
    return *project_interfaces(tree_.root(), tree_ / own, own_);
  }

  testing::TempTree tree_;
  component::ComponentFile own_;
};

TEST_F(ProjectInterfaces, NamesInPathOrder) {
  tree_.write("src/app.rsx", kPlain);
  tree_.write("src/button.rsx", kWithProps);
  tree_.write("src/a/card.rsx", kWithChildren);
  tree_.write("src/b/card.rsx", kWithProps);
  tree_.write("src/MyCard.rsx", kWithChildren);
  tree_.write("src/notes.txt", "not a component");
  codegen::InterfaceMap m = map("src/app.rsx");
  // A project component replaces the built-in widget of its name.
  EXPECT_TRUE(m.at("button").has_props);
  EXPECT_TRUE(m.at("a_card").takes_children);
  EXPECT_TRUE(m.at("b_card").has_props);
  EXPECT_TRUE(m.at("card").takes_children);  // a/card.rsx comes first
  EXPECT_TRUE(m.at("mycard").takes_children);
  EXPECT_TRUE(m.contains("app"));
  EXPECT_FALSE(m.contains("notes"));
  EXPECT_TRUE(m.contains("checkbox"));  // the other built-in widgets stay

  // A flat-name entry replaces the bare-name entry an earlier file made.
  tree_.write("src/card.rsx", kWithProps);
  EXPECT_TRUE(map("src/app.rsx").at("card").has_props);
}

// Every entry of a component names what its module declares; the file's own spelling of its name
// finds it even where a built-in widget holds the snake-case name.
TEST_F(ProjectInterfaces, EntriesCarryTheModuleNames) {
  tree_.write("src/app.rsx", kPlain);
  tree_.write("src/components/Badge.rsx", kWithProps);
  codegen::InterfaceMap m = map("src/app.rsx");
  for (std::string_view name : {"components_badge", "Badge"}) {
    SCOPED_TRACE(name);
    const component::ComponentInterface& badge = m.at(std::string(name));
    EXPECT_EQ(badge.function_name, "components_badge");
    EXPECT_EQ(badge.props_type, "ComponentsBadgeProps");
    EXPECT_EQ(badge.prop_types, std::vector<std::string>{"String"});
  }
  EXPECT_TRUE(m.at("badge").function_name.empty());  // the built-in widget
  EXPECT_EQ(m.at("app").function_name, "app");
}

TEST_F(ProjectInterfaces, OwnTextAndTheDiskAsAFreshReadSeesThem) {
  tree_.write("src/app.rsx", kPlain);
  tree_.write("src/other.rsx", kPlain);
  EXPECT_FALSE(map("src/app.rsx").at("other").has_props);
  // The component's own entry comes from its unsaved text.
  EXPECT_TRUE(map("src/app.rsx", kWithProps).at("app").has_props);
  EXPECT_FALSE(map("src/app.rsx").at("app").has_props);

  // Saved changes of other files, new files, removed files and new directories are seen at once,
  // also when size and modification time stay the same.
  tree_.write("src/other.rsx", kWithChildren);
  EXPECT_TRUE(map("src/app.rsx").at("other").takes_children);
  const auto before = fs::last_write_time(tree_ / "src/other.rsx");
  tree_.write("src/other.rsx", "[view]\nxxxxxxxx\n");
  fs::last_write_time(tree_ / "src/other.rsx", before);
  EXPECT_FALSE(map("src/app.rsx").at("other").takes_children);
  tree_.write("src/deep/er/new.rsx", kWithProps);
  EXPECT_TRUE(map("src/app.rsx").at("deep_er_new").has_props);
  fs::remove(tree_ / "src/other.rsx");
  EXPECT_FALSE(map("src/app.rsx").contains("other"));
  fs::remove_all(tree_ / "src/deep");
  EXPECT_FALSE(map("src/app.rsx").contains("new"));
  // A file that does not parse has the empty interface.
  tree_.write("src/broken.rsx", "[logic]\nstruct Props { a: i32 }\n[view]\ncol\n[logic]\nx\n");
  EXPECT_FALSE(map("src/app.rsx").at("broken").has_props);
}

// The map for generating a component holds the entries of the names its tags look up, each as the
// whole project's map has it (a later flat name replacing a bare one included), and leaves the
// components none of its tags names out. Its tags are found wherever the view and the previews
// hold elements.
TEST_F(ProjectInterfaces, TheMapForGeneratingHasTheEntriesItsTagsLookUp) {
  constexpr std::string_view kApp =
      "[view]\nif a\n    Badge\nelse if b\n    let x = 1\nelse\n    for i in v\n        match i\n"
      "            0 =>\n                // none\n                col\n                    card\n"
      "            _ =>\n                button\n[preview \"P\"]\nrow\n    deep_er_new\n";
  tree_.write("src/app.rsx", kApp);
  tree_.write("src/components/Badge.rsx", kWithProps);
  tree_.write("src/a/card.rsx", kWithChildren);
  tree_.write("src/card.rsx", kWithProps);
  tree_.write("src/button.rsx", kWithProps);
  tree_.write("src/deep/er/new.rsx", kWithChildren);
  tree_.write("src/unused.rsx", kWithProps);
  own_ = component::parse_component(kApp).value();
  EXPECT_EQ(interface_lookups(own_),
            (std::set<std::string>{"Badge", "badge", "button", "card", "col", "deep_er_new", "row"}));
  const codegen::InterfaceMap whole = *project_interfaces(tree_.root(), tree_ / "src/app.rsx", own_);
  const codegen::InterfaceMap wanted = *project_interfaces_for(tree_.root(), tree_ / "src/app.rsx", own_);
  for (const std::string& name : interface_lookups(own_)) {
    SCOPED_TRACE(name);
    ASSERT_EQ(whole.contains(name), wanted.contains(name));
    if (whole.contains(name)) EXPECT_EQ(whole.at(name), wanted.at(name));
  }
  EXPECT_TRUE(wanted.at("card").has_props);
  EXPECT_FALSE(wanted.contains("unused"));
  EXPECT_TRUE(whole.contains("unused"));
  // A change on disk of a component it looks up is seen at once.
  tree_.write("src/button.rsx", kWithChildren);
  EXPECT_TRUE(project_interfaces_for(tree_.root(), tree_ / "src/app.rsx", own_)->at("button").takes_children);
}

TEST_F(ProjectInterfaces, LinkedDirectoriesAreWalkedOnce) {
  tree_.write("src/app.rsx", kPlain);
  tree_.write("shared/widget_a.rsx", kWithProps);
  tree_.symlink(tree_ / "shared", "src/linked");
  tree_.symlink(tree_ / "src", "src/loop");
  codegen::InterfaceMap m = map("src/app.rsx");
  EXPECT_TRUE(m.at("linked_widget_a").has_props);
  // A link back to a directory on the way down is not entered again.
  EXPECT_FALSE(m.contains("loop_app"));
  EXPECT_FALSE(m.contains("loop_linked_widget_a"));
}

}  // namespace
}  // namespace kovix::bridge
