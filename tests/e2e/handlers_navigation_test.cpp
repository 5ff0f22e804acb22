// Hover, definition, references, highlights, prepare-rename and rename through the binary, and
// the dispatcher's own rules: decoding errors, shutdown, and requests with no document open.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

// Takes the parameters by value and returns them with one more key, so a request built by at() can
// gain a "context" or a "newName" without a named temporary.
json with(json params, const char* key, json value) {
  params[key] = std::move(value);
  return params;
}
// Builds references parameters from a position, adding context.includeDeclaration as the
// protocol's ReferenceParams carries it.
json references(const std::string& uri, unsigned line, unsigned character, bool include_declaration) {
  return with(at(uri, line, character), "context", {{"includeDeclaration", include_declaration}});
}
// A highlight of kind 1 (Text in the protocol) that stays on one line, from start up to end.
json highlight(unsigned line, unsigned start, unsigned end) {
  return {{"kind", 1}, {"range", range_json(line, start, line, end)}};
}

// The hover expected over a `col` tag; the hover and shutdown tests each ask for it at a column
// just inside a line beginning with `col`.
const json kColHover =
    json::parse(R"({"contents":{"kind":"markdown","value":"`col` → `Container::new()`"}})");

TEST(Hover, MarkupFirstAndTheLastTextThatParsed) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[view]\ncol\n    text \"open\n");
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 1, 1)), json());  // never parsed
  session.change(uri, "[style]\nbrand: #fff\n[view]\ncol\n");
  session.change(uri, "[style]\nbrand: #fff\n[view]\ncol\n    text \"open\n", 3);
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 3, 1)), kColHover);
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 1, 2)), json());  // [style]
  EXPECT_EQ(session.finish(), 0);
}

// The stalled cargo keeps the engine loading for the whole session, so every question about Rust
// code gets null, inside the project and for a loose file outside any Cargo project alike.
TEST(Hover, RustCodeAnswersNullWhileTheEngineIsNotLoaded) {
  ProjectCopy project("features_project");
  const std::string uri = project.uri("src/ui/Card.rsx");
  TempTree outside;
  const std::string loose = file_uri(outside / "Loose.rsx");
  StalledCargo cargo;  // the load runs through the whole session
  LspSession session(cargo.environment());
  session.open(uri, project.text("src/ui/Card.rsx"));
  session.open(loose, "[logic]\nlet a = 1;\n[view]\ncol\n");
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 1, 5)), json());    // [logic]
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 20, 22)), json());  // a [view] expression
  EXPECT_EQ(session.result("textDocument/hover", at(loose, 1, 5)), json());  // outside every Cargo project
  EXPECT_EQ(session.result("textDocument/signatureHelp", at(uri, 2, 20)), json());
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 2, 28)), json());
  EXPECT_EQ(session.finish(), 0);
}

TEST(References, StyleClassesInDocumentOrderWhateverTheContext) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[style]\n@card: pad:4\n[view]\ncol @card\n    row @card @other\n");
  const json expected =
      json::array({location(uri, 1, 1, 5), location(uri, 3, 5, 9), location(uri, 4, 9, 13)});
  EXPECT_EQ(session.result("textDocument/references", references(uri, 1, 2, false)), expected);
  EXPECT_EQ(session.result("textDocument/references", references(uri, 4, 10, true)), expected);
  EXPECT_EQ(session.result("textDocument/documentHighlight", at(uri, 1, 2)),
            json::array({highlight(1, 1, 5), highlight(3, 5, 9), highlight(4, 9, 13)}));
  EXPECT_EQ(session.finish(), 0);
}

// The view's text is left open, so this text never parses, yet references still come from it:
// `open` spans columns 4 to 8 both in "let open" and in "if $open".
TEST(References, OnTheLatestTextEvenWhenItDoesNotParse) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[logic]\nlet open = signal(false);\n[view]\nif $open\n    text \"x\n");
  EXPECT_EQ(session.result("textDocument/references", references(uri, 3, 5, false)),
            json::array({location(uri, 1, 4, 8), location(uri, 3, 4, 8)}));
  EXPECT_EQ(session.finish(), 0);
}

// Card.rsx and Badge.rsx are written to disk because a component tag is searched for among the
// project's files rather than only among open documents.
TEST(References, AComponentTagNeedsAProjectRoot) {
  TempTree tree;
  tree.write("Badge.rsx", "[view]\nbox\n");
  const std::string uri = file_uri(tree.write("Card.rsx", "[view]\ncol\n    Badge\n"));
  LspSession session;
  session.open(uri, "[view]\ncol\n    Badge\n");
  // Neither a Cargo workspace nor a kovix.toml above the document.
  EXPECT_EQ(session.result("textDocument/references", references(uri, 2, 6, false)), json());
  // kovix.toml appears only after the document is open, with no notification to the server, and
  // the next request already finds the root.
  tree.write("kovix.toml", "[kovix]\n");
  json found = session.result("textDocument/references", references(uri, 2, 6, false));
  ASSERT_TRUE(found.is_array());
  // Sorted by uri so the comparison does not depend on the order in which the server lists the
  // files.
  std::sort(found.begin(), found.end(), [](const json& a, const json& b) { return a["uri"] < b["uri"]; });
  // The component itself is answered with an empty range at the start of its file; the use is
  // `Badge` on columns 4 to 9.
  EXPECT_EQ(found, json::array({location(file_uri(tree / "Badge.rsx"), 0, 0, 0),
                                location(file_uri(tree / "Card.rsx"), 2, 4, 9)}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(References, RustNamesGoToTheEngine) {
  ProjectCopy project("features_project");
  const std::string uri = project.uri("src/ui/Card.rsx");
  StalledCargo cargo;
  LspSession session(cargo.environment());
  session.open(uri, project.text("src/ui/Card.rsx"));
  // `item` is no markup name: the engine answers, and it is still loading.
  EXPECT_EQ(session.result("textDocument/references", references(uri, 22, 19, false)), json());
  EXPECT_EQ(session.result("textDocument/documentHighlight", at(uri, 22, 19)), json());
  EXPECT_EQ(session.finish(), 0);
}

TEST(PrepareRename, FallsBackToTheIdentifierUnderTheCursor) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[logic]\nfn total() -> i32 { 1 }\r\n[style]\nbrand: #fff\n[view]\ncol gap:4\n");
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 5, 2)),
            range_json(5, 0, 5, 3));  // a built-in tag
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 1, 5)),
            range_json(1, 3, 1, 8));                                               // a CRLF line
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 3, 2)), json());  // [style]
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 1, 8)),
            range_json(1, 3, 1, 8));                                                // just after it
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 1, 10)), json());  // between words
  EXPECT_EQ(session.result("textDocument/prepareRename", at("file:///not/open.rsx", 0, 0)), json());
  EXPECT_EQ(session.finish(), 0);
}

// Both App.rsx and kovix.toml are written to disk so the component search has a root; the open
// text matches the file on disk.
TEST(Rename, StyleClassesAndComponents) {
  TempTree tree;
  tree.write("kovix.toml", "[kovix]\n");
  tree.write("ui/Card.rsx", "[view]\nbox\n");
  const std::string app = file_uri(tree / "App.rsx");
  const std::string card = file_uri(tree / "ui/Card.rsx");
  tree.write("App.rsx", "[style]\n@wide: pad:4\n[view]\ncol @wide\n    Card\n");
  LspSession session;
  session.open(app, "[style]\n@wide: pad:4\n[view]\ncol @wide\n    Card\n");
  EXPECT_EQ(session.result("textDocument/rename", with(at(app, 3, 6), "newName", "broad")),
            json({{"changes",
                   {{app, json::array({{{"newText", "broad"}, {"range", range_json(1, 1, 1, 5)}},
                                       {{"newText", "broad"}, {"range", range_json(3, 5, 3, 9)}}})}}}}));
  // A name that is none is refused, with no edit.
  for (const char* bad : {"2card", "my-card", ""}) {
    // call() hands back the whole response, so the absence of "result" can be checked; -32602 is
    // JSON-RPC's invalid-params code.
    const json answer = session.call("textDocument/rename", with(at(app, 4, 6), "newName", bad));
    EXPECT_FALSE(answer.contains("result")) << bad;
    EXPECT_EQ(answer.value("error", json()).value("code", 0), -32602) << bad;
  }
  // Renaming a component also renames its file, so the answer uses documentChanges: a text edit
  // with a null version, then a rename operation from ui/Card.rsx to ui/MyCard.rsx.
  EXPECT_EQ(
      session.result("textDocument/rename", with(at(app, 4, 6), "newName", "MyCard")),
      json({{"documentChanges",
             json::array(
                 {{{"textDocument", {{"uri", app}, {"version", nullptr}}},
                   {"edits", json::array({{{"newText", "MyCard"}, {"range", range_json(4, 4, 4, 8)}}})}},
                  {{"kind", "rename"}, {"oldUri", card}, {"newUri", file_uri(tree / "ui/MyCard.rsx")}}})}}));
  // A plain word of [style] renames nothing.
  EXPECT_EQ(session.result("textDocument/rename", with(at(app, 1, 9), "newName", "x")), json());
  EXPECT_EQ(session.finish(), 0);
}

// The error response refusing a new name, none of "result".
json refusal(int id, const std::string& message) {
  // A complete JSON-RPC error response; nlohmann objects compare by content, so the key order here
  // does not matter.
  return {{"error", {{"code", -32602}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

TEST(Rename, ANameThatIsNoneIsRefusedWithoutEdits) {
  TempTree tree;
  tree.write("kovix.toml", "[kovix]\n");
  tree.write("Card.rsx", "[view]\nbox\n");
  const std::string text =
      "[logic]\nlet count = signal(0);\nlet step = 2;\n[style]\n@wide: pad:4\n[view]\ncol @wide\n"
      "    text \"{$count}\"\n    Card\n";
  tree.write("App.rsx", text);
  const std::string app = file_uri(tree / "App.rsx");
  LspSession session;
  session.open(app, text);
  struct Refused {
    json position;
    const char* name;
    const char* message;
  };
  const Refused cases[] = {
      {at(app, 6, 6), "a b", "`a b` is not a valid style class name: use ASCII letters, digits, '_' and '-'"},
      {at(app, 4, 2), "@broad",
       "`@broad` is not a valid style class name: use ASCII letters, digits, '_' and '-', without the '@'"},
      {at(app, 1, 5), "fn", "`fn` is a Rust keyword and cannot name a signal"},
      {at(app, 7, 13), "a\nb",
       "`a\\u{A}b` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a "
       "digit"},
      {at(app, 8, 5), "text", "`text` is a built-in element and cannot name a component"},
      {at(app, 8, 5), "Fn",
       "`Fn` would name the component's Rust item `fn`, which is not a valid identifier"},
      // A Rust name is refused before the engine is asked about it.
      {at(app, 2, 5), "", "the new name is empty"},
      {at(app, 2, 5), "r#self",
       "`r#self` is not a valid Rust identifier: `self` cannot be written as a raw identifier"},
      {at(app, 2, 5), "loop", "`loop` is a Rust keyword; write it as the raw identifier `r#loop`"},
  };
  for (const Refused& c : cases) {
    // send() and wait() are used instead of result() so the whole response, id included, can be
    // compared with refusal().
    const int id = session.send("textDocument/rename", with(c.position, "newName", c.name));
    EXPECT_EQ(session.wait(id), refusal(id, c.message)) << c.name;
  }
  // The same names, written as names, are renamed.
  EXPECT_TRUE(
      session.result("textDocument/rename", with(at(app, 6, 6), "newName", "broad")).contains("changes"));
  EXPECT_TRUE(
      session.result("textDocument/rename", with(at(app, 1, 5), "newName", "clicks")).contains("changes"));
  // A valid component name again yields documentChanges, because the file is renamed along with
  // the tag.
  EXPECT_TRUE(session.result("textDocument/rename", with(at(app, 8, 5), "newName", "Panel"))
                  .contains("documentChanges"));
  EXPECT_EQ(session.finish(), 0);
}

// The edits of one document applied to its text, which is ASCII: columns are bytes.
std::string apply_edits(std::string text, json edits) {
  // Sorted by start, last first: replacing later text first leaves the byte offsets of earlier
  // edits unchanged, whereas in the opposite order each earlier replacement would shift them.
  std::sort(edits.begin(), edits.end(), [](const json& a, const json& b) {
    return std::pair(a["range"]["start"]["line"].get<int>(), a["range"]["start"]["character"].get<int>()) >
           std::pair(b["range"]["start"]["line"].get<int>(), b["range"]["start"]["character"].get<int>());
  });
  for (const json& edit : edits) {
    // Finds a position's byte offset by stepping past one '\n' per line, then adding the
    // character, which counts bytes because the text is ASCII.
    auto offset = [&](const json& position) {
      std::size_t at = 0;
      for (int line = 0; line < position["line"].get<int>(); ++line) at = text.find('\n', at) + 1;
      return at + position["character"].get<std::size_t>();
    };
    const std::size_t start = offset(edit["range"]["start"]);
    text.replace(start, offset(edit["range"]["end"]) - start, edit["newText"].get<std::string>());
  }
  return text;
}

// renamed replaces every "count" with "clicks"; that works only because "count" occurs in this
// text as the signal name alone, seven times, in markup and in Rust expressions alike.
TEST(Rename, ASignalAlsoInTheRustCodeOfTheView) {
  // The counter of the example project, in small.
  const std::string counter =
      "[logic]\n"
      "let count = signal(0);\n"
      "let doubled = memo(move || count.get() * 2);\n"
      "[view]\n"
      "col\n"
      "    row gap:8\n"
      "        button label:\"-\" on_press(|_| count.update(|n| *n -= 1))\n"
      "        text \"{$count}\" size:24\n"
      "        button label:\"+\" on_press(|_| count.update(|n| *n += 1))\n"
      "    if $count > 10\n"
      "        text \"many\"\n"
      "    let shown = format!(\"{}\", count.get())\n"
      "    Badge label:shown\n";
  std::string renamed = counter;
  // The search restarts at the start of the inserted "clicks", which does not contain "count", so
  // no occurrence is matched twice.
  for (std::size_t at = renamed.find("count"); at != std::string::npos; at = renamed.find("count", at)) {
    renamed.replace(at, 5, "clicks");
  }
  TempTree tree;
  const std::string uri = file_uri(tree / "Counter.rsx");
  LspSession session;
  session.open(uri, counter);
  // From the declaration, and from a use in a handler.
  for (const json& position : {at(uri, 1, 5), at(uri, 6, 39)}) {
    const json answer = session.result("textDocument/rename", with(position, "newName", "clicks"));
    ASSERT_TRUE(answer.contains("changes")) << answer.dump();
    EXPECT_EQ(apply_edits(counter, answer["changes"][uri]), renamed);
  }
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 11, 31)), range_json(11, 30, 11, 35));
  // Seven highlights, one for each of the seven occurrences of `count` counted above.
  EXPECT_EQ(session.result("textDocument/documentHighlight", at(uri, 8, 39)).size(), 7u);
  EXPECT_EQ(session.finish(), 0);
}

TEST(Rename, ASignalNamedLikeASectionHeaderLeavesTheHeader) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  // The signal `logic` has the same name as the header [logic].
  session.open(uri, "[logic]\nlet logic = signal(0);\n[view]\ntext \"{$logic}\"\n");
  const json renamed = {{"changes",
                         {{uri, json::array({{{"newText", "count"}, {"range", range_json(1, 4, 1, 9)}},
                                             {{"newText", "count"}, {"range", range_json(3, 8, 3, 13)}}})}}}};
  EXPECT_EQ(session.result("textDocument/rename", with(at(uri, 1, 5), "newName", "count")), renamed);
  EXPECT_EQ(session.result("textDocument/rename", with(at(uri, 3, 9), "newName", "count")), renamed);
  EXPECT_EQ(session.result("textDocument/documentHighlight", at(uri, 1, 5)),
            json::array({highlight(1, 4, 9), highlight(3, 8, 13)}));
  // The header itself holds no name.
  EXPECT_EQ(session.result("textDocument/prepareRename", at(uri, 0, 3)), json());
  // A rename asked on the header gets null, just as prepareRename does.
  EXPECT_EQ(session.result("textDocument/rename", with(at(uri, 0, 3), "newName", "count")), json());
  EXPECT_EQ(session.finish(), 0);
}

// An empty object gives a decoding error carrying the decoder's message and id 1, since this is
// the session's first request; workspace/symbol answers null for both an empty and a non-empty
// query while nothing is open.
TEST(Dispatcher, DecodingErrorsAndRequestsWithoutDocuments) {
  LspSession session;
  EXPECT_EQ(
      session.call("textDocument/hover", json::object()),
      json::parse(
          R"({"error":{"code":-32602,"message":"missing field `textDocument`"},"id":1,"jsonrpc":"2.0"})"));
  EXPECT_EQ(session.result("workspace/symbol", {{"query", ""}}), json());
  EXPECT_EQ(session.result("workspace/symbol", {{"query", "card"}}), json());
  EXPECT_EQ(session.finish(), 0);
}

TEST(Dispatcher, ShutdownChangesNothing) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[view]\ncol\n");
  EXPECT_EQ(session.call("shutdown", json::array({"any", 1})),
            json::parse(R"({"id":1,"jsonrpc":"2.0","result":null})"));
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 1, 1)), kColHover);
  session.change(uri, "[view]\n\ncol\n");
  EXPECT_EQ(session.result("textDocument/hover", at(uri, 2, 1)), kColHover);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
