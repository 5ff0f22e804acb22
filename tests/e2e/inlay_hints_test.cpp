// Inlay hints through the binary, on a project of UI logic (tests/fixtures/hints_project) over the
// small standard library the tests run with: the hints a component gets as soon as the workspace
// is ready, and the client asked to refresh them when the engine's answers change without an edit.
//
// Screen.rsx:
//   0 [logic]
//   1 use std::collections::HashMap;
//   2 use crate::model::sample_items;
//   3
//   4 let items = sample_items();
//   5 let prices = items.iter().map(|i| i.price).collect::<Vec<_>>();
//   6 let first_price = prices.first().copied();
//   7 let priciest = items.iter().max_by_key(|i| i.price);
//   8 let priciest_name = priciest.map(|i| i.name.clone());
//   9 let names = items.iter().filter(|i| i.price > 0).map(|i| i.name.clone()).collect::<Vec<_>>();
//  10 let mut counts = HashMap::new();
//  11 for i in &items {
//  12     *counts.entry(i.name.clone()).or_insert(0u32) += 1;
//  13 }
//  14 let seen = counts.get(&String::new()).copied();
//  15 let label = format!("{} items", names.len());

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kReady[] = "kovix-analyzer: workspace ready in ";
constexpr char kFilled[] = "kovix-analyzer: rust engine: library crates read behind the workspace: ";
constexpr char kRefresh[] = "workspace/inlayHint/refresh";

class InlayHints : public ::testing::Test {
 protected:
  json hints(LspSession& session) {
    return session.result("textDocument/inlayHint",
                          {{"textDocument", {{"uri", screen}}}, {"range", range_json(0, 0, 20, 0)}});
  }
  // The library read behind the workspace is taken in by the first question after it was read.
  void wait_until_filled(LspSession& session) {
    for (int tries = 0; tries < 100 && count_logs(session, kFilled) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      session.result("textDocument/hover", at(screen, 4, 5));
    }
    ASSERT_EQ(count_logs(session, kFilled), 1u) << "the library was never read behind the workspace";
  }
  std::size_t refreshes(const LspSession& session) const {
    std::size_t n = 0;
    for (const std::string& method : session.server_requests()) n += method == kRefresh;
    return n;
  }

  ProjectCopy project{"hints_project"};
  const std::string screen = project.uri("src/Screen.rsx");
};

// The hints a client asks for as soon as the workspace is ready type every `let` as they do once
// the library has been read behind the workspace.
TEST_F(InlayHints, RightAfterReadyTheyAreThoseOnceTheLibraryIsRead) {
  LspSession session;
  session.open(screen, project.text("src/Screen.rsx"));
  session.wait_log(kReady);
  const json at_ready = hints(session);
  std::vector<std::pair<unsigned, std::string>> types;
  for (const json& hint : at_ready) {
    if (hint.value("kind", 0) == 1)
      types.emplace_back(hint["position"].value("line", 0u), hint.value("label", ""));
  }
  EXPECT_EQ(types, (std::vector<std::pair<unsigned, std::string>>{{4, ": Vec<Item>"},
                                                                  {5, ": Vec<u32>"},
                                                                  {6, ": Option<u32>"},
                                                                  {7, ": Option<&Item>"},
                                                                  {8, ": Option<String>"},
                                                                  {9, ": Vec<String>"},
                                                                  {10, ": HashMap<String, u32>"},
                                                                  {14, ": Option<u32>"},
                                                                  {15, ": String"}}));
  wait_until_filled(session);
  EXPECT_EQ(hints(session), at_ready);
  EXPECT_EQ(session.finish(), 0);
}

// A client that declared it is asked once to refresh its hints after each change of the engine's
// answers that no edit of its own made (the workspace ready with the library read behind it; a Rust
// file changed on disk), and only when it asked for hints since; a client that did not declare it is
// never asked.
TEST_F(InlayHints, TheClientIsAskedToRefreshThemOncePerChangeWhenItSaidItCan) {
  const struct {
    const char* name;
    json capabilities;
    std::size_t after_load;
    std::size_t after_rust_change;
  } kCases[] = {
      {"declared", {{"workspace", {{"inlayHint", {{"refreshSupport", true}}}}}}, 1, 2},
      {"declared off", {{"workspace", {{"inlayHint", {{"refreshSupport", false}}}}}}, 0, 0},
      {"not declared", json::object(), 0, 0},
  };
  for (const auto& c : kCases) {
    ProjectCopy copy{"hints_project"};
    const std::string uri = copy.uri("src/Screen.rsx");
    LspSession session;
    session.result("initialize",
                   {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", c.capabilities}});
    session.notify("initialized", json::object());
    session.open(uri, copy.text("src/Screen.rsx"));
    // Asked while the workspace loads: no engine answer yet.
    EXPECT_TRUE(session
                    .result("textDocument/inlayHint",
                            {{"textDocument", {{"uri", uri}}}, {"range", range_json(0, 0, 20, 0)}})
                    .is_null())
        << c.name;
    session.wait_log(kReady);
    for (int tries = 0; tries < 100 && count_logs(session, kFilled) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      session.result("textDocument/hover", at(uri, 4, 5));
    }
    ASSERT_EQ(count_logs(session, kFilled), 1u) << c.name;
    session.read_for(std::chrono::milliseconds(300));
    EXPECT_EQ(refreshes(session), c.after_load) << c.name;

    // The editor asks again, then a Rust file of the project changes on disk.
    session.result("textDocument/inlayHint",
                   {{"textDocument", {{"uri", uri}}}, {"range", range_json(0, 0, 20, 0)}});
    copy.tree().write("src/model.rs",
                      copy.text("src/model.rs") + "\n/// The cheapest price.\npub const FLOOR: u32 = 1;\n");
    session.notify("workspace/didChangeWatchedFiles",
                   {{"changes", json::array({{{"uri", copy.uri("src/model.rs")}, {"type", 2}}})}});
    eventually([&] {
      session.read_for(std::chrono::milliseconds(50));
      return refreshes(session) >= c.after_rust_change;
    });
    session.result("textDocument/hover", at(uri, 4, 5));
    session.read_for(std::chrono::milliseconds(300));
    EXPECT_EQ(refreshes(session), c.after_rust_change) << c.name;
    EXPECT_EQ(session.server_requests().size(), refreshes(session)) << c.name;
    EXPECT_EQ(session.finish(), 0) << c.name;
  }
}

}  // namespace
}  // namespace kovix::testing
