// The change pipeline seen from a client: every didOpen and didChange publishes the component's
// diagnostics before the next message is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A didChange with these entries, in order.
json change(const std::string& uri, std::vector<std::string> texts) {
  json changes = json::array();
  for (auto& text : texts) changes.push_back({{"text", text}});
  return notification("textDocument/didChange",
                      {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", changes}});
}

struct WholeLine {
  int line;
  int length;  // the line's UTF-16 length, where its range ends
  std::string message;
};

// The publishDiagnostics body of whole-line diagnostics, as the server writes it.
std::string published(const std::string& uri, const std::vector<WholeLine>& lines, int severity) {
  std::string list;
  for (const auto& [line, length, message] : lines) {
    if (!list.empty()) list += ",";
    list += R"({"message":)" + json(message).dump() + R"(,"range":{"end":{"character":)" +
            std::to_string(length) + R"(,"line":)" + std::to_string(line) +
            R"(},"start":{"character":0,"line":)" + std::to_string(line) + R"(}},"severity":)" +
            std::to_string(severity) + "}";
  }
  return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" + list +
         R"(],"uri":)" + json(uri).dump() + "}}";
}

const std::string kSecondLogic = "a second [logic] section: move this code into the first [logic] section";
const std::string kContentBeforeLogic = "content before [logic]: add a [logic] section header";
const std::string kUndefinedCard = "Style class `@card` is not defined in [style]";

TEST(Pipeline, ATextThatDoesNotParsePublishesItsOneError) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  Transcript t =
      run_transcript(frame(did_open(uri, "[logic]\na\n[view]\ncol\n[logic]\n\nb\n")) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies_besides_the_engine(t),
            (std::vector<std::string>{published(uri, {{6, 1, kSecondLogic}}, 1), kEndAnswer}));
  EXPECT_FALSE(fs::exists(p.path(".kovix")));
  // An open asks for the workspace whether or not the text parses.
  EXPECT_TRUE(
      std::ranges::any_of(t.messages, [](const Received& m) { return is_workspace_load_log(m.value); }));
}

TEST(Pipeline, ASecondLogicSectionAfterAnEmptyOneIsAnError) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  Transcript t = run_transcript(frame(did_open(uri, "[logic]\na\n[style]\n[logic]\nb\n")) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies_besides_the_engine(t),
            (std::vector<std::string>{published(uri, {{4, 1, kSecondLogic}}, 1), kEndAnswer}));
}

TEST(Pipeline, AByteOrderMarkBeforeTheFirstHeader) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  Transcript t = run_transcript(frame(did_open(uri, "\xEF\xBB\xBF[logic]\nlet a = 1;\n[view]\ncol @card\n")) +
                                end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies_besides_the_engine(t),
            (std::vector<std::string>{published(uri, {{3, 9, kUndefinedCard}}, 2), kEndAnswer}));
}

TEST(Pipeline, ALongElseIfChainIsNoDeepNesting) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  std::string text = "[view]\nif $a\n    text \"a\"\n";
  for (int i = 0; i < 1024; ++i) text += "else if $b\n    text \"b\"\n";
  Transcript t = run_transcript(frame(did_open(uri, text)) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  // The parser takes the chain; the generator's own bound on the depth of the code it writes is
  // reported by the generator, in a later list.
  std::vector<std::string> got = bodies_besides_the_engine(t);
  std::erase_if(got, [](const std::string& body) {
    return body.find("nested too deeply to generate") != std::string::npos;
  });
  EXPECT_EQ(got, (std::vector<std::string>{published(uri, {}, 1), kEndAnswer}));
}

TEST(Pipeline, AFindingIsClearedByTheNextChange) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  Transcript t = run_transcript(frame(did_open(uri, "[view]\ncol\n  row @card\n")) +
                                frame(change(uri, {"[style]\n@card: pad:1\n[view]\ncol\n  row @card\n"})) +
                                end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies_besides_the_engine(t),
            (std::vector<std::string>{published(uri, {{2, 11, kUndefinedCard}}, 2), published(uri, {}, 1),
                                      kEndAnswer}));
}

TEST(Pipeline, ChangesUseTheLastEntryAndSomeNotificationsPublishNothing) {
  ProjectCopy p("pipeline_project");
  std::string uri = p.uri("src/app.rsx");
  Transcript t = run_transcript(frame(did_open(uri, "[view]\ncol\n")) + frame(change(uri, {})) +
                                frame(change(uri, {"[View]\n", "[view]\ncol @card\n"})) +
                                frame(did_close(uri)) + frame(did_close(uri)) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies_besides_the_engine(t),
            (std::vector<std::string>{published(uri, {}, 1), published(uri, {{1, 9, kUndefinedCard}}, 2),
                                      kEndAnswer}));
}

TEST(Pipeline, AChangeOfADocumentNeverOpenedOpensIt) {
  std::string uri = "file:///nowhere/app.rsx";
  Transcript t = run_transcript(frame(change(uri, {"[view]\ncol @card\n"})) +
                                frame(change(uri, {"\n[View]\n"})) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t),
            (std::vector<std::string>{published(uri, {{1, 9, kUndefinedCard}}, 2),
                                      published(uri, {{1, 6, kContentBeforeLogic}}, 1), kEndAnswer}));
}

// A drive-letter URI names the absolute path /C:/app/Card.rsx here, not a path relative to the
// server's working directory, so the kovix.toml there, whose theme would make fill:nope an unknown
// colour, is not this component's.
TEST(Pipeline, ADriveLetterURIIsNoPathBelowTheWorkingDirectory) {
  TempTree working;
  working.write("kovix.toml", "[kovix]\ntheme = \"Theme\"\n");
  const std::string uri = "file:///C:/app/Card.rsx";
  ServerOptions options;
  options.working_directory = working.root();
  Transcript t = run_transcript(frame(did_open(uri, "[view]\nbox fill:nope\n")) + end_marker(), options);
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t), (std::vector<std::string>{published(uri, {}, 1), kEndAnswer}));
}

TEST(Pipeline, ProjectSettingsFeedTheChecks) {
  const std::string view =
      "[view]\ncol\n  text t\"home.title\"\n  text t\"home.missing\"\n  box fill:theme.nope\n";
  const std::string missing_key =
      "Unknown translation key `home.missing` in t\"…\" — not defined in any locale catalog";
  const std::string theme_field = "Unknown theme field `nope` in `fill:theme.nope`";
  {
    SCOPED_TRACE("theme struct and locale catalogue");
    ProjectCopy p("pipeline_project");
    std::string uri = p.uri("src/app.rsx");
    Transcript t = run_transcript(frame(did_open(uri, view)) + end_marker());
    std::erase_if(t.messages, [](const Received& m) { return is_workspace_load_log(m.value); });
    ASSERT_EQ(t.messages.size(), 2u);
    const json& list = t.messages[0].value["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 2u) << list;
    std::vector<std::string> messages = {list[0]["message"], list[1]["message"]};
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{theme_field, missing_key}));
  }
  {
    SCOPED_TRACE("kovix.toml without theme or locales: nothing is looked up");
    ProjectCopy p("pipeline_no_locales");
    std::string uri = p.uri("src/app.rsx");
    Transcript t = run_transcript(frame(did_open(uri, view)) + end_marker());
    EXPECT_EQ(bodies_besides_the_engine(t), (std::vector<std::string>{published(uri, {}, 1), kEndAnswer}));
  }
}

TEST(Pipeline, WatchedFileEvents) {
  const std::string reload_log =
      R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"message":"kovix-analyzer: manifest/file change — workspace reload queued","type":3}})";
  ProjectCopy p("pipeline_project");
  auto events = [](std::vector<std::pair<std::string, int>> list) {
    json changes = json::array();
    for (auto& [uri, type] : list) changes.push_back({{"uri", uri}, {"type", type}});
    return notification("workspace/didChangeWatchedFiles", {{"changes", changes}});
  };
  Transcript t =
      run_transcript(frame(events({{p.uri("Cargo.toml"), 2}})) +
                     frame(events({{p.uri("target/debug/Cargo.toml"), 2}, {p.uri("target/x.rs"), 1}})) +
                     frame(events({{p.uri("src/app.rsx"), 1}, {p.uri("src/app.rsx"), 3}})) + end_marker());
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t), (std::vector<std::string>{reload_log, kEndAnswer}));
}

}  // namespace
}  // namespace kovix::testing
