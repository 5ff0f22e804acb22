#include "support/file_tree_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_walk.hpp"
#include "support/temp_tree.hpp"

namespace kovix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for every stamp taken so far to be settled.
constexpr auto kSettle = std::chrono::nanoseconds(kUnsettledWindowNs) + 100ms;

// The cached walk lists what the walk of the disk lists now, each file with its stamp of now.
void expect_fresh(FileTreeCache& cache, const fs::path& dir, const std::string& context) {
  WalkedFiles cached = cache.sorted_files(dir, "rs", skip_target_and_dot_dirs);
  std::vector<fs::path> fresh = sorted_files(dir, "rs", skip_target_and_dot_dirs);
  ASSERT_EQ(cached->size(), fresh.size()) << context;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ((*cached)[i].path, fresh[i]) << context;
    EXPECT_EQ((*cached)[i].stamp, file_stamp(fresh[i])) << context << ": " << fresh[i];
  }
}

class FileTreeCacheTest : public ::testing::TestWithParam<bool> {};

TEST_P(FileTreeCacheTest, ListsWhatAFreshWalkListsAfterEveryChange) {
  testing::TempTree tree;
  tree.write("src/a.rs", "a");
  tree.write("src/ui/b.rs", "b");
  tree.write("src/ui/c.txt", "c");
  tree.write("src/deep/x/y/z.rs", "z");
  tree.write("src/target/t.rs", "t");
  tree.write("src/.hidden/h.rs", "h");
  FileTreeCache cache(GetParam());
  const fs::path src = tree / "src";
  expect_fresh(cache, src, "first walk");
  std::this_thread::sleep_for(kSettle);
  expect_fresh(cache, src, "settled");
  WalkedFiles before = cache.sorted_files(src, "rs", skip_target_and_dot_dirs);
  EXPECT_EQ(cache.sorted_files(src, "rs", skip_target_and_dot_dirs), before) << "an unchanged tree";

  // Changes in quick succession, each seen by the next walk.
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"a file written again at the same size", [&] { tree.write("src/a.rs", "A"); }},
      {"a file in a subdirectory grown", [&] { tree.write("src/deep/x/y/z.rs", "zz"); }},
      {"a new file", [&] { tree.write("src/ui/new.rs", "n"); }},
      {"a file removed", [&] { fs::remove(tree / "src/ui/b.rs"); }},
      {"a file renamed over another", [&] { fs::rename(tree / "src/ui/new.rs", tree / "src/a.rs"); }},
      {"another extension renamed to rs", [&] { fs::rename(tree / "src/ui/c.txt", tree / "src/ui/c.rs"); }},
      {"a new directory with files", [&] { tree.write("src/more/m/m.rs", "m"); }},
      {"a directory removed", [&] { fs::remove_all(tree / "src/deep"); }},
      {"a directory renamed", [&] { fs::rename(tree / "src/ui", tree / "src/view"); }},
      {"a skipped directory renamed to a walked name",
       [&] { fs::rename(tree / "src/target", tree / "src/ui"); }},
      {"a link to a directory", [&] { tree.symlink("../elsewhere", "src/linked"); }},
      {"the linked directory made", [&] { tree.write("elsewhere/e.rs", "e"); }},
      {"a file in the linked directory changed", [&] { tree.write("elsewhere/e.rs", "E"); }},
      {"a link back to an ancestor", [&] { tree.symlink("..", "src/more/loop"); }},
      {"a directory replaced by a file of its name",
       [&] {
         fs::remove_all(tree / "src/more");
         tree.write("src/more", "x");
       }},
      {"a file linked to under a second name",
       [&] { fs::create_hard_link(tree / "src/a.rs", tree / "a_too.rs"); }},
      {"the file changed through its other name", [&] { tree.write("a_too.rs", "B"); }},
  };
  for (const Step& step : steps) {
    step.change();
    expect_fresh(cache, src, step.name);
  }

  // Once the changes have settled, they are all still seen.
  std::this_thread::sleep_for(kSettle);
  expect_fresh(cache, src, "settled again");
  tree.write("src/view/new.rs", "late");
  expect_fresh(cache, src, "a change after settling");
}

TEST_P(FileTreeCacheTest, EntriesOfOneDirectory) {
  testing::TempTree tree;
  tree.write("locales/en.toml", "a = \"A\"\n");
  tree.write("locales/fr/common.toml");
  tree.write("locales/notes.txt");
  tree.symlink("fr", "locales/fr_link");
  FileTreeCache cache(GetParam());
  auto names = [&] {
    std::vector<std::string> out;
    for (const ListedEntry& entry : cache.entries(tree / "locales", "toml")) {
      EXPECT_EQ(entry.stamp, entry.is_directory ? std::nullopt : file_stamp(tree / "locales" / entry.name));
      out.push_back(entry.name + (entry.is_directory ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"en.toml", "fr/", "fr_link/"}));
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(names(), (std::vector<std::string>{"en.toml", "fr/", "fr_link/"}));
  tree.write("locales/en.toml", "a = \"B\"\n");
  tree.write("locales/de.toml");
  fs::remove(tree / "locales/fr_link");
  EXPECT_EQ(names(), (std::vector<std::string>{"de.toml", "en.toml", "fr/"}));
  EXPECT_TRUE(cache.entries(tree / "missing", "toml").empty());
}

INSTANTIATE_TEST_SUITE_P(WatchedAndStatted, FileTreeCacheTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Watched" : "Statted";
                         });

TEST(FileTreeCache, WalksFromSeveralThreadsWhileTheTreeChanges) {
  testing::TempTree tree;
  for (int i = 0; i < 20; ++i) tree.write("src/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".rs");
  FileTreeCache cache;
  expect_fresh(cache, tree / "src", "before the threads");
  std::this_thread::sleep_for(kSettle);  // the listings are trusted from here on
  expect_fresh(cache, tree / "src", "settled");
  std::atomic<bool> done{false};
  std::vector<std::thread> walkers;
  for (int t = 0; t < 3; ++t) {
    walkers.emplace_back([&] {
      while (!done) cache.sorted_files(tree / "src", "rs", skip_target_and_dot_dirs);
    });
  }
  for (int i = 0; i < 200; ++i) {
    const std::string dir = "src/d" + std::to_string(i % 5);
    tree.write(dir + "/g" + std::to_string(i % 7) + ".rs", std::string(static_cast<std::size_t>(i % 3), 'x'));
    if (i % 11 == 0) fs::remove_all(tree / dir);
  }
  done = true;
  for (std::thread& walker : walkers) walker.join();
  expect_fresh(cache, tree / "src", "after the threads");
}

}  // namespace
}  // namespace kovix
