/*
 * Tests for finding a project from any path and reading its kovix.toml. find_kovix_root walks up
 * from the path itself to the nearest directory holding an entry named kovix.toml.
 * find_workspace_root walks up to the nearest Cargo.toml that parses as TOML and has a workspace
 * key. Both give nullopt when nothing matches. assets_dir and read_kovix_config read only string
 * values from table kovix.
 */
#include "component/project_config.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "support/temp_tree.hpp"

namespace kovix::component {
namespace {

namespace fs = std::filesystem;

TEST(ProjectRoots, KovixRootIsTheNearestDirectoryWithKovixToml) {
  fs::path app = testing::fixture("project_roots/app");
  EXPECT_EQ(find_kovix_root(app / "src/ui/card.rsx"), app);
  // src/inner holds a kovix.toml of its own, so files below it stop there and never reach app.
  EXPECT_EQ(find_kovix_root(app / "src/inner/b.rsx"), app / "src/inner");
  EXPECT_EQ(find_kovix_root(app / "src/ui"), app);
  EXPECT_EQ(find_kovix_root(app), app);
  // A path that does not exist is tested itself first, then its parents.
  EXPECT_EQ(find_kovix_root(app / "src/inner/missing.rsx"), app / "src/inner");
  // Neither missing nor missing/deeper exists, so the walk passes over two absent levels before
  // matching src/inner.
  EXPECT_EQ(find_kovix_root(app / "src/inner/missing/deeper"), app / "src/inner");
}

TEST(ProjectRoots, KovixTomlMayBeADirectoryOrALinkAndNothingAboveGivesNone) {
  testing::TempTree tree;
  // An entry that is a directory still counts as kovix.toml.
  tree.mkdir("dir_project/kovix.toml");
  tree.write("elsewhere/config.toml", "[kovix]\n");
  tree.symlink("../elsewhere/config.toml", "linked/kovix.toml");
  // A link whose target does not exist does not count, so the walk from dangling/c.rsx must find
  // nothing at all.
  tree.symlink("../nowhere.toml", "dangling/kovix.toml");
  tree.write("dangling/c.rsx");
  EXPECT_EQ(find_kovix_root(tree / "dir_project/a.rsx"), tree / "dir_project");
  EXPECT_EQ(find_kovix_root(tree / "linked"), tree / "linked");
  EXPECT_EQ(find_kovix_root(tree / "dangling/c.rsx"), std::nullopt);
}

TEST(ProjectRoots, WorkspaceRootPassesOverMembersAndBrokenManifests) {
  fs::path roots = testing::fixture("project_roots");
  EXPECT_EQ(find_workspace_root(roots / "app/src/ui/card.rsx"), roots);
  // The manifest in broken is passed over, and the walk goes on to the fixture root.
  EXPECT_EQ(find_workspace_root(roots / "broken/src/x.rsx"), roots);
  EXPECT_EQ(find_workspace_root(roots), roots);

  testing::TempTree tree;
  tree.write("a/Cargo.toml", "[package]\nname = \"a\"\n");
  tree.write("a/b/Cargo.toml", "not = [valid\n");
  tree.write("a/b/c/Cargo.toml", "\xFF\xFE");
  tree.write("a/b/c/d/Cargo.toml", "workspace = 3\n");  // any value counts
  tree.mkdir("a/b/c/d/e/Cargo.toml");                   // a directory cannot be read
  // From f.rsx, e/Cargo.toml is a directory and is skipped, and d's manifest has a workspace key,
  // so it matches. From x.rsx, c's bytes are not UTF-8, b's is not TOML and a's declares only a
  // package, so nothing matches.
  EXPECT_EQ(find_workspace_root(tree / "a/b/c/d/e/f.rsx"), tree / "a/b/c/d");
  EXPECT_EQ(find_workspace_root(tree / "a/b/c/x.rsx"), std::nullopt);
}

// A path below `root` made of "/d" steps and a file name, exactly `length` bytes long.
fs::path path_of_length(const fs::path& root, std::size_t length) {
  // Each "/d" adds two bytes, and the loop stops while five or six bytes remain for the name. For
  // example, a 10-byte root and length 20 give two "/d" steps, then "/" and five f's. This holds
  // when the root is at least eight bytes shorter than length.
  std::string text = root.native();
  while (text.size() + 2 + 6 <= length) text += "/d";
  text += "/" + std::string(length - text.size() - 1, 'f');
  return text;
}

// The walk reaches the root from any depth a system call can name; a path longer than that has
// no file on it, so nothing is found. Spelled paths are tested as given, then by their parents.
TEST(ProjectRoots, DeepAndOddlySpelledPaths) {
  testing::TempTree tree;
  tree.write("kovix.toml");
  tree.write("Cargo.toml", "[workspace]\n");
  tree.write("src/a.rsx");
  const fs::path& root = tree.root();
  struct Case {
    const char* name;
    fs::path path;
    std::optional<fs::path> want;
  };
  // PATH_MAX counts the terminating NUL, so PATH_MAX - 1 bytes is the longest path a system call
  // accepts.
  const Case cases[] = {
      {"deepest path a system call takes", path_of_length(root, PATH_MAX - 1), root},
      {"one byte longer", path_of_length(root, PATH_MAX), std::nullopt},
      {"far too deep", path_of_length(root, 4 * PATH_MAX), std::nullopt},
      {"doubled separators and dot names", root.native() + "//src/./x//y.rsx", root},
      {"a directory with a trailing separator is its own first candidate", root.native() + "/",
       root.native() + "/"},
      {"a file's walk starts at its lexical parent", root.native() + "//src/./a.rsx", root},
  };
  for (const Case& c : cases) {
    // The root holds both kovix.toml and a Cargo.toml with a workspace table, so both walks must
    // give the same answer in every case.
    EXPECT_EQ(find_kovix_root(c.path), c.want) << c.name;
    EXPECT_EQ(find_workspace_root(c.path), c.want) << c.name;
  }
}

TEST(ProjectConfig, AssetsDirReadsKovixAssetsAndFallsBack) {
  fs::path roots = testing::fixture("project_roots");
  EXPECT_EQ(assets_dir(roots / "app"), roots / "app/static");
  EXPECT_EQ(assets_dir(roots / "app/src/inner"), roots / "app/src/inner/assets");  // a number
  EXPECT_EQ(assets_dir(roots / "string_kovix"), roots / "string_kovix/assets");    // kovix is a string
  EXPECT_EQ(assets_dir(roots / "broken"), roots / "broken/assets");                // no kovix.toml

  testing::TempTree tree;
  // An absolute assets value is returned as written, not joined below the project.
  tree.write("abs/kovix.toml", "[kovix]\nassets = \"/opt/shared\"\n");
  tree.write("bad/kovix.toml", "[kovix\nassets = \"static\"\n");
  EXPECT_EQ(assets_dir(tree / "abs"), fs::path("/opt/shared"));
  EXPECT_EQ(assets_dir(tree / "bad"), tree / "bad/assets");
}

TEST(ProjectConfig, ReadsOnlyStringSettingsOfTableKovix) {
  testing::TempTree tree;
  // Only keys inside table kovix and its subtable i18n are read. The top-level theme is ignored,
  // and locales = 5 and scan = false are not strings, so they come back unset.
  tree.write("kovix.toml",
             "theme = \"TopLevel\"\n"
             "[kovix]\ntheme = \"Theme\"\nlocales = 5\ndefault_locale = \"fr\"\n"
             "[kovix.i18n]\nroot = \"tr\"\nscan = false\ndefault = \"de\"\n");
  KovixConfig config = read_kovix_config(tree.root());
  EXPECT_EQ(config.theme, "Theme");
  EXPECT_EQ(config.assets, std::nullopt);
  EXPECT_EQ(config.locales, std::nullopt);
  EXPECT_EQ(config.default_locale, "fr");
  EXPECT_EQ(config.i18n_root, "tr");
  EXPECT_EQ(config.i18n_scan, std::nullopt);
  EXPECT_EQ(config.i18n_default, "de");
}

}  // namespace
}  // namespace kovix::component
