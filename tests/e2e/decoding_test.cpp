// Request parameters seen from a client: every method with a parameter record answers -32602
// with the decoder's text when its params do not decode, and is answered normally when they do.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "support/transcript.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

// Sends the requests (ids 1, 2, ...) and an exit; the answers by id.
std::map<int, json> answers(const std::vector<json>& requests) {
  std::string input;
  for (const json& r : requests) input += frame(r);
  input += frame(notification("exit"));
  Transcript t = run_transcript(input);
  EXPECT_EQ(t.exit_code, 0) << t.errors;
  std::map<int, json> by_id;
  for (const Received& m : t.messages) {
    if (m.value.contains("id")) by_id[m.value.at("id").get<int>()] = m.value;
  }
  EXPECT_EQ(by_id.size(), requests.size());
  return by_id;
}

json invalid_params(int id, const std::string& message) {
  return {{"error", {{"code", -32602}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

const json kDocument = {{"uri", "file:///c%3A/work/app.rsx"}};
const json kPosition = {{"line", 1}, {"character", 2}};

TEST(Decoding, AnswersTheDecodersMessage) {
  Transcript t = run_transcript(frame(request(1, "textDocument/hover")) + frame(notification("exit")));
  ASSERT_EQ(t.messages.size(), 1u) << t.errors;
  EXPECT_EQ(
      t.messages[0].body,
      R"({"error":{"code":-32602,"message":"invalid type: null, expected struct HoverParams"},"id":1,"jsonrpc":"2.0"})");

  auto got = answers({
      request(1, "textDocument/completion", json::array()),
      request(2, "textDocument/definition", {{"textDocument", json::object()}, {"position", kPosition}}),
      request(3, "textDocument/hover",
              {{"textDocument", kDocument}, {"position", {{"line", -1}, {"character", 0}}}}),
      request(4, "textDocument/prepareRename", json::array({kDocument, kPosition, kPosition})),
      request(5, "textDocument/definition", {{"textDocument", kDocument}}),
      request(6, "textDocument/references",
              {{"textDocument", kDocument},
               {"position", {{"line", "1"}, {"character", 0}}},
               {"context", {{"includeDeclaration", true}}}}),
  });
  EXPECT_EQ(got[1], invalid_params(1, "invalid type: sequence, expected struct CompletionParams"));
  EXPECT_EQ(got[2], invalid_params(2, "missing field `uri`"));
  EXPECT_EQ(got[3], invalid_params(3, "invalid value: integer `-1`, expected u32"));
  EXPECT_EQ(got[4], invalid_params(4, "invalid length 3, expected fewer elements in array"));
  EXPECT_EQ(got[5], invalid_params(5, "missing field `position`"));
  EXPECT_EQ(got[6], invalid_params(6, R"(invalid type: string "1", expected u32)"));
}

TEST(Decoding, AnswersRequestsWhoseParamsDecode) {
  auto got = answers({
      request(1, "textDocument/prepareRename", json::array({kDocument, kPosition})),
      request(2, "textDocument/hover",
              {{"textDocument", kDocument}, {"position", kPosition}, {"clientExtension", 1}}),
      request(3, "completionItem/resolve",
              json::array({"col", nullptr, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})),
  });
  for (const auto& [id, answer] : got) {
    EXPECT_TRUE(answer.contains("result")) << id << ": " << answer.dump();
    EXPECT_FALSE(answer.contains("error")) << id << ": " << answer.dump();
  }
  EXPECT_EQ(got[1].at("result"), nullptr);  // no document is open
}

// Every method with a parameter record, with params that decode and the record's name.
struct Method {
  const char* name;
  const char* record;
  json params;
};

std::vector<Method> methods() {
  const json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}};
  const json at = {{"textDocument", kDocument}, {"position", kPosition}};
  const json doc = {{"textDocument", kDocument}};
  const json options = {{"tabSize", 4}, {"insertSpaces", true}};
  return {
      {"textDocument/completion", "CompletionParams", at},
      {"completionItem/resolve", "CompletionItem", {{"label", "col"}}},
      {"textDocument/hover", "HoverParams", at},
      {"textDocument/signatureHelp", "SignatureHelpParams", at},
      {"textDocument/definition", "GotoDefinitionParams", at},
      {"textDocument/inlayHint", "InlayHintParams", {{"textDocument", kDocument}, {"range", range}}},
      {"textDocument/references",
       "ReferenceParams",
       {{"textDocument", kDocument}, {"position", kPosition}, {"context", {{"includeDeclaration", false}}}}},
      {"textDocument/documentHighlight", "DocumentHighlightParams", at},
      {"textDocument/prepareRename", "TextDocumentPositionParams", at},
      {"textDocument/rename",
       "RenameParams",
       {{"textDocument", kDocument}, {"position", kPosition}, {"newName", "n"}}},
      {"textDocument/formatting",
       "DocumentFormattingParams",
       {{"textDocument", kDocument}, {"options", options}}},
      {"textDocument/rangeFormatting",
       "DocumentRangeFormattingParams",
       {{"textDocument", kDocument}, {"range", range}, {"options", options}}},
      {"textDocument/codeAction",
       "CodeActionParams",
       {{"textDocument", kDocument}, {"range", range}, {"context", {{"diagnostics", json::array()}}}}},
      {"textDocument/codeLens", "CodeLensParams", doc},
      {"textDocument/selectionRange",
       "SelectionRangeParams",
       {{"textDocument", kDocument}, {"positions", json::array({kPosition})}}},
      {"textDocument/foldingRange", "FoldingRangeParams", doc},
      {"textDocument/documentColor", "DocumentColorParams", doc},
      {"textDocument/colorPresentation",
       "ColorPresentationParams",
       {{"textDocument", kDocument},
        {"color", {{"red", 1}, {"green", 0.5}, {"blue", 0}, {"alpha", 1}}},
        {"range", range}}},
      {"textDocument/documentSymbol", "DocumentSymbolParams", doc},
      {"textDocument/semanticTokens/full", "SemanticTokensParams", doc},
      {"textDocument/documentLink", "DocumentLinkParams", doc},
      {"workspace/symbol", "WorkspaceSymbolParams", {{"query", ""}}},
  };
}

TEST(Decoding, EveryMethodDecodesItsOwnRecord) {
  const std::vector<Method> all = methods();
  ASSERT_EQ(all.size(), 22u);
  std::vector<json> requests;
  for (std::size_t i = 0; i < all.size(); ++i) {
    requests.push_back(request(static_cast<int>(2 * i + 1), all[i].name));  // params absent
    requests.push_back(
        request(static_cast<int>(2 * i + 2), all[i].name, all[i].params));  // params that decode
  }
  auto got = answers(requests);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int bad = static_cast<int>(2 * i + 1);
    const int good = bad + 1;
    EXPECT_EQ(got[bad],
              invalid_params(bad, std::string("invalid type: null, expected struct ") + all[i].record))
        << all[i].name;
    EXPECT_TRUE(got[good].contains("result") && !got[good].contains("error"))
        << all[i].name << ": " << got[good].dump();
  }
}

}  // namespace
}  // namespace kovix::testing
