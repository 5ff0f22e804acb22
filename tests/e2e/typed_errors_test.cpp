// Rust code typed into a component, seen from a client through the server binary and the Rust
// engine (tests/fixtures/engine_project): a syntax error of [logic] or of a view expression is
// published on the line and column where it was typed, once, in words that quote none of the
// generator's code; completion inside Rust code offers the user's names and never those the
// generator made for itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kReady[] = "kovix-analyzer: workspace ready in ";

// The engine's diagnostics of the publications for `uri` that hold any, read until they are
// `expected`: a publication that follows an edit at once may still carry what the engine found in
// the text before it, until the engine's own publication of the new text replaces them. Returns the
// last diagnostics read when `expected` never comes (the wait then fails the test).
json engine_diagnostics(LspSession& session, const std::string& uri, const json& expected) {
  json out = json::array();
  for (;;) {
    const json published = session.next_notification([&uri](const json& n) {
      if (n.value("method", "") != "textDocument/publishDiagnostics" || n["params"].value("uri", "") != uri)
        return false;
      const json& all = n["params"]["diagnostics"];
      return std::any_of(all.begin(), all.end(),
                         [](const json& d) { return d.value("source", "") == "kovix-analyzer"; });
    });
    if (!published.is_object()) return out;
    out = json::array();
    for (const json& d : published["params"]["diagnostics"]) {
      if (d.value("source", "") == "kovix-analyzer") out.push_back(d);
    }
    if (out == expected) return out;
  }
}

json syntax_error(const std::string& message, unsigned line, unsigned start, unsigned end) {
  return {{"code", "syntax-error"},
          {"message", "Syntax Error: " + message},
          {"range", range_json(line, start, line, end)},
          {"severity", 1},
          {"source", "kovix-analyzer"}};
}

TEST(TypedErrors, SyntaxErrorsArePublishedWhereTheyWereTyped) {
  ProjectCopy project("engine_project");
  const std::string card = project.uri("src/Card.rsx");
  LspSession session;
  session.open(card, project.text("src/Card.rsx"));
  session.wait_log(kReady);
  const struct {
    const char* what;
    std::string text;
    json published;
  } cases[] = {
      {"the last [logic] statement, before a view that opens with a comment",
       "[logic]\nlet z = count.\n[view]\n// note\ncol\n",
       json::array({syntax_error("expected a field name", 1, 14, 14)})},
      {"an unclosed delimiter in [logic], and nothing on the view's first line",
       "[logic]\nlet z = (1 + ;\n[view]\ncol\n    text \"a\"\n",
       json::array({syntax_error("unclosed delimiter `(`", 1, 13, 14)})},
      {"a condition and a text interpolation",
       "[logic]\nlet count = signal(0);\n[view]\ncol\n    if $count >\n        text \"a\"\n"
       "    text \"{count.}\"\n",
       json::array({syntax_error("expected an expression", 4, 15, 15),
                    syntax_error("expected a field name", 6, 17, 17)})},
  };
  int version = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.change(card, c.text, version++);
    EXPECT_EQ(engine_diagnostics(session, card, c.published), c.published);
  }
  EXPECT_EQ(session.finish(), 0);
}

bool made_by_the_generator(const std::string& label) {
  return label.starts_with("__") || label.ends_with("_rsx_mv") || label.ends_with("_PREVIEW_ENTRIES") ||
         label.find("_preview_") != std::string::npos;
}

TEST(TypedErrors, CompletionOffersNoNameTheGeneratorMadeForItself) {
  ProjectCopy project("engine_project");
  const std::string card = project.uri("src/Card.rsx");
  // `bump` captures `count`, so the module clones it as `count_rsx_mv`; the view's elements are
  // bound as `__col_0`, `__row_0`, `__text_0` and gathered in `__slot_list`; the preview makes
  // `card_preview_0` and `CARD_PREVIEW_ENTRIES`.
  const std::string text =
      "[logic]\n"
      "pub struct Props {\n"
      "    pub title: String,\n"
      "}\n"
      "let count = signal(0);\n"
      "let bump = move || count.set(count.get() + 1);\n"
      "let shown = co\n"  // 6
      "\n"
      "[style]\n"
      "gap: 8\n"
      "\n"
      "[view]\n"
      "col\n"
      "    row\n"
      "        text \"{count.get()}\"\n"
      "    if $count > 1\n"
      "        text \"big\"\n"
      "    text \"{sh}\"\n"  // 17
      "\n"
      "[preview \"P\"]\n"
      "col\n";
  LspSession session;
  session.open(card, text);
  session.wait_log(kReady);
  const struct {
    const char* what;
    unsigned line;
    unsigned character;
    std::vector<std::string> offered;
  } cases[] = {
      {"in [logic]", 6, 14, {"bump", "count", "props", "CardProps", "SIZE_GAP"}},
      {"in a view expression", 17, 12, {"shown", "bump", "count", "props", "CardProps", "SIZE_GAP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> labels;
    // A list marked incomplete while the library is still read, a plain array once it is.
    const json result = session.result("textDocument/completion", at(card, c.line, c.character));
    for (const json& item : result.is_object() ? result["items"] : result)
      labels.push_back(item.value("label", ""));
    for (const std::string& name : c.offered)
      EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
    for (const std::string& label : labels) EXPECT_FALSE(made_by_the_generator(label)) << label;
  }
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
