// Every request the server answers, through the binary, on the Card component of a small project
// (tests/fixtures/features_project): the answers an editor shows, compared whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

// The Card component's lines, for reading the positions below:
//  1 let count = signal(0);            14 col @card
//  2 let doubled = memo(...count...);  15     text t"card.title" @title color:theme.primary
//  5 brand: #ff8000                    16     img src:"logo.png"
//  7 @card                             17     Badge
//  9     color: #ffffff                18     if $count
// 11 @title: color:brand               19         text "many" color:brand
// 13 [view]                            21         row @card
// 24 [preview "Default"]               27 [preview "Dark"]   29     img src:"logo.png"
class Features : public ::testing::Test {
 protected:
  // Every answer below is given with the Rust engine loaded.
  void SetUp() override {
    // Opening Card.rsx makes the server start loading the workspace, and the Rust engine's answers
    // in the tests below depend on that load.
    session.open(card, project.text("src/ui/Card.rsx"));
    // Blocks until the server logs that the workspace is ready, so that no test asks an
    // engine-backed question (a [logic] completion or hover, a theme definition) before the engine
    // can answer it.
    session.wait_log("kovix-analyzer: workspace ready in ");
  }
  // Every test also requires that the session ends with the value 0 from finish, including the
  // test that has already sent shutdown.
  void TearDown() override { EXPECT_EQ(session.finish(), 0); }

  // The expected value, "{root}" standing for the file URI of the project's directory.
  json expected(std::string text) const {
    // The root is computed once, before the loop, and the same text replaces every occurrence.
    const std::string root = file_uri(project.path("").parent_path());
    // The search resumes at `at`, the start of the inserted root. Each "{root}" is six characters,
    // so "{root}/src/ui/Card.rsx" becomes the project URI followed by "/src/ui/Card.rsx".
    for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at)) {
      text.replace(at, 6, root);
    }
    // Malformed expected text makes json::parse throw, so the test errors out instead of failing a
    // comparison.
    return json::parse(text);
  }
  // Orders an array by the serialised text of its elements. Both the answer and the expectation go
  // through it, so answers whose order is not fixed, such as results spread over several files,
  // compare equal whatever order the server uses.
  static json sorted(json array) {
    std::sort(array.begin(), array.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
    return array;
  }
  json result(std::string_view method, const json& params) { return session.result(method, params); }

  // The members are initialised in declaration order, and `card` is built from `project`, so the
  // project must stay declared before it.
  ProjectCopy project{"features_project"};
  LspSession session;
  const std::string card = project.uri("src/ui/Card.rsx");
};

TEST_F(Features, Completion) {
  EXPECT_EQ(
      result("textDocument/completion", at(card, 15, 4)),
      expected(R"([{"kind":14,"label":"col"},{"kind":14,"label":"row"},{"kind":14,"label":"box"},)"
               R"({"kind":14,"label":"img"},{"kind":14,"label":"svg"},{"kind":14,"label":"text"},)"
               R"({"kind":14,"label":"grid"},{"kind":14,"label":"path"},{"kind":14,"label":"lazy"},)"
               R"({"kind":14,"label":"image"},{"kind":14,"label":"input"},{"kind":14,"label":"build"},)"
               R"({"kind":14,"label":"scroll"},{"kind":14,"label":"canvas"},{"kind":14,"label":"widget"},)"
               R"({"kind":14,"label":"overlay"},{"kind":14,"label":"children"},)"
               R"({"kind":9,"label":"App"},{"kind":9,"label":"Badge"},{"kind":9,"label":"Card"}])"));
  // Character 5 of `col @card` is just after the '@', so style classes (kind 7) are offered, and
  // their insert text omits the '@'.
  EXPECT_EQ(result("textDocument/completion", at(card, 14, 5)),
            expected(R"([{"insertText":"card","kind":7,"label":"card"},)"
                     R"({"insertText":"title","kind":7,"label":"title"}])"));
  // The theme's colour fields come from the project's Rust sources.
  EXPECT_EQ(
      result("textDocument/completion", at(card, 19, 28)),
      expected(
          R"([{"kind":16,"label":"brand"},{"kind":16,"label":"primary"},{"kind":16,"label":"surface"},)"
          R"({"kind":16,"label":"white"},{"kind":16,"label":"black"},{"kind":16,"label":"transparent"}])"));
  // Rust code of [logic]: the engine's items, the component's own function among them.
  json engine_items = completion_items(result("textDocument/completion", at(card, 1, 14)));
  // A failure here stops the test and prints what came back, before the search below walks an
  // answer that is not an array.
  ASSERT_TRUE(engine_items.is_array()) << engine_items;
  auto own = std::find_if(engine_items.begin(), engine_items.end(),
                          [](const json& item) { return item.value("label", "") == "ui_card"; });
  ASSERT_NE(own, engine_items.end()) << engine_items;
  // The item's "data" field is dropped, so only the visible fields are compared.
  own->erase("data");
  EXPECT_EQ(*own, expected(R"({"detail":"pub fn ui_card() -> Result<Box<dyn LayoutItem>, LayoutError>",)"
                           R"("kind":3,"label":"ui_card"})"));
  // Resolving a tag item returns it unchanged.
  EXPECT_EQ(result("completionItem/resolve", {{"label", "col"}, {"kind", 14}}),
            expected(R"({"kind":14,"label":"col"})"));
}

TEST_F(Features, HoverSignatureHelpAndInlayHints) {
  EXPECT_EQ(result("textDocument/hover", at(card, 14, 1)),
            expected(R"({"contents":{"kind":"markdown","value":"`col` → `Container::new()`"}})"));
  EXPECT_EQ(result("textDocument/hover", at(card, 19, 28)),
            expected(R"({"contents":{"kind":"markdown","value":"■ #ff8000 — brand"}})"));
  // [logic] through the engine: the signal's type and `signal` itself come from the framework,
  // which this project does not depend on.
  EXPECT_EQ(result("textDocument/hover", at(card, 1, 6)),
            expected(R"({"contents":{"kind":"markdown","value":"```rust\nlet count\n```"}})"));
  // A theme colour as the project writes it, theme.<field>.
  EXPECT_EQ(result("textDocument/hover", at(card, 15, 48)),
            expected(R"({"contents":{"kind":"markdown","value":"Theme.primary"}})"));
  // Character 19 is the argument of `signal(`, and the expected answer is null, not an empty help.
  EXPECT_EQ(result("textDocument/signatureHelp", at(card, 1, 19)), json());
  // The range covers the whole file, and the answer is an empty array, not null.
  EXPECT_EQ(result("textDocument/inlayHint",
                   {{"textDocument", {{"uri", card}}}, {"range", range_json(0, 0, 30, 0)}}),
            json::array());
}

TEST_F(Features, Definition) {
  // `Badge` resolves to the first line of its own file, characters 0 to 6.
  EXPECT_EQ(result("textDocument/definition", at(card, 17, 5)),
            expected(R"({"range":{"end":{"character":6,"line":0},"start":{"character":0,"line":0}},)"
                     R"("uri":"{root}/src/ui/Badge.rsx"})"));
  EXPECT_EQ(result("textDocument/definition", at(card, 14, 6)),
            expected(R"({"range":{"end":{"character":5,"line":7},"start":{"character":0,"line":7}},)"
                     R"("uri":"{root}/src/ui/Card.rsx"})"));
  EXPECT_EQ(result("textDocument/definition", at(card, 19, 28)),
            expected(R"({"range":{"end":{"character":14,"line":5},"start":{"character":0,"line":5}},)"
                     R"("uri":"{root}/src/ui/Card.rsx"})"));
  // Character 48 is the last letter of `theme.primary`, and the definition lands in the project's
  // Rust theme source.
  EXPECT_EQ(result("textDocument/definition", at(card, 15, 48)),
            expected(R"({"range":{"end":{"character":23,"line":3},"start":{"character":0,"line":3}},)"
                     R"("uri":"{root}/src/theme.rs"})"));
}

TEST_F(Features, ReferencesAndHighlights) {
  const json context = {{"includeDeclaration", false}};
  json params = at(card, 14, 6);
  params["context"] = context;
  EXPECT_EQ(
      result("textDocument/references", params),
      expected(
          R"([{"range":{"end":{"character":5,"line":7},"start":{"character":1,"line":7}},"uri":"{root}/src/ui/Card.rsx"},)"
          R"({"range":{"end":{"character":9,"line":14},"start":{"character":5,"line":14}},"uri":"{root}/src/ui/Card.rsx"},)"
          R"({"range":{"end":{"character":17,"line":21},"start":{"character":13,"line":21}},"uri":"{root}/src/ui/Card.rsx"}])"));
  params = at(card, 17, 5);
  params["context"] = context;
  // The references to `Badge` span several files, so both sides are sorted. Badge.rsx appears as
  // an empty range at its start.
  EXPECT_EQ(
      sorted(result("textDocument/references", params)),
      sorted(expected(
          R"([{"range":{"end":{"character":9,"line":3},"start":{"character":4,"line":3}},"uri":"{root}/src/App.rsx"},)"
          R"({"range":{"end":{"character":9,"line":17},"start":{"character":4,"line":17}},"uri":"{root}/src/ui/Card.rsx"},)"
          R"({"range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"uri":"{root}/src/ui/Badge.rsx"}])")));
  EXPECT_EQ(
      result("textDocument/documentHighlight", at(card, 1, 5)),
      expected(
          R"([{"kind":1,"range":{"end":{"character":9,"line":1},"start":{"character":4,"line":1}}},)"
          R"({"kind":1,"range":{"end":{"character":32,"line":2},"start":{"character":27,"line":2}}},)"
          R"({"kind":1,"range":{"end":{"character":13,"line":18},"start":{"character":8,"line":18}}}])"));
}

TEST_F(Features, Rename) {
  // The rename range is the whole name `Badge`, characters 4 to 9.
  EXPECT_EQ(result("textDocument/prepareRename", at(card, 17, 5)),
            expected(R"({"end":{"character":9,"line":17},"start":{"character":4,"line":17}})"));
  json signal = at(card, 1, 5);
  signal["newName"] = "total";
  // Renaming a signal stays within one file, so a plain `changes` map carries the same three
  // ranges that the highlights give.
  EXPECT_EQ(
      result("textDocument/rename", signal),
      expected(
          R"({"changes":{"{root}/src/ui/Card.rsx":[)"
          R"({"newText":"total","range":{"end":{"character":9,"line":1},"start":{"character":4,"line":1}}},)"
          R"({"newText":"total","range":{"end":{"character":32,"line":2},"start":{"character":27,"line":2}}},)"
          R"({"newText":"total","range":{"end":{"character":13,"line":18},"start":{"character":8,"line":18}}}]}})"));
  json component = at(card, 17, 5);
  component["newName"] = "Chip";
  // Renaming a component also renames its file, and that file operation can only be expressed
  // through documentChanges. The answer therefore edits App.rsx and Card.rsx with null versions,
  // then moves Badge.rsx to Chip.rsx.
  EXPECT_EQ(
      result("textDocument/rename", component),
      expected(
          R"({"documentChanges":[)"
          R"({"edits":[{"newText":"Chip","range":{"end":{"character":9,"line":3},"start":{"character":4,"line":3}}}],)"
          R"("textDocument":{"uri":"{root}/src/App.rsx","version":null}},)"
          R"({"edits":[{"newText":"Chip","range":{"end":{"character":9,"line":17},"start":{"character":4,"line":17}}}],)"
          R"("textDocument":{"uri":"{root}/src/ui/Card.rsx","version":null}},)"
          R"({"kind":"rename","newUri":"{root}/src/ui/Chip.rsx","oldUri":"{root}/src/ui/Badge.rsx"}]})"));
}

TEST_F(Features, Formatting) {
  const json options = {{"tabSize", 4}, {"insertSpaces", true}};
  EXPECT_EQ(
      result("textDocument/formatting", {{"textDocument", {{"uri", card}}}, {"options", options}}),
      expected(
          R"([{"newText":"[logic]\nlet count = signal(0);\nlet doubled = memo(move || count.get() * 2);\n\n)"
          R"([style]\nbrand: #ff8000\n\n@card\n    pad: 12\n    color: #ffffff\n\n@title\n    color: brand\n\n)"
          R"([view]\ncol @card\n    text @title t\"card.title\" color:theme.primary\n    img src:\"logo.png\"\n)"
          R"(    Badge\n    if $count\n        text \"many\" color:brand\n    for item in items key item.id\n)"
          R"(        row @card\n            text \"{item}\"\n\n[preview \"Default\"]\nCard\n\n)"
          R"([preview \"Dark\"]\ncol\n    img src:\"logo.png\"\n",)"
          R"("range":{"end":{"character":0,"line":30},"start":{"character":0,"line":0}}}])"));
  // Over the same whole-file range, range formatting returns only the two lines that change, 11
  // and 15, rather than the whole text.
  EXPECT_EQ(
      result("textDocument/rangeFormatting",
             {{"textDocument", {{"uri", card}}}, {"range", range_json(0, 0, 30, 0)}, {"options", options}}),
      expected(
          R"([{"newText":"@title\n    color: brand\n","range":{"end":{"character":0,"line":12},"start":{"character":0,"line":11}}},)"
          R"({"newText":"    text @title t\"card.title\" color:theme.primary\n",)"
          R"("range":{"end":{"character":0,"line":16},"start":{"character":0,"line":15}}}])"));
}

TEST_F(Features, CodeActions) {
  // The end character is the largest 32-bit unsigned value, and the expected answer repeats it
  // unchanged.
  const json missing_class = {{"range", range_json(15, 0, 15, 4294967295u)},
                              {"severity", 1},
                              {"message", "Style class `@missing` is not defined in [style]"}};
  const json unknown_color = {{"range", range_json(19, 0, 19, 4294967295u)},
                              {"severity", 1},
                              {"message", "Unknown color `teal` — not in [style] constants or theme fields"}};
  auto actions = [&](json diagnostics) {
    return result("textDocument/codeAction", {{"textDocument", {{"uri", card}}},
                                              {"range", range_json(15, 0, 15, 0)},
                                              {"context", {{"diagnostics", std::move(diagnostics)}}}});
  };
  // Without diagnostics in the context, the answer is null rather than an empty list.
  EXPECT_EQ(actions(json::array()), json());
  EXPECT_EQ(
      actions({missing_class, unknown_color}),
      expected(
          R"([{"diagnostics":[{"message":"Style class `@missing` is not defined in [style]",)"
          R"("range":{"end":{"character":4294967295,"line":15},"start":{"character":0,"line":15}},"severity":1}],)"
          R"("edit":{"changes":{"{root}/src/ui/Card.rsx":[{"newText":"\n\n@missing",)"
          R"("range":{"end":{"character":19,"line":11},"start":{"character":19,"line":11}}}]}},)"
          R"("isPreferred":true,"kind":"quickfix","title":"Create style class `@missing` in [style]"},)"
          R"({"diagnostics":[{"message":"Unknown color `teal` — not in [style] constants or theme fields",)"
          R"("range":{"end":{"character":4294967295,"line":19},"start":{"character":0,"line":19}},"severity":1}],)"
          R"("edit":{"changes":{"{root}/src/ui/Card.rsx":[{"newText":"\nteal: #000000",)"
          R"("range":{"end":{"character":19,"line":11},"start":{"character":19,"line":11}}}]}},)"
          R"("isPreferred":true,"kind":"quickfix","title":"Add `teal` as a [style] constant"}])"));
}

TEST_F(Features, LensesSymbolsAndLinks) {
  // There is one lens per preview section, on the header line, and its arguments are the file URI
  // and the preview's name.
  EXPECT_EQ(
      result("textDocument/codeLens", document(card)),
      expected(
          R"([{"command":{"arguments":["{root}/src/ui/Card.rsx","Default"],"command":"kovix.preview","title":"▶ Preview"},)"
          R"("range":{"end":{"character":0,"line":24},"start":{"character":0,"line":24}}},)"
          R"({"command":{"arguments":["{root}/src/ui/Card.rsx","Dark"],"command":"kovix.preview","title":"▶ Preview"},)"
          R"("range":{"end":{"character":0,"line":27},"start":{"character":0,"line":27}}}])"));
  // Each symbol uses the same range for both its range and its selection range, from column 0 to
  // `end`.
  auto symbol = [](std::string name, int kind, int line, int end) {
    json range = range_json(line, 0, line, end);
    return json{{"kind", kind}, {"name", name}, {"range", range}, {"selectionRange", range}};
  };
  // Kinds are 14 for a constant, 5 for a class and 12 for a preview. Each end is the length of the
  // header line; for example, `[preview "Dark"]` gives 16 and `brand: #ff8000` gives 14.
  EXPECT_EQ(result("textDocument/documentSymbol", document(card)),
            json::array({symbol("brand", 14, 5, 14), symbol("@card", 5, 7, 5), symbol("@title", 5, 11, 19),
                         symbol("preview: Default", 12, 24, 19), symbol("preview: Dark", 12, 27, 16)}));
  // Image sources resolve against the project's assets directory; the preview's come last.
  EXPECT_EQ(
      result("textDocument/documentLink", document(card)),
      expected(
          R"([{"range":{"end":{"character":21,"line":16},"start":{"character":13,"line":16}},"target":"{root}/assets/logo.png"},)"
          R"({"range":{"end":{"character":21,"line":29},"start":{"character":13,"line":29}},"target":"{root}/assets/logo.png"}])"));
}

TEST_F(Features, LayoutAnswers) {
  // From the inside out, the ranges are: the `t` at 9 to 10, the element without its indent (4 to
  // 49), the whole line, the `col` block (14 to 22:25), the [view] section (13 to 23:0), and the
  // whole document.
  EXPECT_EQ(result("textDocument/selectionRange",
                   {{"textDocument", {{"uri", card}}}, {"positions", {{{"line", 15}, {"character", 10}}}}}),
            expected(R"([{"parent":{"parent":{"parent":{"parent":{"parent":)"
                     R"({"range":{"end":{"character":22,"line":29},"start":{"character":0,"line":0}}},)"
                     R"("range":{"end":{"character":0,"line":23},"start":{"character":0,"line":13}}},)"
                     R"("range":{"end":{"character":25,"line":22},"start":{"character":0,"line":14}}},)"
                     R"("range":{"end":{"character":49,"line":15},"start":{"character":0,"line":15}}},)"
                     R"("range":{"end":{"character":49,"line":15},"start":{"character":4,"line":15}}},)"
                     R"("range":{"end":{"character":10,"line":15},"start":{"character":9,"line":15}}}])"));
  // The five sections come first as regions. They are followed by the indented blocks without a
  // kind: @card, col, if, for, its row, and the Dark preview's col.
  EXPECT_EQ(
      result("textDocument/foldingRange", document(card)),
      expected(
          R"([{"endLine":2,"kind":"region","startLine":0},{"endLine":11,"kind":"region","startLine":4},)"
          R"({"endLine":22,"kind":"region","startLine":13},{"endLine":25,"kind":"region","startLine":24},)"
          R"({"endLine":29,"kind":"region","startLine":27},{"endLine":9,"startLine":7},{"endLine":22,"startLine":14},)"
          R"({"endLine":19,"startLine":18},{"endLine":22,"startLine":20},{"endLine":22,"startLine":21},)"
          R"({"endLine":29,"startLine":28}])"));
  // Tags (keyword 0, component 1), classes (2) and signals (3), delta-encoded.
  EXPECT_EQ(
      result("textDocument/semanticTokens/full", document(card)),
      expected(R"({"data":[7,0,5,2,0, 4,0,6,2,0, 3,0,3,0,0, 0,4,5,2,0, 1,4,4,0,0, 0,19,6,2,0, 1,4,3,0,0,)"
               R"( 1,4,5,1,0, 1,7,6,3,0, 1,8,4,0,0, 2,8,3,0,0, 0,4,5,2,0, 1,12,4,0,0, 3,0,4,1,0, 3,0,3,0,0,)"
               R"( 1,4,3,0,0]})"));
}

TEST_F(Features, Colours) {
  // #ff8000 comes back with its green channel as the nearest 32-bit float to 128/255.
  EXPECT_EQ(result("textDocument/documentColor", document(card)),
            expected(R"([{"color":{"alpha":1.0,"blue":0.0,"green":0.5019608,"red":1.0},)"
                     R"("range":{"end":{"character":14,"line":5},"start":{"character":7,"line":5}}},)"
                     R"({"color":{"alpha":1.0,"blue":1.0,"green":1.0,"red":1.0},)"
                     R"("range":{"end":{"character":18,"line":9},"start":{"character":11,"line":9}}}])"));
  // Green 0.5 scales to 127.5, and the answer expects 0x80, which is 128, so that half becomes 80
  // in the hex text.
  EXPECT_EQ(result("textDocument/colorPresentation",
                   {{"textDocument", {{"uri", card}}},
                    {"color", {{"red", 1}, {"green", 0.5}, {"blue", 0}, {"alpha", 1}}},
                    {"range", range_json(5, 7, 5, 14)}}),
            expected(R"([{"label":"#ff8000"}])"));
}

TEST_F(Features, WorkspaceSymbols) {
  EXPECT_EQ(
      sorted(result("workspace/symbol", {{"query", "card"}})),
      sorted(expected(
          R"([{"containerName":"Card.rsx","kind":2,"location":{"range":{"end":{"character":0,"line":0},)"
          R"("start":{"character":0,"line":0}},"uri":"{root}/src/ui/Card.rsx"},"name":"Card"},)"
          R"({"containerName":"Card.rsx","kind":5,"location":{"range":{"end":{"character":0,"line":7},)"
          R"("start":{"character":0,"line":7}},"uri":"{root}/src/ui/Card.rsx"},"name":"@card"}])")));
}

TEST_F(Features, TheComponentChecksClean) {
  // Wait for an answer so that the diagnostics of the open have arrived.
  session.result("shutdown", nullptr);
  // Takes the first publishDiagnostics notification that has arrived by the time shutdown is
  // answered. That notification belongs to the open done in SetUp.
  json first = session.wait_notification(
      [](const json& n) { return n.value("method", "") == "textDocument/publishDiagnostics"; });
  // An empty diagnostics list means the component has no findings.
  EXPECT_EQ(first, expected(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics",)"
                            R"("params":{"diagnostics":[],"uri":"{root}/src/ui/Card.rsx"}})"));
}

}  // namespace
}  // namespace kovix::testing
