// workspace/symbol over a project on disk: the components and style classes of the project around
// an open document, kept current by changes and watched-file events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::UnorderedElementsAreArray;

// A session that asks for workspace symbols.
class Session : public LspSession {
 public:
  void open(const std::string& uri, const std::string& text = "[view]\ncol\n") {
    LspSession::open(uri, text);
  }
  void file_event(const std::string& uri, int type) {
    notify("workspace/didChangeWatchedFiles", {{"changes", json::array({{{"uri", uri}, {"type", type}}})}});
  }
  // The whole response to one request.
  Received ask(const json& params) { return wait_received(send("workspace/symbol", params)); }
  json symbols(const std::string& query) { return ask({{"query", query}}).value["result"]; }
  // Index updates run in the background, not ordered with requests: ask until `want` holds.
  json symbols_eventually(const std::string& query, const std::function<bool(const json&)>& want) {
    json result;
    for (int attempt = 0; attempt < 100; ++attempt) {
      result = symbols(query);
      if (want(result)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return result;
  }
};

std::vector<std::string> names(const json& result) {
  std::vector<std::string> out;
  if (!result.is_array()) return {"<not an array: " + result.dump() + ">"};
  for (const json& symbol : result) out.push_back(symbol["name"]);
  return out;
}

TEST(WorkspaceSymbols, NullWithoutAnOpenDocument) {
  Session s;
  EXPECT_EQ(s.ask({{"query", ""}}).body, R"({"id":1,"jsonrpc":"2.0","result":null})");
  EXPECT_EQ(s.ask({{"query", "card"}}).value["result"], nullptr);
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, BadParamsAreInvalid) {
  Session s;
  Received answer = s.ask({{"query", 5}});
  EXPECT_EQ(answer.value["error"]["code"], -32602);
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, TheCargoWorkspaceAroundTheDocument) {
  ProjectCopy w("symbols_workspace");
  Session s;
  s.open(w.uri("app/src/card.rsx"));
  EXPECT_THAT(names(s.symbols("")), UnorderedElementsAreArray({"card", "@card_title", "@big_card", "panel",
                                                               "\xC3\x89quipe", "Badge", "@badge"}));

  // The wire form of one component and one class, with their keys in this order.
  std::string card_uri = w.uri("app/src/card.rsx");
  json card = s.symbols("CARD_T");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(
      card[0].dump(),
      R"({"containerName":"card.rsx","kind":5,"location":{"range":{"end":{"character":0,"line":1},"start":{"character":0,"line":1}},"uri":)" +
          json(card_uri).dump() + R"(},"name":"@card_title"})");
  json badge = s.symbols("badge");
  ASSERT_EQ(badge.size(), 2u);
  EXPECT_EQ(badge[0]["kind"], 2);
  EXPECT_EQ(badge[0]["location"]["range"],
            json::parse(R"({"end":{"character":0,"line":0},"start":{"character":0,"line":0}})"));
  EXPECT_EQ(badge[0]["containerName"], "Badge.rsx");

  EXPECT_THAT(names(s.symbols("CARD")), UnorderedElementsAreArray({"card", "@card_title", "@big_card"}));
  EXPECT_THAT(names(s.symbols("\xC3\xA9qui")), UnorderedElementsAreArray({"\xC3\x89quipe"}));  // équi
  EXPECT_EQ(s.symbols("@card"), json::array());
  EXPECT_EQ(s.symbols("nothing like it"), json::array());
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, TheKovixProjectWithoutACargoWorkspace) {
  ProjectCopy p("symbols_kovix_only");
  Session s;
  s.open(p.uri("inner/src/Tile.rsx"));
  EXPECT_THAT(names(s.symbols("")), UnorderedElementsAreArray({"Tile"}));
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, AFileSavedWithAByteOrderMark) {
  TempTree tree;
  tree.write("kovix.toml", "[kovix]\n");
  tree.write("src/Card.rsx", "\xEF\xBB\xBF[logic]\nlet a = 1;\n[style]\n@title: pad:1\n[view]\ncol\n");
  tree.write("src/App.rsx", "[view]\ncol\n");
  Session s;
  s.open(file_uri(tree / "src/App.rsx"));
  EXPECT_THAT(names(s.symbols("")), UnorderedElementsAreArray({"App", "Card", "@title"}));
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, NullOutsideEveryProject) {
  TempTree loose;
  loose.write("Loose.rsx", "[view]\ncol\n");
  Session s;
  s.open(file_uri(loose / "Loose.rsx"));
  EXPECT_EQ(s.symbols(""), nullptr);
  EXPECT_EQ(s.finish(), 0);
}

// Brackets, carets and bars are not allowed in a URI path as they are: their folders' components
// get URIs that spell them percent-encoded, in symbols and in definitions alike.
TEST(WorkspaceSymbols, FoldersWhoseNamesAURIMustEncode) {
  TempTree tree;
  tree.write("kovix.toml");
  tree.write("src/[id]/Page.rsx", "[view]\ncol\n");
  tree.write("src/a^b|c/Row.rsx", "[view]\ncol\n");
  const std::string app = file_uri(tree.write("App.rsx", "[view]\nPage\n"));
  const std::string page = file_uri(tree / "src/%5Bid%5D/Page.rsx");
  const std::string row = file_uri(tree / "src/a%5Eb%7Cc/Row.rsx");
  Session s;
  s.open(app, "[view]\nPage\n");
  std::vector<std::string> uris;
  for (const json& symbol : s.symbols("")) uris.push_back(symbol["location"]["uri"]);
  EXPECT_THAT(uris, UnorderedElementsAreArray({app, page, row}));
  EXPECT_EQ(s.result("textDocument/definition", at(app, 1, 1))["uri"], page);
  EXPECT_EQ(s.finish(), 0);
}

TEST(WorkspaceSymbols, ChangesAndWatchedFilesReachTheIndex) {
  ProjectCopy w("symbols_workspace");
  Session s;
  std::string card = w.uri("app/src/card.rsx");
  s.open(card);
  EXPECT_THAT(names(s.symbols("fresh")), ::testing::IsEmpty());

  // A change that parses is indexed from its text, before it is saved.
  s.change(card, "[style]\n@fresh_look: pad:1\n[view]\ncol\n");
  EXPECT_THAT(names(s.symbols_eventually("fresh", [](const json& r) { return r.size() == 1; })),
              UnorderedElementsAreArray({"@fresh_look"}));

  // A created file is read from disk; a deleted one leaves the index.
  w.tree().write("lib/src/Fresh.rsx", "[view]\ncol\n");
  s.file_event(w.uri("lib/src/Fresh.rsx"), 1);
  EXPECT_THAT(names(s.symbols_eventually("fresh", [](const json& r) { return r.size() == 2; })),
              UnorderedElementsAreArray({"@fresh_look", "Fresh"}));
  fs::remove(w.path("lib/src/Fresh.rsx"));
  s.file_event(w.uri("lib/src/Fresh.rsx"), 3);
  EXPECT_THAT(names(s.symbols_eventually("fresh", [](const json& r) { return r.size() == 1; })),
              UnorderedElementsAreArray({"@fresh_look"}));

  // A deletion event removes the entry even while the file is still on disk.
  s.file_event(w.uri("app/src/ui/panel.rsx"), 3);
  EXPECT_THAT(names(s.symbols_eventually("panel", [](const json& r) { return r.empty(); })),
              ::testing::IsEmpty());

  // With no document open there is no project to search; closing keeps the entry of the file.
  s.close(card);
  EXPECT_EQ(s.symbols("fresh"), nullptr);
  s.open(w.uri("lib/src/Badge.rsx"), "[view]\ncol\n");
  EXPECT_THAT(names(s.symbols("fresh")), UnorderedElementsAreArray({"@fresh_look"}));
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
