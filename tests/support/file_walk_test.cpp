#include "support/file_walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The walk's results relative to `root`, sorted, so that expectations do not depend on listing order.
std::vector<std::string> walk(const fs::path& root, std::string_view extension, const DirFilter& filter) {
  std::vector<fs::path> found;
  walk_files(root, extension, filter, found);
  std::vector<std::string> relative;
  for (const fs::path& path : found) relative.push_back(path.lexically_relative(root).generic_string());
  std::sort(relative.begin(), relative.end());
  return relative;
}

TEST(FileWalk, MatchesTheLastExtensionExactly) {
  fs::path root = testing::fixture("walk_extensions");
  EXPECT_THAT(walk(root, "rsx", accept_all_dirs),
              ElementsAre(".kovix/build/k.rsx", "a.rsx", "b.c.rsx", "my.target/v.rsx", "nested/deep/d.rsx",
                          "target/t.rsx", "targets/u.rsx", "x.rsx/inner.rsx"));
  EXPECT_THAT(walk(root, "bak", accept_all_dirs), ElementsAre("a.rsx.bak"));
  EXPECT_THAT(walk(root, "RSX", accept_all_dirs), ElementsAre("a.RSX"));
}

TEST(FileWalk, SkipTargetAndDotDirs) {
  EXPECT_THAT(walk(testing::fixture("walk_extensions"), "rsx", skip_target_and_dot_dirs),
              ElementsAre("a.rsx", "b.c.rsx", "my.target/v.rsx", "nested/deep/d.rsx", "targets/u.rsx",
                          "x.rsx/inner.rsx"));
  struct Case {
    const char* name;
    bool entered;
  } cases[] = {{"target", false}, {".git", false},     {".kovix", false}, {".", false},
               {"targets", true}, {"my.target", true}, {"Target", true},  {"", true}};
  for (const Case& c : cases) EXPECT_EQ(skip_target_and_dot_dirs(c.name), c.entered) << '"' << c.name << '"';
}

TEST(FileWalk, IsDepthFirstInListingOrderAndAsksOnlyAboutSubdirectories) {
  testing::TempTree tree;
  tree.write("top/a/one.rsx");
  tree.write("top/a/b/two.rsx");
  tree.write("top/three.rsx");
  std::vector<std::string> asked;
  std::vector<fs::path> found;
  walk_files(
      tree / "top", "rsx",
      [&](std::string_view name) {
        asked.emplace_back(name);
        return true;
      },
      found);
  EXPECT_THAT(asked, UnorderedElementsAre("a", "b"));
  ASSERT_EQ(found.size(), 3u);
  // Whatever the listing order, everything below a comes out together, two.rsx inside it.
  auto pos = [&](const char* rel) {
    return std::find(found.begin(), found.end(), tree / rel) - found.begin();
  };
  EXPECT_EQ(std::abs(pos("top/a/one.rsx") - pos("top/a/b/two.rsx")), 1);
}

TEST(FileWalk, NonUtf8DirectoryNamesAreEnteredWithoutAskingTheFilter) {
  testing::TempTree tree;
  tree.write("odd\xFF/inside.rsx");
  tree.write("skipped/inside.rsx");
  std::vector<std::string> asked;
  std::vector<fs::path> found;
  walk_files(
      tree.root(), "rsx",
      [&](std::string_view name) {
        asked.emplace_back(name);
        return false;
      },
      found);
  EXPECT_THAT(asked, ElementsAre("skipped"));
  EXPECT_THAT(found, ElementsAre(tree / "odd\xFF/inside.rsx"));
}

TEST(FileWalk, WhatCannotBeListedLeavesTheOutputAsItWas) {
  testing::TempTree tree;
  fs::path file = tree.write("plain.rsx");
  for (const fs::path& dir : {tree / "missing", file}) {
    std::vector<fs::path> found = {"kept"};
    walk_files(dir, "rsx", accept_all_dirs, found);
    EXPECT_THAT(found, ElementsAre("kept")) << dir;
  }
}

TEST(FileWalk, FollowsLinksButNotCyclesBackToAnAncestor) {
  testing::TempTree tree;
  tree.write("project/src/a.rsx");
  tree.write("shared/widget.rsx");
  tree.symlink("../../shared", "project/src/shared");        // a linked directory is walked
  tree.symlink("..", "project/src/up");                      // back to project: a cycle
  tree.symlink("../../project", "project/src/deeper/loop");  // a longer cycle, through a link
  tree.symlink("nowhere", "project/src/dangling.rsx");       // cannot be examined: listed by name
  tree.symlink("a.rsx", "project/src/alias.rsx");
  EXPECT_THAT(walk(tree / "project", "rsx", accept_all_dirs),
              ElementsAre("src/a.rsx", "src/alias.rsx", "src/dangling.rsx", "src/shared/widget.rsx"));
}

// Below a link, a plain subdirectory can be an ancestor too: it is not walked a second time.
TEST(FileWalk, APlainDirectoryBelowALinkThatIsAnAncestorIsNotEnteredAgain) {
  testing::TempTree tree;
  tree.write("root/a.rsx");
  tree.write("b.rsx");
  tree.symlink("..", "root/up");  // up/root is root itself
  EXPECT_THAT(walk(tree / "root", "rsx", accept_all_dirs), ElementsAre("a.rsx", "up/b.rsx"));
}

TEST(FileWalk, TwoLinksToOneDirectoryAreBothWalked) {
  testing::TempTree tree;
  tree.write("shared/w.rsx");
  tree.symlink("../shared", "root/first");
  tree.symlink("../shared", "root/second");
  EXPECT_THAT(walk(tree / "root", "rsx", accept_all_dirs), ElementsAre("first/w.rsx", "second/w.rsx"));
}

TEST(Paths, ExtensionsAndStemsFollowTheLastDot) {
  struct Case {
    const char* name;
    std::optional<std::string_view> extension;
    std::string_view stem;
  } cases[] = {{"a.rsx", "rsx", "a"},      {"b.c.rsx", "rsx", "b.c"}, {".rsx", std::nullopt, ".rsx"},
               {"..", std::nullopt, ".."}, {"a.", "", "a"},           {"x", std::nullopt, "x"},
               {"..rsx", "rsx", "."}};
  for (const Case& c : cases) {
    EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
    EXPECT_EQ(file_stem(c.name), c.stem) << c.name;
  }
}

TEST(Paths, ParentsAndPrefixesWorkOnComponents) {
  EXPECT_EQ(parent_dir("/p/src/"), fs::path("/p"));
  EXPECT_EQ(parent_dir("a"), fs::path(""));
  EXPECT_EQ(parent_dir("/"), std::nullopt);
  EXPECT_EQ(parent_dir(""), std::nullopt);
  EXPECT_EQ(strip_path_prefix("/p//src/./ui/card.rsx", "/p/src/"), fs::path("ui/card.rsx"));
  EXPECT_EQ(strip_path_prefix("/p/src", "/p/src"), fs::path(""));
  EXPECT_EQ(strip_path_prefix("/p/srcx/a", "/p/src"), std::nullopt);
}

TEST(Paths, ReadTextFileReportsWhy) {
  testing::TempTree tree;
  EXPECT_EQ(read_text_file(tree.write("ok.txt", "héllo")).value(), "héllo");
  EXPECT_THAT(read_text_file(tree / "missing").error(), ::testing::HasSubstr("No such file"));
  EXPECT_EQ(read_text_file(tree.write("bad.txt", "a\xFF")).error(), "stream did not contain valid UTF-8");
  EXPECT_THAT(read_text_file(tree.root()).error(), ::testing::HasSubstr("directory"));
}

// A file above the bound is not read, and says so with its size; at the bound it is read.
TEST(Paths, ABoundedReadRefusesAFileAboveTheBound) {
  testing::TempTree tree;
  struct Case {
    std::size_t bytes;
    bool read;
  };
  for (const Case c : {Case{0, true}, Case{15, true}, Case{16, true}, Case{17, false}, Case{4096, false}}) {
    SCOPED_TRACE(c.bytes);
    auto got = read_bounded_text_file(tree.write("f.txt", std::string(c.bytes, 'a')), 16);
    ASSERT_EQ(got.ok(), c.read);
    if (c.read) {
      EXPECT_EQ(got.value(), std::string(c.bytes, 'a'));
    } else {
      EXPECT_EQ(got.error().too_large, c.bytes);
      EXPECT_EQ(got.error().reason, std::to_string(c.bytes) + " bytes, above the bound of 16 bytes");
    }
  }
  // Other refusals are read_text_file's, with no size.
  auto missing = read_bounded_text_file(tree / "missing", 16);
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().too_large);
  EXPECT_THAT(missing.error().reason, ::testing::HasSubstr("No such file"));
  EXPECT_EQ(read_bounded_text_file(tree.write("bad.txt", "a\xFF"), 16).error().reason,
            "stream did not contain valid UTF-8");
  EXPECT_EQ(too_large_text(20u << 20), "20971520 bytes, above the bound of 8 MiB");
}

}  // namespace
}  // namespace kovix
