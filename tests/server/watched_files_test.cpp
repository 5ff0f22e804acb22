/*
 * Checks how plan_watched_files sorts LSP file events into a plan. Manifests, lock files and other
 * created files that are neither .rs nor .rsx call for a reload. .rs files go to refresh, added or
 * removed by change type, and .rsx files become component events with a deleted flag. Paths under
 * a directory named exactly target or under .kovix, and URIs without a file path, produce nothing.
 */
#include "server/watched_files.hpp"

#include <gtest/gtest.h>

namespace kovix::server {
namespace {

using lsp::FileChangeType;
using lsp::FileEvent;

// added and removed default to empty, so most rows give only the first four results.
struct Case {
  const char* name;
  std::vector<FileEvent> events;
  std::vector<ComponentFileEvent> component_events;
  std::vector<std::filesystem::path> refresh;
  bool reload;
  std::vector<std::filesystem::path> added = {};
  std::vector<std::filesystem::path> removed = {};
};

constexpr auto kCreated = FileChangeType::Created;
constexpr auto kChanged = FileChangeType::Changed;
constexpr auto kDeleted = FileChangeType::Deleted;

TEST(PlanWatchedFiles, Table) {
  // Within each list, paths keep their event order, as the mixed rows show. The row with type
  // value 7 reloads and leaves every list empty.
  const Case cases[] = {
      {"a changed Cargo.toml reloads", {{"file:///p/Cargo.toml", kChanged}}, {}, {}, true},
      {"a changed Cargo.lock reloads", {{"file:///p/Cargo.lock", kChanged}}, {}, {}, true},
      {"a changed rs file is refreshed", {{"file:///p/src/lib.rs", kChanged}}, {}, {"/p/src/lib.rs"}, false},
      {"a created rs file joins the engine",
       {{"file:///p/src/new.rs", kCreated}},
       {},
       {},
       false,
       {"/p/src/new.rs"}},
      {"a deleted rs file leaves it",
       {{"file:///p/src/old.rs", kDeleted}},
       {},
       {},
       false,
       {},
       {"/p/src/old.rs"}},
      {"created, changed and deleted rs files together",
       {{"file:///p/src/a.rs", kDeleted}, {"file:///p/src/b.rs", kChanged}, {"file:///p/src/c.rs", kCreated}},
       {},
       {"/p/src/b.rs"},
       false,
       {"/p/src/c.rs"},
       {"/p/src/a.rs"}},
      {"a created manifest still reloads", {{"file:///p/crates/new/Cargo.toml", kCreated}}, {}, {}, true},
      {"a deleted Cargo.lock still reloads", {{"file:///p/Cargo.lock", kDeleted}}, {}, {}, true},
      {"a created file of any kind reloads", {{"file:///p/assets/logo.png", kCreated}}, {}, {}, true},
      {"a changed file that is not Rust does nothing", {{"file:///p/kovix.toml", kChanged}}, {}, {}, false},
      {"anything below a directory named target is skipped",
       {{"file:///p/target/debug/build.rs", kCreated}, {"file:///p/target/Cargo.toml", kChanged}},
       {},
       {},
       false},
      {"a directory merely starting with target is not skipped",
       {{"file:///p/targets/a.rs", kCreated}},
       {},
       {},
       false,
       {"/p/targets/a.rs"}},
      {"a generated module is skipped", {{"file:///p/.kovix/build/app.rs", kCreated}}, {}, {}, false},
      {"component files go to the index, deleted flagged",
       {{"file:///p/src/App.rsx", kChanged},
        {"file:///p/src/Old.rsx", kDeleted},
        {"file:///p/src/New.rsx", kCreated}},
       {{"/p/src/App.rsx", false}, {"/p/src/Old.rsx", true}, {"/p/src/New.rsx", false}},
       {},
       false},
      {"a hidden file with only a leading dot has no extension",
       {{"file:///p/.rsx", kChanged}},
       {},
       {},
       false},
      {"a URI without a path is skipped", {{"https://example.com/Cargo.toml", kChanged}}, {}, {}, false},
      {"a reload still collects the refresh list (the caller discards it)",
       {{"file:///p/src/a.rs", kChanged},
        {"file:///p/Cargo.toml", kChanged},
        {"file:///p/src/b.rs", kChanged}},
       {},
       {"/p/src/a.rs", "/p/src/b.rs"},
       true},
      {"an unknown change type counts as not changed",
       {{"file:///p/src/a.rs", static_cast<FileChangeType>(7)}},
       {},
       {},
       true},
  };
  // Each field is compared on its own and tagged with the case name, so a failing row shows which
  // list differs.
  for (const auto& c : cases) {
    WatchedFilesPlan plan = plan_watched_files(c.events);
    EXPECT_EQ(plan.component_events, c.component_events) << c.name;
    EXPECT_EQ(plan.refresh, c.refresh) << c.name;
    EXPECT_EQ(plan.reload, c.reload) << c.name;
    EXPECT_EQ(plan.added, c.added) << c.name;
    EXPECT_EQ(plan.removed, c.removed) << c.name;
  }
}

}  // namespace
}  // namespace kovix::server
