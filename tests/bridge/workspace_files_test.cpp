/*
 * Tests the workspace file watcher. compare_walks diffs two walks of paths and stamps.
 * WorkspaceFiles::check walks the given directories and reports changed, added and removed Rust
 * files, component files with a removal flag, and whether any manifest or lock file moved. The
 * first check of a directory only records it, and each later check reports what moved since the
 * previous one, so the tests check once before editing. take_lock_files_of_load makes the lock
 * files written since the previous check count as seen. RecheckClock limits how often a check may
 * start.
 */
#include "bridge/workspace_files.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a walked file whose stamp is set only by its size, which is enough for compare_walks to
// see a change when the size differs.
WalkedFile walked(const char* path, std::uint64_t size) {
  FileStamp stamp;
  stamp.size = size;
  return {path, stamp};
}

TEST(CompareWalks, Table) {
  struct Case {
    const char* name;
    std::vector<WalkedFile> before, after;
    // The defaults let a case leave off the trailing lists it expects to be empty.
    std::vector<fs::path> changed = {}, added = {}, removed = {};
  };
  // In the last case the nullopt stamp is a file the walk listed but could not stat; it counts as
  // changed, not removed.
  const Case cases[] = {
      {"nothing changed", {walked("/a.rs", 1), walked("/b.rs", 2)}, {walked("/a.rs", 1), walked("/b.rs", 2)}},
      {"a stamp moved",
       {walked("/a.rs", 1), walked("/b.rs", 2)},
       {walked("/a.rs", 1), walked("/b.rs", 3)},
       {"/b.rs"}},
      {"one added between two",
       {walked("/a.rs", 1), walked("/c.rs", 1)},
       {walked("/a.rs", 1), walked("/b.rs", 1), walked("/c.rs", 1)},
       {},
       {"/b.rs"}},
      {"first and last removed",
       {walked("/a.rs", 1), walked("/b.rs", 1), walked("/c.rs", 1)},
       {walked("/b.rs", 1)},
       {},
       {},
       {"/a.rs", "/c.rs"}},
      {"from nothing", {}, {walked("/a.rs", 1)}, {}, {"/a.rs"}},
      {"to nothing", {walked("/a.rs", 1)}, {}, {}, {}, {"/a.rs"}},
      {"a file that cannot be stat'ed any more changed",
       {walked("/a.rs", 1)},
       {{"/a.rs", std::nullopt}},
       {"/a.rs"}},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> changed, added, removed;
    // Each output list is compared whole, order included, against the case's expectation.
    compare_walks(c.before, c.after, changed, added, removed);
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(added, c.added) << c.name;
    EXPECT_EQ(removed, c.removed) << c.name;
  }
}

// A file's stamp moves with its size at once (its modification time may not, on a coarse clock).
TEST(WorkspaceFiles, NamesWhatChangedSinceTheLastCheck) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "mod a;\n");
  tree.write("src/a.rs", "fn a() {}\n");
  tree.write("src/Card.rsx", "[view]\ncol\n");
  tree.write("member/Cargo.toml", "[package]\nname = \"member\"\n");
  WorkspaceFiles files;
  const std::vector<fs::path> dirs{tree.root(), tree / "member"};
  // This first check only records both directories, so nothing is named even though every file is
  // new to it.
  EXPECT_TRUE(files.check(dirs).empty()) << "the first look names nothing";
  EXPECT_TRUE(files.check(dirs).empty());

  tree.write("src/a.rs", "fn a() { 1; }\n");
  tree.write("src/deep/b.rs", "fn b() {}\n");
  fs::remove(tree / "src/lib.rs");
  tree.write("src/Card.rsx", "[view]\nrow gap:1\n");
  tree.write("src/New.rsx", "[view]\ncol\n");
  // Not looked at: build output, generated modules, version control.
  tree.write("target/debug/build/x.rs", "");
  tree.write(".kovix/build/card.rs", "");
  tree.write(".git/x.rs", "");
  WorkspaceFileChanges changes = files.check(dirs);
  EXPECT_EQ(changes.changed, (std::vector<fs::path>{tree / "src/a.rs"}));
  EXPECT_EQ(changes.added, (std::vector<fs::path>{tree / "src/deep/b.rs"}));
  EXPECT_EQ(changes.removed, (std::vector<fs::path>{tree / "src/lib.rs"}));
  // The edited Card.rsx and the new New.rsx are reported as components rather than as changed or
  // added files; false marks a component that still exists.
  EXPECT_EQ(changes.components, (std::vector<std::pair<fs::path, bool>>{{tree / "src/Card.rsx", false},
                                                                        {tree / "src/New.rsx", false}}));
  EXPECT_FALSE(changes.manifests);
  EXPECT_TRUE(files.check(dirs).empty()) << "each change is named once";

  fs::remove(tree / "src/New.rsx");
  changes = files.check(dirs);
  // Once New.rsx is deleted, its flag turns true.
  EXPECT_EQ(changes.components, (std::vector<std::pair<fs::path, bool>>{{tree / "src/New.rsx", true}}));

  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case manifests[] = {
      {"the root's manifest edited", [&] { tree.write("Cargo.toml", "[package]\nname = \"apps\"\n"); }},
      {"a lock file appeared", [&] { tree.write("Cargo.lock", "version = 3\n"); }},
      {"a member's manifest edited", [&] { tree.write("member/Cargo.toml", "[package]\n"); }},
      {"a lock file went away", [&] { fs::remove(tree / "Cargo.lock"); }},
  };
  // The edits build on each other: the lock file made in the second case is removed in the fourth.
  // Each one must set manifests while leaving changed and added empty.
  for (const Case& c : manifests) {
    c.edit();
    changes = files.check(dirs);
    EXPECT_TRUE(changes.manifests) << c.name;
    EXPECT_TRUE(changes.changed.empty() && changes.added.empty()) << c.name;
  }
}

// What a load's cargo writes (a Cargo.lock where there was none, or over the one there was) is
// taken as seen; every other manifest change, and every change after the load, is still named.
TEST(WorkspaceFiles, ALockFileMadeDuringTheLoadIsNoChange) {
  struct Case {
    const char* name;
    bool lock_before;
    std::function<void(testing::TempTree&)> during_load, after_load;
    bool named;
  };
  const Case cases[] = {
      {"a lock file written where there was none", false,
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n"); }, [](testing::TempTree&) {},
       false},
      {"a lock file rewritten", true,
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n# more\n"); },
       [](testing::TempTree&) {}, false},
      {"a lock file rewritten, then edited after the load", true,
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n# more\n"); },
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n# more, and more\n"); }, true},
      {"a lock file removed", true, [](testing::TempTree& t) { fs::remove(t / "Cargo.lock"); },
       [](testing::TempTree&) {}, true},
      {"the manifest edited", false,
       [](testing::TempTree& t) { t.write("Cargo.toml", "[package]\nname = \"apps\"\n"); },
       [](testing::TempTree&) {}, true},
      {"a lock file written, then edited after the load", false,
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n"); },
       [](testing::TempTree& t) { t.write("Cargo.lock", "version = 3\n# more\n"); }, true},
  };
  for (const Case& c : cases) {
    testing::TempTree tree;
    tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
    tree.write("src/lib.rs", "");
    if (c.lock_before) tree.write("Cargo.lock", "version = 3\n");
    WorkspaceFiles files;
    // Records the tree first, so the load's writes are measured against it.
    files.check({tree.root()});
    c.during_load(tree);
    // Called between the load's writes and any later edits; per the table, a removed lock file or
    // an edited manifest is still named.
    files.take_lock_files_of_load();
    c.after_load(tree);
    EXPECT_EQ(files.check({tree.root()}).manifests, c.named) << c.name;
  }
}

TEST(WorkspaceFiles, ADirectoryInsideAnotherIsWalkedOnceAndANewOneOnlyNoted) {
  testing::TempTree tree, outside;
  tree.write("src/lib.rs", "");
  tree.write("member/src/lib.rs", "");
  WorkspaceFiles files;
  files.check({tree.root()});
  tree.write("member/src/more.rs", "");
  outside.write("src/lib.rs", "");
  // The member is walked with the root, whose walk names its new file once; a directory the
  // checks did not look at before is taken note of.
  const std::vector<fs::path> dirs{tree.root(), tree / "member", outside.root()};
  // The member lies inside the root, so its new file appears once; outside is seen here for the
  // first time, so its lib.rs is only recorded and not added.
  WorkspaceFileChanges changes = files.check(dirs);
  EXPECT_EQ(changes.added, (std::vector<fs::path>{tree / "member/src/more.rs"}));
  outside.write("src/new.rs", "");
  changes = files.check(dirs);
  // From now on outside is compared like the others, so its new file is named.
  EXPECT_EQ(changes.added, (std::vector<fs::path>{outside / "src/new.rs"}));
}

// start succeeds only while no check runs and at least 1000ms after the last successful start,
// since finished takes no time. For example, with a start at 1000ms, 1500ms fails and 2500ms
// passes.
TEST(RecheckClock, OneCheckAtATimeAndAtMostOncePerInterval) {
  RecheckClock clock;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(clock.start(t0));
  EXPECT_FALSE(clock.start(t0 + 2s)) << "the first one still runs";
  clock.finished();
  EXPECT_FALSE(clock.start(t0 + 999ms));
  EXPECT_TRUE(clock.start(t0 + 1000ms));
  clock.finished();
  EXPECT_FALSE(clock.start(t0 + 1500ms));
  EXPECT_TRUE(clock.start(t0 + 2500ms));
}

}  // namespace
}  // namespace kovix::bridge
