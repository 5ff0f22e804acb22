/*
 * Tests where generated files go. find_cargo_root climbs from a path to the nearest directory
 * holding a Cargo.toml entry. generated_path mirrors a component's path below that root's src into
 * .kovix/build with the last extension set to .rs. is_generated_rs and the temporary-write names
 * separate build outputs and unfinished writes from project files. Fixture trees and TempTrees
 * supply the disk layouts each case needs.
 */
#include "bridge/generated_paths.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

TEST(CargoRoot, NearestDirectoryWithCargoToml) {
  fs::path crate = testing::fixture("project_roots/nested_crate");
  EXPECT_EQ(find_cargo_root(crate / "src/a.rsx"), crate);
  // The nested crate's own manifest at src/inner wins over the outer one, and path parts that do
  // not exist are climbed past.
  EXPECT_EQ(find_cargo_root(crate / "src/inner/b.rsx"), crate / "src/inner");
  EXPECT_EQ(find_cargo_root(crate / "src/inner"), crate / "src/inner");  // a directory: itself first
  EXPECT_EQ(find_cargo_root(crate / "src/inner/missing/x.rsx"), crate / "src/inner");
}

TEST(CargoRoot, ManifestMayBeADirectoryAndAbsenceGivesNone) {
  testing::TempTree tree;
  tree.mkdir("odd/Cargo.toml");
  tree.write("odd/src/a.rsx");
  tree.write("none/src/a.rsx");
  // A directory named Cargo.toml still counts, so only the entry's presence is checked.
  EXPECT_EQ(find_cargo_root(tree / "odd/src/a.rsx"), tree / "odd");
  EXPECT_EQ(find_cargo_root(tree / "none/src/a.rsx"), std::nullopt);
}

TEST(CargoRoot, DeepPathsFindTheRootUpToTheLongestPathASystemCallTakes) {
  testing::TempTree tree;
  tree.write("Cargo.toml");
  std::string deep = tree.root().native();
  while (deep.size() + 2 < PATH_MAX) deep += "/d";
  deep.resize(PATH_MAX - 1, 'd');
  EXPECT_EQ(find_cargo_root(deep), tree.root());
  EXPECT_EQ(find_cargo_root(deep + "/x.rsx"), std::nullopt);
}

TEST(GeneratedPath, MirrorsSrcBelowTheBuildDirectory) {
  testing::TempTree tree;
  tree.write("Cargo.toml");
  tree.write("src/ui/card.rsx");
  tree.write("src/inner/Cargo.toml");
  tree.write("src/inner/b.rsx");
  tree.write("src/inner/src/c.rsx");
  // Climbing cases use ".." to leave src, or even the crate, and get none; a file beside a nested
  // crate's src gets none because its root src/inner has no src above it.
  struct Case {
    const char* name;
    fs::path component;
    std::optional<fs::path> want;
  } cases[] = {
      {"nested component", tree / "src/ui/card.rsx", tree / ".kovix/build/ui/card.rs"},
      {"only the last extension", tree / "src/a.b.rsx", tree / ".kovix/build/a.b.rs"},
      {"no extension", tree / "src/x", tree / ".kovix/build/x.rs"},
      {"nested crate", tree / "src/inner/src/c.rsx", tree / "src/inner/.kovix/build/c.rs"},
      {"beside a nested crate's src", tree / "src/inner/b.rsx", std::nullopt},
      {"src itself", tree / "src", std::nullopt},
      {"outside src", tree / "other/a.rsx", std::nullopt},
      {"a name that only starts like src", tree / "srcs/a.rsx", std::nullopt},
      {"climbing out of src", tree / "src/../../x.rsx", std::nullopt},
      {"climbing inside src", tree / "src/ui/../../../etc/x.rsx", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(generated_path(c.component), c.want) << c.name;

  testing::TempTree bare;
  // A tree with no Cargo.toml has no root, so no generated path.
  EXPECT_EQ(generated_path(bare / "src/a.rsx"), std::nullopt);
}

TEST(GeneratedPath, IsGeneratedRs) {
  struct Case {
    fs::path path;
    bool want;
  } cases[] = {
      {"/p/.kovix/build/a.rs", true},      {"/p/.kovix/build/ui/card.rs", true},
      {".kovix/build/a.rs", true},         {"/p/.kovix/build/.kovix/build/a.rs", true},
      {"/p/.kovix/build/a.rs.map", false}, {"/p/src/a.rs", false},
      {"/p/.Kovix/build/a.rs", false},     {"/p/.kovix/Build/a.rs", false},
      {"/p/.kovix/a/build/a.rs", false},   {"/p/.kovix/build", false},
      {"/p/.kovix/build.rs", false},
  };
  // Matching is case-sensitive, needs build directly below .kovix somewhere above the file, takes
  // a relative path, and needs .rs as the last extension, so .map, src files and build.rs do not
  // count.
  for (const Case& c : cases) EXPECT_EQ(is_generated_rs(c.path), c.want) << c.path;
}

// The new file a write fills before its rename is known for one, so that its coming and going
// is no change of the project.
TEST(GeneratedPath, TemporaryWrites) {
  // The name changes with either number, starts with a dot, is recognized only inside
  // .kovix/build, and is never taken for a generated .rs even when made from one.
  const std::string name = temporary_write_name("card.rs.map", 41, 7);
  EXPECT_NE(name, temporary_write_name("card.rs.map", 41, 8));
  EXPECT_NE(name, temporary_write_name("card.rs.map", 42, 7));
  EXPECT_TRUE(name.starts_with("."));
  EXPECT_TRUE(is_temporary_write(fs::path("/p/.kovix/build/ui") / name));
  EXPECT_FALSE(is_generated_rs(fs::path("/p/.kovix/build/ui") / temporary_write_name("card.rs", 1, 1)));
  EXPECT_FALSE(is_temporary_write(fs::path("/p/src") / name));
  EXPECT_FALSE(is_temporary_write("/p/.kovix/build/card.rs"));
}

}  // namespace
}  // namespace kovix::bridge
