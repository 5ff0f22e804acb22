// Many requests at once: every one is answered, once, with the answer it gets alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

TEST(Concurrency, ABurstOfAHundredMixedRequestsIsAnsweredCompletely) {
  ProjectCopy project("features_project");
  const std::string uri = project.uri("src/ui/Card.rsx");
  const json options = {{"tabSize", 4}, {"insertSpaces", true}};
  const std::vector<std::pair<std::string, json>> kinds = {
      {"textDocument/hover", at(uri, 14, 1)},
      {"textDocument/completion", at(uri, 19, 28)},
      {"textDocument/definition", at(uri, 17, 5)},
      {"textDocument/references",
       [&] {
         json p = at(uri, 14, 6);
         p["context"] = {{"includeDeclaration", true}};
         return p;
       }()},
      {"textDocument/documentHighlight", at(uri, 1, 5)},
      {"textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", options}}},
      {"textDocument/foldingRange", document(uri)},
      {"textDocument/semanticTokens/full", document(uri)},
      {"textDocument/documentSymbol", document(uri)},
      {"workspace/symbol", {{"query", "c"}}},
  };

  LspSession session;
  session.open(uri, project.text("src/ui/Card.rsx"));
  // The answer of each kind alone, first.
  std::vector<json> alone;
  for (const auto& [method, params] : kinds) alone.push_back(session.call(method, params)["result"]);

  std::map<int, std::size_t> kind_of;
  for (int i = 0; i < 100; ++i) {
    const auto& [method, params] = kinds[static_cast<std::size_t>(i) % kinds.size()];
    kind_of[session.send(method, params)] = static_cast<std::size_t>(i) % kinds.size();
  }
  std::set<int> answered;
  for (const auto& [id, kind] : kind_of) {
    json response = session.wait(id);
    ASSERT_TRUE(response.is_object()) << id;
    EXPECT_EQ(response["id"], id);
    EXPECT_FALSE(response.contains("error")) << response.dump();
    // Workspace symbols come from a hash map of files: compare them as sets.
    json got = response["result"], want = alone[kind];
    if (kinds[kind].first == "workspace/symbol") {
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(got, want) << kinds[kind].first;
    answered.insert(id);
  }
  EXPECT_EQ(answered.size(), 100u);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing

namespace kovix::testing {
namespace {

using nlohmann::json;

bool is_publish_for(const json& n, const std::string& uri) {
  return n.value("method", "") == "textDocument/publishDiagnostics" && n["params"].value("uri", "") == uri;
}

// A large answer is computed off the loop: the folding ranges of a small document, asked after
// the colours of a large one, come first. The colours take far longer than reading and answering
// the second request, even on a loaded machine.
TEST(Concurrency, ALargeAnswerHoldsNoRequestBehindIt) {
  constexpr std::size_t kColors = 10000;
  TempTree tree;
  std::string large = "[style]\n";
  for (std::size_t i = 0; i < kColors; ++i) large += "c" + std::to_string(i) + ": #12ab3f\n";
  large += "[view]\ncol\n";
  const std::string large_uri = file_uri(tree / "large.rsx");
  const std::string small_uri = file_uri(tree / "small.rsx");
  LspSession session;
  session.open(large_uri, large);
  session.open(small_uri, "[view]\ncol\n    row\n        text \"a\"\n");
  const int colors = session.send("textDocument/documentColor", document(large_uri));
  const int folding = session.send("textDocument/foldingRange", document(small_uri));
  EXPECT_EQ(session.wait(colors)["result"].size(), kColors);
  EXPECT_TRUE(session.wait(folding)["result"].is_array());
  EXPECT_EQ(session.response_order(), (std::vector<int>{folding, colors}));
  EXPECT_EQ(session.finish(), 0);
}

// Baking a large asset holds up no request: a request sent while the module of a component with
// a large SVG is generated is answered before the module is written.
TEST(Concurrency, ARequestIsAnsweredWhileAnAssetBakes) {
  ProjectCopy p("build_sync_project");
  constexpr int kRects = 2000;
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)";
  for (int i = 0; i < kRects; ++i) {
    svg += "<rect x=\"" + std::to_string(i % 60) + "\" y=\"" + std::to_string(i % 61) +
           "\" width=\"3\" height=\"2\" fill=\"#" + std::to_string(100000 + i % 800000) + "\"/>";
  }
  svg += "</svg>";
  p.tree().write("assets/big.svg", svg);
  const std::string uri = p.uri("src/ui/big.rsx");
  const std::string text = "[view]\ncol\n    svg src:\"big.svg\"\n    text \"a\"\n";
  p.tree().write("src/ui/big.rsx", text);
  LspSession session;
  session.open(uri, text);
  const int folding = session.send("textDocument/foldingRange", document(uri));
  EXPECT_TRUE(session.wait(folding)["result"].is_array());
  EXPECT_FALSE(std::filesystem::exists(p.path(".kovix/build/ui/big.rs")));
  // The generation goes on behind the answer and writes the module.
  EXPECT_TRUE(wait_until_exists(p.path(".kovix/build/ui/big.rs")));
  EXPECT_NE(p.text(".kovix/build/ui/big.rs").find("svg"), std::string::npos);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(
      std::ranges::any_of(session.notifications(), [&](const json& n) { return is_publish_for(n, uri); }));
}

}  // namespace
}  // namespace kovix::testing
