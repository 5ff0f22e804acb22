// The document feature requests through the binary: which text each one reads, what it answers
// for a document that is missing, and the shapes of the answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

json color_presentation(const std::string& uri, double alpha) {
  return {{"textDocument", {{"uri", uri}}},
          {"color", {{"red", 1}, {"green", 0.5}, {"blue", 0}, {"alpha", alpha}}},
          {"range", range_json(0, 0, 0, 0)}};
}

json code_action(const std::string& uri, json diagnostics) {
  return {{"textDocument", {{"uri", uri}}},
          {"range", range_json(0, 0, 0, 0)},
          {"context", {{"diagnostics", std::move(diagnostics)}}}};
}

TEST(DocumentFeatures, ADocumentNeverOpened) {
  const std::string uri = "file:///never/opened.rsx";
  LspSession session;
  EXPECT_EQ(session.result("textDocument/documentColor", document(uri)), json::array());
  EXPECT_EQ(session.result("textDocument/codeLens", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/codeAction", code_action(uri, json::array())), json());
  EXPECT_EQ(session.result("textDocument/selectionRange",
                           {{"textDocument", {{"uri", uri}}},
                            {"positions", json::array({{{"line", 0}, {"character", 0}}})}}),
            json());
  EXPECT_EQ(session.result("textDocument/foldingRange", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/documentSymbol", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/semanticTokens/full", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/documentLink", document(uri)), json());
  // Colour presentation reads no document.
  EXPECT_EQ(session.result("textDocument/colorPresentation", color_presentation(uri, 1)),
            json::parse(R"([{"label":"#ff8000"}])"));
  EXPECT_EQ(session.result("textDocument/colorPresentation", color_presentation(uri, 0.5)),
            json::parse(R"([{"label":"#ff800080"}])"));
  EXPECT_EQ(session.finish(), 0);
}

// A URI nested 4,000 folders deep names a path longer than any system call takes: it has no
// project around it, and the server answers it like any other document.
TEST(DocumentFeatures, ADocumentDeeperThanAnyPath) {
  std::string folders;
  for (int i = 0; i < 4000; ++i) folders += "d/";
  const std::string uri = "file:///" + folders + "Card.rsx";
  LspSession session;
  EXPECT_EQ(session.result("textDocument/documentLink", document(uri)), json());
  session.open(uri, "[view]\nimg src:\"logo.png\" fill:#fff\n");
  EXPECT_EQ(session.result("textDocument/documentLink", document(uri)), json::array());
  EXPECT_EQ(session.result("textDocument/documentColor", document(uri)).size(), 1u);
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 1, 1)).size(), 17u);
  EXPECT_EQ(session.finish(), 0);
}

// Answers kept for a version: asked twice, each request answers the same as the first time, and as
// a document that was never asked anything answers the same text; every new version, a broken one
// included, answers for itself.
TEST(DocumentFeatures, ARepeatedAnswerIsTheFreshOneOfItsVersion) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Panel.rsx");
  const std::string first =
      "[logic]\nlet count = signal(0);\n[style]\n@card: pad:1\n[view]\ncol @card\n"
      "    text \"{$count}\" color:#abc\n";
  const std::string second =
      "[logic]\nlet count = signal(0);\nlet other = signal(1);\n[style]\n@card: pad:2\n"
      "@wide: pad:4\n[view]\nrow @wide\n    col @card fill:#ff8000\n        text \"{$count}\"\n"
      "    text \"{$count} {$other}\"\n";
  const std::string broken = second + "    text \"open\n";
  struct Ask {
    const char* method;
    json params;
  };
  const auto references_at = [](const std::string& u, unsigned line, unsigned character) {
    json params = at(u, line, character);
    params["context"] = {{"includeDeclaration", true}};
    return params;
  };
  const auto asks = [&references_at](const std::string& u) {
    return std::vector<Ask>{
        {"textDocument/semanticTokens/full", document(u)},   {"textDocument/foldingRange", document(u)},
        {"textDocument/documentSymbol", document(u)},        {"textDocument/documentColor", document(u)},
        {"textDocument/documentHighlight", at(u, 1, 5)},     {"textDocument/documentHighlight", at(u, 5, 6)},
        {"textDocument/references", references_at(u, 1, 5)},
    };
  };
  struct Version {
    const char* name;
    std::vector<std::string> texts;  // the last is the document's; a fresh document gets them all
  };
  const std::vector<Version> versions = {
      {"first", {first}}, {"second", {second}}, {"broken", {second, broken}}, {"first again", {first}}};
  LspSession session;
  int fresh = 0;
  for (const Version& version : versions) {
    SCOPED_TRACE(version.name);
    if (&version == &versions.front()) {
      session.open(uri, version.texts.back());
    } else {
      session.change(uri, version.texts.back());
    }
    const std::string fresh_uri = file_uri(tree / ("Fresh" + std::to_string(++fresh) + ".rsx"));
    session.open(fresh_uri, version.texts.front());
    if (version.texts.size() > 1) session.change(fresh_uri, version.texts.back());
    const std::vector<Ask> here = asks(uri);
    const std::vector<Ask> there = asks(fresh_uri);
    for (std::size_t i = 0; i < here.size(); ++i) {
      SCOPED_TRACE(here[i].method);
      const json answer = session.result(here[i].method, here[i].params);
      EXPECT_EQ(session.result(here[i].method, here[i].params), answer);
      json expected = session.result(there[i].method, there[i].params);
      // References name their document.
      if (expected.is_array()) {
        for (json& item : expected) {
          if (item.is_object() && item.contains("uri")) item["uri"] = uri;
        }
      }
      EXPECT_EQ(answer, expected);
    }
  }
  EXPECT_EQ(session.finish(), 0);
}

TEST(DocumentFeatures, LatestTextAgainstLastParse) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Panel.rsx");
  const std::string broken = "[view]\ncol\n    text \"open\n";
  LspSession session;
  session.open(uri, broken);
  // Never parsed: the latest-text handlers answer from the text, the last-parse ones have nothing.
  EXPECT_EQ(session.result("textDocument/foldingRange", document(uri)),
            json::parse(R"([{"endLine":2,"kind":"region","startLine":0},{"endLine":2,"startLine":1}])"));
  EXPECT_EQ(session.result("textDocument/semanticTokens/full", document(uri)),
            json::parse(R"({"data":[1,0,3,0,0,1,4,4,0,0]})"));
  EXPECT_EQ(session.result("textDocument/codeLens", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/documentSymbol", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/documentLink", document(uri)), json());
  EXPECT_EQ(session.result("textDocument/documentColor", document(uri)), json::array());

  // A good text, then an edit that breaks it: the last-parse answers keep the good text's ranges.
  session.change(uri, "[style]\nbrand: #ff0000\n[view]\ncol\n[preview \"Wide\"]\nrow\n");
  session.change(uri, "\n\n[style]\nbrand: #ff0000\n[view]\ncol\n    text \"open\n", 3);
  EXPECT_EQ(session.result("textDocument/codeLens", document(uri)),
            json::parse(
                "[{\"command\":{\"arguments\":[\"" + uri +
                "\",\"Wide\"],\"command\":\"kovix.preview\",\"title\":\"\u25b6 Preview\"},"
                "\"range\":{\"end\":{\"character\":0,\"line\":4},\"start\":{\"character\":0,\"line\":4}}}]"));
  EXPECT_EQ(session.result("textDocument/documentColor", document(uri)),
            json::parse(R"([{"color":{"alpha":1.0,"blue":0.0,"green":0.0,"red":1.0},)"
                        R"("range":{"end":{"character":14,"line":1},"start":{"character":7,"line":1}}}])"));
  EXPECT_EQ(
      session.result("textDocument/documentSymbol", document(uri)),
      json::parse(
          R"([{"kind":14,"name":"brand","range":{"end":{"character":14,"line":1},"start":{"character":0,"line":1}},)"
          R"("selectionRange":{"end":{"character":14,"line":1},"start":{"character":0,"line":1}}},)"
          R"({"kind":12,"name":"preview: Wide","range":{"end":{"character":16,"line":4},"start":{"character":0,"line":4}},)"
          R"("selectionRange":{"end":{"character":16,"line":4},"start":{"character":0,"line":4}}}])"));
  // The layout answers follow the new text, two lines further down.
  EXPECT_EQ(session.result("textDocument/foldingRange", document(uri)),
            json::parse(
                R"([{"endLine":3,"kind":"region","startLine":2},{"endLine":6,"kind":"region","startLine":4},)"
                R"({"endLine":6,"startLine":5}])"));
  EXPECT_EQ(session.finish(), 0);
}

TEST(DocumentFeatures, AnswerShapes) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Plain.rsx");
  LspSession session;
  session.open(uri, "[view]\ncol\n");
  // Without previews: an empty list of lenses.
  EXPECT_EQ(session.result("textDocument/codeLens", document(uri)), json::array());
  // Semantic tokens: only "data", never a result id.
  EXPECT_EQ(session.result("textDocument/semanticTokens/full", document(uri)),
            json::parse(R"({"data":[1,0,3,0,0]})"));
  session.change(uri, "[logic]\nfn a() {}\n");
  EXPECT_EQ(session.result("textDocument/semanticTokens/full", document(uri)), json::parse(R"({"data":[]})"));
  // Code actions with nothing to fix: null, not an empty list.
  const json unrelated = {{"range", range_json(1, 0, 1, 4)}, {"message", "something else"}};
  EXPECT_EQ(session.result("textDocument/codeAction", code_action(uri, json::array({unrelated}))), json());
  // Selection ranges: one chain per position, in the order given.
  json chains = session.result(
      "textDocument/selectionRange",
      {{"textDocument", {{"uri", uri}}},
       {"positions", json::array({{{"line", 1}, {"character", 4}}, {{"line", 0}, {"character", 1}}})}});
  ASSERT_TRUE(chains.is_array());
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0]["range"]["start"]["line"], 1);
  EXPECT_EQ(chains[1]["range"]["start"]["line"], 0);
  EXPECT_EQ(session.finish(), 0);
}

TEST(DocumentFeatures, AQuickFixOnACrlfLineKeepsItsLineEnd) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[style]\r\nk: 1\r\n[view]\r\ncol @card\r\n");
  const json missing = {{"range", range_json(3, 0, 3, 4294967295u)},
                        {"message", "Style class `@card` is not defined in [style]"}};
  const json actions = session.result("textDocument/codeAction", code_action(uri, json::array({missing})));
  ASSERT_EQ(actions.size(), 1u) << actions.dump();
  EXPECT_EQ(actions[0]["edit"]["changes"][uri],
            json::array({{{"newText", "\r\n\r\n@card"}, {"range", range_json(1, 4, 1, 4)}}}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(DocumentFeatures, LinksResolveAgainstTheAssetsDirectoryOrTheComponentsOwn) {
  TempTree tree;
  tree.write("project/kovix.toml", "[kovix]\n");
  tree.write("project/assets/logo.png", "png");
  tree.write("project/src/beside.png", "png");
  tree.write("loose/photo.png", "png");
  const std::string text =
      "[view]\n"
      "col\n"
      "    img src:\"logo.png\"\n"
      "    img src:\"beside.png\"\n"
      "    image src:\"photo.png\"\n"
      "    img src:\"https://example.com/a.png\"\n"
      "[preview \"P\"]\n"
      "svg src:\"logo.png\"\n";
  const std::string in_project = file_uri(tree / "project/src/Gallery.rsx");
  const std::string loose = file_uri(tree / "loose/Gallery.rsx");
  LspSession session;
  session.open(in_project, text);
  session.open(loose, text);
  auto link = [](int line, int start, int end, const std::string& target) {
    return json{{"range", range_json(line, start, line, end)}, {"target", target}};
  };
  // Below a kovix.toml without `assets`: the project's assets directory, even for a file beside
  // the component; the preview's link comes after the view's.
  EXPECT_EQ(session.result("textDocument/documentLink", document(in_project)),
            json::array({link(2, 13, 21, file_uri(tree / "project/assets/logo.png")),
                         link(7, 9, 17, file_uri(tree / "project/assets/logo.png"))}));
  // With no kovix.toml above: the component's own directory.
  EXPECT_EQ(session.result("textDocument/documentLink", document(loose)),
            json::array({link(4, 15, 24, file_uri(tree / "loose/photo.png"))}));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
