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
