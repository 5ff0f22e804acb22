#include "component/project_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace kovix::component {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ThemeFieldLine, FieldsWhoseTypeBeginsWithColor) {
  struct Case {
    const char* line;
    std::optional<std::string> want;
  } cases[] = {
      {"pub primary: Color,", "primary"},
      {"primary: Color", "primary"},
      {"pub(crate) accent: Color,", "accent"},
      {"pub(super)accent : Colors", "accent"},
      {"publisher: Color,", "publisher"},
      {"pubs: Color", "pubs"},
      {"pub_key: Color", "pub_key"},
      {"pub spacing: f32,", std::nullopt},
      {"pub dim: Col,", std::nullopt},
      {"pub dim: Colo", std::nullopt},
      {"no colon here", std::nullopt},
      {"pub", std::nullopt},
      {"", std::nullopt},
      {"(unclosed: Color", "(unclosed"},
      {"inline: Color, { }", "inline"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_theme_field_line(c.line), c.want) << '"' << c.line << '"';
}

TEST(ProjectSettings, SkipBuildDirs) {
  EXPECT_FALSE(skip_build_dirs("target"));
  EXPECT_FALSE(skip_build_dirs(".kovix"));
  for (const char* name : {"Target", ".git", "targets", ".kovix2", "build", ""}) {
    EXPECT_TRUE(skip_build_dirs(name)) << name;
  }
}

TEST(ProjectSettings, ThemeFieldsKeysAndRoots) {
  fs::path project = testing::fixture("theme_project");
  std::optional<ProjectSettings> settings = load_project_settings(project / "src/ui/card.rsx");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->project_dir, project);
  EXPECT_EQ(settings->workspace_root, project);
  EXPECT_EQ(settings->theme, "Theme");
  // theme.rs: the field type decides; next_line.rs: brace on the next line; extra.rs: ThemeExtra
  // matches first; closing.rs: the scan ends where the braces close; Target/ is read, target/ and
  // .kovix/ are not.
  EXPECT_THAT(settings->theme_fields, ElementsAre("accent", "background", "border", "extra_field",
                                                  "from_upper_target", "inline", "primary", "publisher"));
  EXPECT_THAT(settings->translation_keys, ElementsAre("home.title", "items"));

  // Without the keys the rest is the same.
  std::optional<ProjectSettings> without = load_project_settings(project / "src/ui/card.rsx", false);
  ASSERT_TRUE(without);
  EXPECT_THAT(without->translation_keys, IsEmpty());
  EXPECT_EQ(without->project_dir, settings->project_dir);
  EXPECT_EQ(without->workspace_root, settings->workspace_root);
  EXPECT_EQ(without->theme, settings->theme);
  EXPECT_EQ(without->theme_fields, settings->theme_fields);
}

TEST(ProjectSettings, WithoutThemeOrCatalogue) {
  fs::path project = testing::fixture("plain_project");
  std::optional<ProjectSettings> settings = load_project_settings(project / "src/theme.rs");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->project_dir, project);
  EXPECT_EQ(settings->theme, std::nullopt);  // kovix.toml has no table kovix
  EXPECT_THAT(settings->theme_fields, IsEmpty());
  EXPECT_THAT(settings->translation_keys, IsEmpty());  // the catalogue fails on a date value
  EXPECT_EQ(settings->workspace_root, project);
}

TEST(ProjectSettings, NoKovixTomlGivesNothing) {
  testing::TempTree tree;
  tree.write("src/a.rsx");
  EXPECT_EQ(load_project_settings(tree / "src/a.rsx"), std::nullopt);
}

TEST(ProjectSettings, WorkspaceRootAboveTheProjectAndUnparsableKovixToml) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[workspace]\nmembers = [\"app\"]\n");
  tree.write("app/Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("app/kovix.toml", "[kovix\ntheme = \"Theme\"\n");
  tree.write("app/src/theme.rs", "struct Theme {\n    primary: Color,\n}\n");
  tree.write("app/locales/en.toml", "title = \"Title\"\n");
  std::optional<ProjectSettings> settings = load_project_settings(tree / "app/src/a.rsx");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->project_dir, tree / "app");
  EXPECT_EQ(settings->workspace_root, tree.root());
  EXPECT_EQ(settings->theme, std::nullopt);
  EXPECT_THAT(settings->theme_fields, IsEmpty());
  EXPECT_THAT(settings->translation_keys, ElementsAre("title"));
}

TEST(ProjectSettings, ThemeScanSurvivesLinkCyclesAndUnreadableSources) {
  testing::TempTree tree;
  tree.write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
  tree.write("src/theme.rs", "struct Theme {\n    primary: Color,\n}\n");
  tree.write("src/latin1.rs", "struct Theme {\n    caf\xE9: Color,\n}\n");
  tree.symlink("..", "src/loop");
  std::optional<ProjectSettings> settings = load_project_settings(tree / "src/theme.rs");
  ASSERT_TRUE(settings);
  EXPECT_THAT(settings->theme_fields, ElementsAre("primary"));
}

}  // namespace
}  // namespace kovix::component
