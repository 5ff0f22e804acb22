/*
 * Tests for reading project settings: theme field lines parsed from Rust sources, the scan that
 * gathers the theme struct's fields across a project, translation keys from the locale catalogue,
 * and the workspace root. fresh_settings rebuilds the settings through the uncached lookups, and
 * expect_fresh checks that load_project_settings and cached_theme_fields agree with that rebuild.
 * Each caching test therefore reduces to that one comparison. The last test edits files one at a
 * time, first while their stamps are recent and again after kUnsettledWindowNs has passed, and
 * calls expect_fresh after every edit.
 */
#include "component/project_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "component/locale_catalog.hpp"
#include "support/file_stamp.hpp"
#include "support/temp_tree.hpp"

namespace kovix::component {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ThemeFieldLine, FieldsWhoseTypeBeginsWithColor) {
  // "pub" is dropped only as a whole word, alone or with a parenthesised scope, so "publisher",
  // "pubs" and "pub_key" stay names. The type must begin with the five letters Color, so "Colors"
  // matches and "Col" and "Colo" do not. Anything after the type, such as a comma or braces, is
  // ignored.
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

TEST(ThemeFieldLine, EveryFieldWithItsType) {
  // Unlike the colour-only parser, this one returns every field with its type. The type is the
  // trimmed text after the first colon, generics and their commas included, and an empty type
  // gives nullopt.
  struct Case {
    const char* line;
    std::optional<ThemeFieldDecl> want;
  } cases[] = {
      {"pub title_size: f32", ThemeFieldDecl{"title_size", "f32"}},
      {"pub(crate) primary : Color", ThemeFieldDecl{"primary", "Color"}},
      {"publisher: kovix::Color", ThemeFieldDecl{"publisher", "kovix::Color"}},
      {"map: HashMap<String, Color>", ThemeFieldDecl{"map", "HashMap<String, Color>"}},
      {"pub empty:", std::nullopt},
      {"no colon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_theme_field_decl(c.line), c.want) << '"' << c.line << '"';
}

// Declared ahead so the scan tests below can compare against a fresh read before the helper is
// defined.
void expect_fresh(const fs::path& component, const std::string& context);

TEST(ProjectSettings, ThemeFieldsOfEveryType) {
  using Types = std::map<std::string, std::string>;
  // In the third case, e follows the brace that closes Theme and is not read. In the second, the
  // Color field of struct Other is not taken either.
  struct Case {
    const char* name;
    std::string source;
    std::set<std::string> colors;
    Types others;
  } cases[] = {
      {"a body line per field",
       "pub struct Theme {\n    pub primary: Color,\n    pub title_size: f32,\n}\n",
       {"primary"},
       {{"title_size", "f32"}}},
      {"the whole struct on one line",
       "pub struct Theme { pub a: Color, pub b: f32 }\nstruct Other {\n    c: Color,\n}\n",
       {"a"},
       {{"b", "f32"}}},
      {"fields after the opening brace and before the closing one",
       "struct Theme { a: Color,\n    b: u8, c: Color\n    d: f64 }\n    e: Color,\n}\n",
       {"a", "c"},
       {{"b", "u8"}, {"d", "f64"}}},
      {"commas inside brackets split nothing",
       "struct Theme {\n    m: HashMap<String, Color>, t: (f32, f32),\n}\n",
       {},
       {{"m", "HashMap<String, Color>"}, {"t", "(f32, f32)"}}},
      {"comments declare nothing",
       "struct Theme {\n    /// in px, size: the title's\n    a: f32, // b: u8\n    // c: Color\n}\n",
       {},
       {{"a", "f32"}}},
      {"an empty struct reads no later block", "struct Theme {}\nimpl Theme {\n    a: Color,\n}\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempTree tree;
    tree.write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
    tree.write("src/theme.rs", c.source);
    // The component file need not exist; the walk starts from its path as given.
    std::optional<ProjectSettings> settings = load_project_settings(tree / "src/a.rsx");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->theme_fields, c.colors);
    EXPECT_EQ(settings->theme_other_fields, c.others);
    // Besides the expected fields, every case checks that the cached result matches a fresh read.
    expect_fresh(tree / "src/a.rsx", c.name);
  }
}

// Theme appears in two files; x is f32 in one and Color in the other, so colour wins and x is left
// out of the other fields, while y keeps its type.
TEST(ProjectSettings, AFieldThatIsAColourInOneMatchingStructIsAColour) {
  testing::TempTree tree;
  tree.write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
  tree.write("src/a.rs", "struct Theme {\n    x: f32,\n    y: u8,\n}\n");
  tree.write("src/b.rs", "struct Theme {\n    x: Color,\n}\n");
  std::optional<ProjectSettings> settings = load_project_settings(tree / "src/a.rsx");
  ASSERT_TRUE(settings);
  EXPECT_THAT(settings->theme_fields, ElementsAre("x"));
  EXPECT_EQ(settings->theme_other_fields, (std::map<std::string, std::string>{{"y", "u8"}}));
}

TEST(ProjectSettings, SkipBuildDirs) {
  // Only the exact, case-sensitive names target and .kovix give false; every other name tested,
  // the empty one included, gives true. The fixture test below shows that target/ and .kovix/ are
  // not scanned and Target/ is.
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
  // Keys from nested tables are joined with dots, as in home.title.
  EXPECT_THAT(*settings->translation_keys, ElementsAre("home.title", "items"));
  // A type containing braces is kept whole as the type, and its inner field is not read as a theme
  // field.
  EXPECT_EQ(settings->theme_other_fields,
            (std::map<std::string, std::string>{
                {"dim", "Col"}, {"nested", "Wrapper { inner: u8 }"}, {"spacing", "f32"}}));
}

// The walk also works from a .rs source file. translation_keys is still set to an empty set when
// the catalogue cannot be read.
TEST(ProjectSettings, WithoutThemeOrCatalogue) {
  fs::path project = testing::fixture("plain_project");
  std::optional<ProjectSettings> settings = load_project_settings(project / "src/theme.rs");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->project_dir, project);
  EXPECT_EQ(settings->theme, std::nullopt);  // kovix.toml has no table kovix
  EXPECT_THAT(settings->theme_fields, IsEmpty());
  EXPECT_THAT(*settings->translation_keys, IsEmpty());  // the catalogue fails on a date value
  EXPECT_EQ(settings->workspace_root, project);
}

TEST(ProjectSettings, NoKovixTomlGivesNothing) {
  testing::TempTree tree;
  tree.write("src/a.rsx");
  EXPECT_EQ(load_project_settings(tree / "src/a.rsx"), std::nullopt);
}

// An unparsable kovix.toml still marks app as the project, but it leaves theme unset, so no theme
// scan runs. The locales directory is still read under the default settings, and the workspace
// root comes from the Cargo.toml above the project.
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
  EXPECT_THAT(*settings->translation_keys, ElementsAre("title"));
}

TEST(ProjectSettings, ThemeScanSurvivesLinkCyclesAndUnreadableSources) {
  testing::TempTree tree;
  tree.write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
  tree.write("src/theme.rs", "struct Theme {\n    primary: Color,\n}\n");
  tree.write("src/latin1.rs", "struct Theme {\n    caf\xE9: Color,\n}\n");
  // src/loop points back at the tree root, so a scan that followed it would revisit src without
  // end. The Latin-1 file also contributes no field, leaving only primary.
  tree.symlink("..", "src/loop");
  std::optional<ProjectSettings> settings = load_project_settings(tree / "src/theme.rs");
  ASSERT_TRUE(settings);
  EXPECT_THAT(settings->theme_fields, ElementsAre("primary"));
}

// The settings read from the files as they are now, nothing kept: what load_project_settings
// must give.
std::optional<ProjectSettings> fresh_settings(const fs::path& component) {
  std::optional<fs::path> project_dir = find_kovix_root(component);
  if (!project_dir) return std::nullopt;
  const KovixConfig config = read_kovix_config(*project_dir);
  ProjectSettings settings;
  settings.theme = config.theme;
  if (settings.theme) {
    // A name that is a colour in one matching struct is a colour.
    for (const ThemeField& field : find_theme_fields(*project_dir, *settings.theme)) {
      if (field.is_color()) {
        settings.theme_fields.insert(field.name);
        settings.theme_other_fields.erase(field.name);
      } else if (!settings.theme_fields.contains(field.name)) {
        settings.theme_other_fields.emplace(field.name, field.type);
      }
    }
  }
  auto keys = std::make_shared<std::set<std::string>>();
  auto catalog = load_locale_catalog(*project_dir, i18n_settings(config));
  // Keys are copied only when the outer result and the value inside it are both present. Otherwise
  // the set stays empty, but it is still assigned so that callers can dereference it.
  if (catalog && catalog->has_value()) {
    for (const auto& entry : (*catalog)->messages) keys->insert(entry.first);
  }
  settings.translation_keys = std::move(keys);
  // Without a workspace above, the project directory is its own workspace root.
  settings.workspace_root = find_workspace_root(*project_dir).value_or(*project_dir);
  settings.project_dir = std::move(*project_dir);
  return settings;
}

// The kept settings, theme fields and catalogue are what a fresh read gives.
void expect_fresh(const fs::path& component, const std::string& context) {
  // The cached call runs first, so any stale entry is exercised before the fresh read.
  std::optional<ProjectSettings> cached = load_project_settings(component);
  std::optional<ProjectSettings> fresh = fresh_settings(component);
  ASSERT_EQ(cached.has_value(), fresh.has_value()) << context;
  if (!fresh) return;
  EXPECT_EQ(cached->project_dir, fresh->project_dir) << context;
  EXPECT_EQ(cached->workspace_root, fresh->workspace_root) << context;
  EXPECT_EQ(cached->theme, fresh->theme) << context;
  EXPECT_EQ(cached->theme_fields, fresh->theme_fields) << context;
  EXPECT_EQ(cached->theme_other_fields, fresh->theme_other_fields) << context;
  EXPECT_EQ(*cached->translation_keys, *fresh->translation_keys) << context;
  // Beyond the derived sets, the cached field list must match the scan entry by entry, including
  // the file and line of each field.
  if (fresh->theme) {
    std::vector<ThemeField> fields = find_theme_fields(fresh->project_dir, *fresh->theme);
    ThemeFields kept = cached_theme_fields(fresh->project_dir, *fresh->theme);
    ASSERT_EQ(kept->size(), fields.size()) << context;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ((*kept)[i].name, fields[i].name) << context;
      EXPECT_EQ((*kept)[i].file, fields[i].file) << context;
      EXPECT_EQ((*kept)[i].line, fields[i].line) << context;
      EXPECT_EQ((*kept)[i].type, fields[i].type) << context;
    }
  }
}

TEST(ProjectSettings, EveryEditIsSeenAtTheNextCall) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"outer\"\n");
  tree.write("app/Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("app/kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
  tree.write("app/src/theme.rs", "pub struct Theme {\n    pub primary: Color,\n}\n");
  tree.write("app/src/ui/other.rs", "fn f() {}\n");
  tree.write("app/src/i18n/de.toml", "[home]\ntitle = \"Start\"\n");
  tree.write("app/locales/en.toml", "[home]\ntitle = \"Home\"\n");
  const fs::path component = tree / "app/src/ui/card.rsx";
  // card.rsx is written last so the component exists before the first call.
  tree.write("app/src/ui/card.rsx", "[view]\ncol\n");

  struct Step {
    const char* name;
    std::function<void(const std::string& round)> change;
  };
  // Each edit keeps the file's size from one round to the next, so that only the stamp's time and
  // the watch tell.
  const Step steps[] = {
      {"kovix.toml names another theme",
       [&](const std::string& r) { tree.write("app/kovix.toml", "[kovix]\ntheme = \"Shade" + r + "\"\n"); }},
      {"kovix.toml names the theme again",
       [&](const std::string&) { tree.write("app/kovix.toml", "[kovix]\ntheme = \"Theme\"\n"); }},
      {"a field of the theme struct renamed",
       [&](const std::string& r) {
         tree.write("app/src/theme.rs", "pub struct Theme {\n    pub accent" + r + ": Color,\n}\n");
       }},
      {"a Rust file that was there from the start gains a field",
       [&](const std::string& r) {
         tree.write("app/src/ui/other.rs", "struct Theme {\n    shadow" + r + ": Color,\n}\n");
       }},
      {"a locale file edited",
       [&](const std::string& r) {
         tree.write("app/locales/en.toml", "[home]\nlabel" + r + " = \"Home\"\n");
       }},
      {"a new Rust file with fields of the theme",
       [&](const std::string& r) {
         tree.write("app/src/ui/more" + r + ".rs", "struct Theme {\n    border: Color,\n}\n");
       }},
      {"a Rust file removed", [&](const std::string&) { fs::remove(tree / "app/src/theme.rs"); }},
      {"a new locale file",
       [&](const std::string& r) { tree.write("app/locales/fr" + r + ".toml", "extra = \"x\"\n"); }},
      {"a locale file removed", [&](const std::string&) { fs::remove(tree / "app/src/i18n/de.toml"); }},
      {"a locale file broken",
       [&](const std::string& r) { tree.write("app/locales/fr" + r + ".toml", "extra = [1]\n"); }},
      {"a workspace declared above",
       [&](const std::string&) { tree.write("Cargo.toml", "[workspace]\nmembers = [\"app\"]\n"); }},
      {"the locale directory moved in kovix.toml",
       [&](const std::string&) {
         tree.write("app/kovix.toml", "[kovix]\ntheme = \"Theme\"\nlocales = \"src\"\n");
       }},
      {"kovix.toml removed", [&](const std::string&) { fs::remove(tree / "app/kovix.toml"); }},
      {"kovix.toml back",
       [&](const std::string&) { tree.write("app/kovix.toml", "[kovix]\ntheme = \"Theme\"\n"); }},
  };
  // The first round removed theme.rs and de.toml and turned the outer Cargo.toml into a workspace.
  // Putting them back lets the second round's steps change something again.
  auto restore = [&] {
    tree.write("Cargo.toml", "[package]\nname = \"outer\"\n");
    tree.write("app/src/theme.rs", "pub struct Theme {\n    pub primary: Color,\n}\n");
    tree.write("app/src/i18n/de.toml", "[home]\ntitle = \"Start\"\n");
  };
  // Right after the files were written, within the same second; then once every stamp the cache
  // holds has settled, when what is kept is trusted until the watch reports a change.
  expect_fresh(component, "first call");
  for (const Step& step : steps) {
    // Round "0" and round "1" differ only in a digit, so each rewrite keeps its size, and names
    // such as Shade0 and Shade1 still differ.
    step.change("0");
    expect_fresh(component, step.name);
  }
  restore();
  // Sleeping past kUnsettledWindowNs makes every stamp the cache holds older than that window
  // before the settled calls.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kUnsettledWindowNs) + std::chrono::milliseconds(100));
  expect_fresh(component, "settled");
  expect_fresh(component, "settled, kept");
  for (const Step& step : steps) {
    // The second round repeats every step once cached data has settled, so edits must now be
    // caught by the stamps or the watch rather than by recency.
    step.change("1");
    expect_fresh(component, std::string(step.name) + ", after settling");
  }
}

}  // namespace
}  // namespace kovix::component
