// Notifications are handled in order inside the read loop and never answered.

#include <gtest/gtest.h>

#include "support/transcript.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

const char* kReloadLog =
    R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"message":"kovix-analyzer: manifest/file change — workspace reload queued","type":3}})";

json file_events(std::vector<std::pair<std::string, int>> events) {
  json changes = json::array();
  for (auto& [uri, type] : events) changes.push_back({{"uri", uri}, {"type", type}});
  return {{"changes", changes}};
}

TEST(Notifications, OpenPublishesDiagnosticsForTheUriAsReceived) {
  std::string uri = "file:///tmp/kovix%20e2e/App.rsx";
  Transcript t = run_transcript(frame(did_open(uri, "[view]\n")) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  ASSERT_EQ(t.messages.size(), 2u);
  const json& published = t.messages[0].value;
  EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["uri"], uri);
  EXPECT_TRUE(published["params"]["diagnostics"].is_array());
  EXPECT_FALSE(published["params"].contains("version"));
  EXPECT_EQ(t.messages[1].body, kEndAnswer);
}

TEST(Notifications, ChangeUsesTheLastEntryAndNothingWithoutEntries) {
  json doc = {{"uri", "file:///tmp/App.rsx"}, {"version", 2}};
  Transcript t = run_transcript(
      frame(notification("textDocument/didChange",
                         {{"textDocument", doc}, {"contentChanges", json::array()}})) +
      frame(notification("textDocument/didChange",
                         {{"textDocument", doc},
                          {"contentChanges", json::array({{{"text", "first"}}, {{"text", "[view]\n"}}})}})) +
      end_marker());
  EXPECT_EQ(t.exit_code, 0);
  ASSERT_EQ(t.messages.size(), 2u);
  EXPECT_EQ(t.messages[0].value["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(t.messages[1].body, kEndAnswer);
}

TEST(Notifications, CloseAndUndecodableParamsAreSilent) {
  Transcript t = run_transcript(
      frame(notification("textDocument/didClose", {{"textDocument", {{"uri", "file:///tmp/App.rsx"}}}})) +
      frame(notification("textDocument/didOpen", {{"textDocument", {{"uri", "file:///tmp/App.rsx"}}}})) +
      frame(notification("textDocument/didOpen")) +
      frame(notification("textDocument/didChange", json::array({1, 2, 3}))) +
      frame(notification("workspace/didChangeWatchedFiles", {{"changes", "none"}})) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t), std::vector<std::string>{kEndAnswer});
}

TEST(Notifications, ParamsInArrayFormDecode) {
  // [textDocument] with the item as [uri, languageId, version, text].
  Transcript t = run_transcript(
      frame(notification("textDocument/didOpen",
                         json::array({json::array({"file:///tmp/A.rsx", "rsx", 1, "[view]\n"})}))) +
      end_marker());
  EXPECT_EQ(t.exit_code, 0);
  ASSERT_EQ(t.messages.size(), 2u);
  EXPECT_EQ(t.messages[0].value["params"]["uri"], "file:///tmp/A.rsx");
}

TEST(Notifications, WatchedFiles) {
  struct Case {
    const char* name;
    json params;
    bool reload_logged;
  };
  const Case cases[] = {
      {"a changed Cargo.toml queues one reload", file_events({{"file:///p/Cargo.toml", 2}}), true},
      {"many reasons still send one message",
       file_events({{"file:///p/Cargo.toml", 2}, {"file:///p/Cargo.lock", 2}, {"file:///p/src/x.rs", 1}}),
       true},
      {"a changed rs file is only refreshed", file_events({{"file:///p/src/lib.rs", 2}}), false},
      {"a created rs file joins the engine without a reload", file_events({{"file:///p/src/lib.rs", 1}}),
       false},
      {"a deleted rs file leaves it without a reload", file_events({{"file:///p/src/old.rs", 3}}), false},
      {"a created file of another kind queues a reload", file_events({{"file:///p/assets/logo.png", 1}}),
       true},
      {"files below target have no effect", file_events({{"file:///p/target/debug/x.rs", 1}}), false},
      {"generated modules have no effect", file_events({{"file:///p/.kovix/build/App.rs", 1}}), false},
      {"component files go to the index only", file_events({{"file:///p/src/App.rsx", 3}}), false},
      {"an empty list", file_events({}), false},
  };
  for (const auto& c : cases) {
    Transcript t =
        run_transcript(frame(notification("workspace/didChangeWatchedFiles", c.params)) + end_marker());
    EXPECT_EQ(t.exit_code, 0) << c.name;
    std::vector<std::string> expected;
    if (c.reload_logged) expected.push_back(kReloadLog);
    expected.push_back(kEndAnswer);
    EXPECT_EQ(bodies(t), expected) << c.name;
  }
}

}  // namespace
}  // namespace kovix::testing
