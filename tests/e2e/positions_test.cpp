// Positions inside Rust code through the binary, both ways, on a fixture Cargo project whose
// component has every kind of `[logic]` line the generator rewrites (tests/fixtures/
// positions_project/src/Panel.rsx):
//    1 use crate::model::Point;                   moved to module level behind an attribute
//    2 pub struct Props {                         renamed PanelProps
//    3     pub start: i32 = 1,                    rebuilt without its default
//    5 let origin = Point { x: props.start, y: 2 };
//    6 let total = add(origin.x,                  a statement over two lines
//    7     origin.y);
//    8 let count = signal(total);
//    9 let bump = move || count.set(total);       `count` captured: cloned and renamed
//   10 let shown = add(total, 1);
//   13 col gap:8 on_press(|| add(origin.x, shown))  a view handler
//   14     text "say \"hi\" é {shown} {origin.x}"  escapes and non-ASCII text before the expressions
//   15     text "{$count}"                        the signal, read in the view
// A hover, a definition and a rename at each identifier land on that identifier, in [logic], in
// the handler and in the text interpolations (arguments of a formatting macro in the module).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kReady[] = "kovix-analyzer: workspace ready in ";

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// UTF-16 units of the first `bytes` bytes of a line.
unsigned utf16(std::string_view line, std::size_t bytes) {
  unsigned units = 0;
  for (std::size_t i = 0; i < bytes && i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// The UTF-16 start of each whole-word occurrence of `word` in `line`.
std::vector<unsigned> occurrences(std::string_view line, std::string_view word) {
  std::vector<unsigned> out;
  for (std::size_t pos = line.find(word); pos != std::string_view::npos; pos = line.find(word, pos + 1)) {
    const bool before = pos == 0 || !is_word_byte(line[pos - 1]);
    const bool after = pos + word.size() >= line.size() || !is_word_byte(line[pos + word.size()]);
    if (before && after) out.push_back(utf16(line, pos));
  }
  return out;
}

struct Place {
  bool in_model = false;  // src/model.rs, else the component
  unsigned line = 0;
  std::string_view word;  // the defined name on that line; empty: the start of the line
};

struct Identifier {
  unsigned line;
  std::string_view word;
  std::size_t nth;  // which occurrence on the line
  Place definition;
  // A rename at it edits every occurrence on these lines and no other text (uses inside macro
  // calls, such as a text's interpolations, may or may not be found by the engine); none: no
  // rename is asked.
  std::vector<unsigned> renamed = {};
};

class Positions : public ::testing::Test {
 protected:
  std::string range_at(const Place& place, unsigned& start, unsigned& end) {
    const std::vector<std::string> lines =
        lines_of(project.text(place.in_model ? "src/model.rs" : "src/Panel.rsx"));
    const std::string& line = lines.at(place.line);
    start = end = 0;
    if (!place.word.empty()) {
      start = occurrences(line, place.word).at(0);
      end = start + static_cast<unsigned>(place.word.size());
    }
    return place.in_model ? project.uri("src/model.rs") : panel;
  }

  ProjectCopy project{"positions_project"};
  const std::string panel = project.uri("src/Panel.rsx");
};

TEST_F(Positions, HoverDefinitionAndRenameLandOnEveryIdentifier) {
  const Identifier identifiers[] = {
      {1, "Point", 0, {true, 1, "Point"}, {1, 5}},
      {2, "Props", 0, {false, 2, "Props"}},
      {3, "start", 0, {false, 3, "start"}, {3, 5}},
      {5, "origin", 0, {false, 5, "origin"}, {5, 6, 7, 13, 14}},
      {5, "Point", 0, {true, 1, "Point"}, {1, 5}},
      {5, "x", 0, {true, 2, "x"}, {5, 6, 13, 14}},
      // The generator's parameter stands for the props the user declared.
      {5, "props", 0, {false, 2, "Props"}},
      {5, "start", 0, {false, 3, "start"}, {3, 5}},
      {5, "y", 0, {true, 3, "y"}, {5, 7}},
      {6, "total", 0, {false, 6, "total"}, {6, 8, 9, 10}},
      {6, "add", 0, {true, 7, "add"}, {6, 10, 13}},
      {6, "origin", 0, {false, 5, "origin"}, {5, 6, 7, 13, 14}},
      {6, "x", 0, {true, 2, "x"}, {5, 6, 13, 14}},
      {7, "origin", 0, {false, 5, "origin"}, {5, 6, 7, 13, 14}},
      {7, "y", 0, {true, 3, "y"}, {5, 7}},
      {8, "count", 0, {false, 8, "count"}, {8, 9, 15}},
      {8, "signal", 0, {true, 35, "signal"}, {8}},
      {9, "bump", 0, {false, 9, "bump"}, {9}},
      {9, "count", 0, {false, 8, "count"}, {8, 9, 15}},
      {9, "set", 0, {true, 29, "set"}, {9}},
      {9, "total", 0, {false, 6, "total"}, {6, 8, 9, 10}},
      {10, "shown", 0, {false, 10, "shown"}, {10, 13, 14}},
      {10, "add", 0, {true, 7, "add"}, {6, 10, 13}},
      {10, "total", 0, {false, 6, "total"}, {6, 8, 9, 10}},
      {13, "add", 0, {true, 7, "add"}, {6, 10, 13}},
      {13, "origin", 0, {false, 5, "origin"}, {5, 6, 7, 13, 14}},
      {13, "x", 0, {true, 2, "x"}, {5, 6, 13, 14}},
      {13, "shown", 0, {false, 10, "shown"}, {10, 13, 14}},
      {14, "shown", 0, {false, 10, "shown"}, {10, 13, 14}},
      {14, "origin", 0, {false, 5, "origin"}, {5, 6, 7, 13, 14}},
      {14, "x", 0, {true, 2, "x"}, {5, 6, 13, 14}},
      {15, "count", 0, {false, 8, "count"}, {8, 9, 15}},
  };
  LspSession session;
  const std::string text = project.text("src/Panel.rsx");
  session.open(panel, text);
  session.wait_log(kReady);
  const std::vector<std::string> lines = lines_of(text);
  for (const Identifier& id : identifiers) {
    SCOPED_TRACE(std::to_string(id.line) + " " + std::string(id.word));
    const unsigned start = occurrences(lines.at(id.line), id.word).at(id.nth);
    for (unsigned character : {start, start + static_cast<unsigned>(id.word.size()) / 2}) {
      const json hover = session.result("textDocument/hover", at(panel, id.line, character));
      ASSERT_TRUE(hover.is_object()) << character;
      const std::string shown = hover["contents"].value("value", "");
      EXPECT_NE(shown.find(id.word), std::string::npos) << shown;
      EXPECT_EQ(shown.find("_rsx_mv"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("PanelProps"), std::string::npos) << shown;

      unsigned target_start = 0;
      unsigned target_end = 0;
      const std::string uri = range_at(id.definition, target_start, target_end);
      EXPECT_EQ(
          session.result("textDocument/definition", at(panel, id.line, character)),
          json::array(
              {{{"uri", uri},
                {"range", range_json(id.definition.line, target_start, id.definition.line, target_end)}}}));
    }
    if (id.renamed.empty()) continue;
    json params = at(panel, id.line, start + 1);
    params["newName"] = "renamed";
    const json answer = session.result("textDocument/rename", params);
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    std::set<std::pair<unsigned, unsigned>> edited;
    for (const json& edit : answer["changes"][panel]) {
      const unsigned line = edit["range"]["start"]["line"];
      const unsigned character = edit["range"]["start"]["character"];
      EXPECT_EQ(edit["newText"], "renamed");
      EXPECT_EQ(edit["range"],
                range_json(line, character, line, character + static_cast<unsigned>(id.word.size())));
      const std::vector<unsigned> there = occurrences(lines.at(line), id.word);
      EXPECT_NE(std::find(there.begin(), there.end(), character), there.end()) << edit.dump();
      edited.insert({line, character});
    }
    for (unsigned line : id.renamed) {
      for (unsigned character : occurrences(lines.at(line), id.word)) {
        EXPECT_TRUE(edited.contains({line, character})) << line << ":" << character;
      }
    }
  }
  // The component function's parameter is the generator's, not the user's: `props` is not renamed,
  // and prepare-rename says so already.
  const json refusal = {{"code", -32803},
                        {"message",
                         "cannot rename `props`: 1 of its references lie in generated code that no component "
                         "shows as written"}};
  EXPECT_EQ(session.call("textDocument/prepareRename", at(panel, 5, 29))["error"], refusal);
  json params = at(panel, 5, 29);
  params["newName"] = "renamed";
  EXPECT_EQ(session.call("textDocument/rename", params)["error"], refusal);
  EXPECT_EQ(session.finish(), 0);
}

// `$name` in the view (src/Meter.rsx): a handler, a condition, a colour, an iterable and a text
// interpolation each name a [logic] signal. At each of them hover, definition, references and
// highlights answer as at the name in [logic], and a rename of the signal edits every one of them.
// The loop's binding is a name of the view's own.
TEST_F(Positions, SignalNamesInTheViewAnswerAsTheirLogicNames) {
  const std::string meter = project.uri("src/Meter.rsx");
  const std::string text = project.text("src/Meter.rsx");
  const std::vector<std::string> lines = lines_of(text);
  struct Use {
    unsigned line;
    std::string_view name;
    unsigned defined;  // the [logic] line of its `let`
  };
  const Use uses[] = {
      {6, "count", 1}, {7, "count", 1}, {9, "accent", 2}, {10, "items", 3}, {12, "count", 1},
  };
  // Where each name stands in the component, its definition and every `$` use.
  auto places = [&](std::string_view name) {
    std::set<std::pair<unsigned, unsigned>> out;
    for (unsigned line = 0; line < lines.size(); ++line) {
      for (unsigned character : occurrences(lines[line], name)) {
        if (line < 5 || (character > 0 && lines[line][character - 1] == '$')) out.insert({line, character});
      }
    }
    return out;
  };
  LspSession session;
  session.open(meter, text);
  session.wait_log(kReady);
  auto hover_at = [&](unsigned line, unsigned character) {
    return session.result("textDocument/hover", at(meter, line, character));
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(std::to_string(use.line) + " " + std::string(use.name));
    const unsigned start = occurrences(lines.at(use.line), use.name).at(0);
    ASSERT_EQ(lines[use.line][start - 1], '$');
    const unsigned size = static_cast<unsigned>(use.name.size());
    const unsigned defined_at = occurrences(lines[use.defined], use.name).at(0);
    const json logic_hover = hover_at(use.defined, defined_at);
    ASSERT_TRUE(logic_hover.is_object());
    EXPECT_EQ(logic_hover["contents"]["value"], "```rust\nlet " + std::string(use.name) + ": Signal\n```");
    for (unsigned character : {start, start + size / 2, start + size}) {
      EXPECT_EQ(hover_at(use.line, character), logic_hover) << character;
      EXPECT_EQ(
          session.result("textDocument/definition", at(meter, use.line, character)),
          json::array({{{"uri", meter},
                        {"range", range_json(use.defined, defined_at, use.defined, defined_at + size)}}}));
    }
    json params = at(meter, use.line, start + 1);
    params["context"] = {{"includeDeclaration", true}};
    std::set<std::pair<unsigned, unsigned>> referenced;
    for (const json& location : session.result("textDocument/references", params)) {
      EXPECT_EQ(location["uri"], meter);
      const json& range = location["range"];
      EXPECT_EQ(range["end"], json({{"line", range["start"]["line"]},
                                    {"character", range["start"]["character"].get<unsigned>() + size}}));
      referenced.insert(
          {range["start"]["line"].get<unsigned>(), range["start"]["character"].get<unsigned>()});
    }
    EXPECT_EQ(referenced, places(use.name));
    std::set<std::pair<unsigned, unsigned>> highlighted;
    for (const json& highlight :
         session.result("textDocument/documentHighlight", at(meter, use.line, start + 1))) {
      highlighted.insert({highlight["range"]["start"]["line"].get<unsigned>(),
                          highlight["range"]["start"]["character"].get<unsigned>()});
    }
    EXPECT_EQ(highlighted, places(use.name));
  }
  // The loop's binding: defined in the `for` line, used in the row's text, renamed in both.
  for (const auto& [line, character] : {std::pair{10u, 9u}, std::pair{11u, 16u}}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(hover_at(line, character)["contents"]["value"], "```rust\nlet item\n```");
    EXPECT_EQ(session.result("textDocument/definition", at(meter, line, character)),
              json::array({{{"uri", meter}, {"range", range_json(10, 8, 10, 12)}}}));
    json rename = at(meter, line, character);
    rename["newName"] = "entry";
    json edits = session.result("textDocument/rename", rename)["changes"][meter];
    std::sort(edits.begin(), edits.end(), [](const json& a, const json& b) {
      return a["range"]["start"]["line"] < b["range"]["start"]["line"];
    });
    EXPECT_EQ(edits, json::array({{{"newText", "entry"}, {"range", range_json(10, 8, 10, 12)}},
                                  {{"newText", "entry"}, {"range", range_json(11, 15, 11, 19)}}}));
  }
  // A rename at the [logic] name reaches every `$` use.
  json params = at(meter, 1, 5);
  params["newName"] = "total";
  const json answer = session.result("textDocument/rename", params);
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  std::set<std::pair<unsigned, unsigned>> edited;
  for (const json& edit : answer["changes"][meter]) {
    EXPECT_EQ(edit["newText"], "total");
    const json& range = edit["range"];
    EXPECT_EQ(range["end"], json({{"line", range["start"]["line"]},
                                  {"character", range["start"]["character"].get<unsigned>() + 5}}));
    edited.insert({range["start"]["line"].get<unsigned>(), range["start"]["character"].get<unsigned>()});
  }
  EXPECT_EQ(edited, places("count"));
  EXPECT_EQ(session.finish(), 0);
}

// A Props field that another component gives as a prop (`Panel start:2`) is not renamed: that
// component, never opened and so never generated, would be left giving a field that is gone. Both
// prepare-rename and the rename refuse it, saying so.
TEST_F(Positions, PropsFieldGivenByAnotherComponentIsNotRenamed) {
  project.tree().write("src/Host.rsx", "[view]\ncol\n    Panel start:2\n");
  LspSession session;
  session.open(panel, project.text("src/Panel.rsx"));
  session.wait_log(kReady);
  const json refusal = {
      {"code", -32803},
      {"message", "cannot rename `start`: 1 use(s) of the component give it as a prop by name"}};
  EXPECT_EQ(session.call("textDocument/prepareRename", at(panel, 3, 9))["error"], refusal);
  json params = at(panel, 3, 9);
  params["newName"] = "begin";
  EXPECT_EQ(session.call("textDocument/rename", params)["error"], refusal);
  EXPECT_EQ(session.finish(), 0);
}

bool is_engine_publish(const json& n) {
  if (n.value("method", "") != "textDocument/publishDiagnostics") return false;
  for (const json& d : n["params"]["diagnostics"]) {
    if (d.value("source", "") == "kovix-analyzer") return true;
  }
  return false;
}

// The engine diagnostics published for `text`, each checked to end within its line. The engine's
// publication for the text before may still arrive first: the one awaited holds `message` on `line`.
std::vector<json> engine_diagnostics(LspSession& session, const std::string& uri, const std::string& text,
                                     std::string_view message, unsigned line) {
  session.change(uri, text);
  const json published = session.next_notification([&](const json& n) {
    if (!is_engine_publish(n)) return false;
    for (const json& d : n["params"]["diagnostics"]) {
      if (d.value("message", "") == message && d["range"]["start"]["line"] == line) return true;
    }
    return false;
  });
  const std::vector<std::string> lines = lines_of(text);
  std::vector<json> out;
  for (const json& d : published["params"]["diagnostics"]) {
    const unsigned line = d["range"]["end"]["line"];
    EXPECT_LT(line, lines.size()) << d.dump();
    if (line < lines.size()) {
      EXPECT_LE(d["range"]["end"]["character"].get<unsigned>(), utf16(lines[line], lines[line].size()))
          << d.dump();
    }
    if (d.value("source", "") == "kovix-analyzer") out.push_back(d);
  }
  return out;
}

TEST_F(Positions, EngineDiagnosticsKeepExactRangesAndEndWithinTheirLines) {
  LspSession session;
  const std::string text = project.text("src/Panel.rsx");
  session.open(panel, text);
  session.wait_log(kReady);
  const std::size_t view = text.find("\n\n[view]") + 1;

  // A stray token in [logic]: exactly where it stands.
  std::string stray = text;
  stray.insert(view, "let x = ;\n");
  std::vector<json> found = engine_diagnostics(session, panel, stray, "Syntax Error: unexpected `=`", 11);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["range"], range_json(11, 6, 11, 7));
  EXPECT_EQ(found[0]["message"], "Syntax Error: unexpected `=`");

  // A missing field name: right after the dot, in Rust's words, not at the next token.
  std::string dot = text;
  dot.insert(view, "let o = origin.\n");
  found = engine_diagnostics(session, panel, dot, "Syntax Error: expected a field name", 11);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0]["message"], "Syntax Error: expected a field name");
  EXPECT_EQ(found[0]["range"], range_json(11, 15, 11, 15));

  // In a view handler: right after the dot, inside the handler.
  std::string view_error = text;
  view_error.replace(view_error.find("add(origin.x, shown)"), 20, "origin.");
  found = engine_diagnostics(session, panel, view_error, "Syntax Error: expected a field name", 13);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0]["message"], "Syntax Error: expected a field name");
  EXPECT_EQ(found[0]["range"], range_json(13, 29, 13, 29));
  EXPECT_EQ(session.finish(), 0);
}

// A broken view line is published on its own line in the parser's words, as `for x items` always
// was, and a misspelt header inside [logic] is quoted alone, without the line after it: no message
// quotes the generated module.
TEST_F(Positions, BrokenLinesAreReportedOnTheirOwnLines) {
  LspSession session;
  const std::string text = project.text("src/Panel.rsx");
  session.open(panel, text);
  session.wait_log(kReady);
  const std::string for_usage =
      "expected `for <pattern> in <expr> [key <expr>] [gap:<expr>] [virtual row_height:<expr>]`, got `for ";
  const std::string before_last = text.substr(0, text.find("    text \"{$count}\""));
  std::string misspelt = text;
  misspelt.insert(text.find("\n\n[view]") + 1, "[veiw]\ncol gap:4\n");
  const struct {
    const char* name;
    std::string text;
    unsigned line;
    std::string message;
  } cases[] = {
      {"for without in", before_last + "    for x items\n        text \"a\"\n", 15, for_usage + "x items`"},
      {"if without a condition", before_last + "    if\n        text \"{$count}\"\n", 15,
       "`if` needs a condition: write `if <condition>`"},
      {"for with a pattern left open", before_last + "    for (a, in $count\n        text \"a\"\n", 15,
       for_usage + "(a, in $count`"},
      {"a misspelt header in [logic]", misspelt, 11, "Syntax Error: unexpected `[veiw]`"},
  };
  int version = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.change(panel, c.text, version++);
    const json published = session.next_notification([&](const json& n) {
      if (n.value("method", "") != "textDocument/publishDiagnostics" || n["params"]["uri"] != panel)
        return false;
      for (const json& d : n["params"]["diagnostics"]) {
        if (d.value("message", "") == c.message && d["range"]["start"]["line"] == c.line) return true;
      }
      return false;
    });
    for (const json& d : published["params"]["diagnostics"]) {
      EXPECT_EQ(d.value("message", "").find("#!["), std::string::npos) << d.dump();
      EXPECT_EQ(d["range"]["start"]["line"], c.line) << d.dump();
    }
  }
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
