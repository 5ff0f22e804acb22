// textDocument/completion and completionItem/resolve through the binary.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

json builtin_tags() {
  json items = json::array();
  for (const char* tag : {"col", "row", "box", "img", "svg", "text", "grid", "path", "lazy", "image", "input",
                          "build", "scroll", "canvas", "widget", "overlay", "children"}) {
    items.push_back({{"kind", 14}, {"label", tag}});
  }
  return items;
}

TEST(CompletionRequest, AnswersAPlainArrayEvenWhenNothingMatches) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Empty.rsx");
  LspSession session;
  session.open(uri, "[style]\nbrand: #fff\n[view]\ncol @\n");
  // A style class is expected but the component declares none: an empty list, not null.
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 3, 5)), json::array());
  // A [style] line offers nothing from the markup, and there is no engine there: null.
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 1, 3)), json());
  // A colour value: the style constant, then the named colours, as a plain array.
  session.change(uri, "[style]\nbrand: #fff\n[view]\ncol color:\n");
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 3, 10)),
            json::parse(R"([{"kind":16,"label":"brand"},{"kind":16,"label":"white"},)"
                        R"({"kind":16,"label":"black"},{"kind":16,"label":"transparent"}])"));
  EXPECT_EQ(session.finish(), 0);
}

TEST(CompletionRequest, ElementNamesWithoutKovixTomlListTheComponentsBelowTheDocument) {
  TempTree tree;
  tree.write("App.rsx");
  tree.write("widgets/Button.rsx");
  tree.write("col.rsx");             // a built-in tag is listed once
  tree.write("target/Skipped.rsx");  // build output
  tree.write(".hidden/Hidden.rsx");  // hidden directories
  const std::string uri = file_uri(tree / "App.rsx");
  LspSession session;
  session.open(uri, "[view]\nco\n");
  json expected = builtin_tags();
  expected.push_back({{"kind", 9}, {"label", "App"}});
  expected.push_back({{"kind", 9}, {"label", "Button"}});
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 1, 2)), expected);
  EXPECT_EQ(session.finish(), 0);
}

// Element names come from the project's component index, which changes and watched-file events
// keep current; its updates run in the background, so the test asks until the answer follows.
TEST(CompletionRequest, ElementNamesFollowTheProjectIndex) {
  TempTree tree;
  tree.write("kovix.toml");
  tree.write("ui/Button.rsx", "[view]\ncol\n");
  const std::string uri = file_uri(tree.write("App.rsx", "[view]\nco\n"));
  LspSession session;
  session.open(uri, "[view]\nco\n");
  auto names = [&] {
    std::vector<std::string> out;
    for (const json& item : session.result("textDocument/completion", at(uri, 1, 2))) {
      if (item["kind"] == 9) out.push_back(item["label"]);
    }
    return out;
  };
  auto names_eventually = [&](const std::vector<std::string>& want) {
    std::vector<std::string> got;
    for (int attempt = 0; attempt < 100 && (got = names()) != want; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
  };
  EXPECT_EQ(names_eventually({"App", "Button"}), (std::vector<std::string>{"App", "Button"}));

  auto file_event = [&](const char* relative, int type) {
    session.notify("workspace/didChangeWatchedFiles",
                   {{"changes", json::array({{{"uri", file_uri(tree / relative)}, {"type", type}}})}});
  };
  tree.write("ui/Badge.rsx", "[view]\ncol\n");
  file_event("ui/Badge.rsx", 1);
  EXPECT_EQ(names_eventually({"App", "Badge", "Button"}),
            (std::vector<std::string>{"App", "Badge", "Button"}));
  std::filesystem::remove(tree / "ui/Button.rsx");
  file_event("ui/Button.rsx", 3);
  EXPECT_EQ(names_eventually({"App", "Badge"}), (std::vector<std::string>{"App", "Badge"}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(CompletionRequest, WorksOnTheLastTextThatParsed) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[view]\ncol @\n    text \"unterminated\n");
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 1, 5)), json());
  session.change(uri, "[style]\n@card: pad:4\n[view]\ncol @\n");
  session.change(uri, "[style]\n@card: pad:4\n[view]\ncol @\n    text \"unterminated\n", 3);
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 3, 5)),
            json::parse(R"([{"insertText":"card","kind":7,"label":"card"}])"));
  EXPECT_EQ(session.finish(), 0);
}

// In a Cargo project with a theme, a colour value is offered the colour constants and the theme's
// colour fields, never a number constant.
TEST(CompletionRequest, AColourValueOffersColoursOnly) {
  ProjectCopy project("features_project");
  const std::string uri = project.uri("src/ui/Card.rsx");
  std::string text = project.text("src/ui/Card.rsx");
  text.insert(text.find("brand: #ff8000\n"), "gap: 8\n");
  LspSession session;
  session.open(uri, text);
  // `        text "many" color:brand` is line 20 once the constant is in.
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 20, 28)),
            json::parse(R"([{"kind":16,"label":"brand"},{"kind":16,"label":"primary"},)"
                        R"({"kind":16,"label":"surface"},{"kind":16,"label":"white"},)"
                        R"({"kind":16,"label":"black"},{"kind":16,"label":"transparent"}])"));
  EXPECT_EQ(session.finish(), 0);
}

TEST(CompletionRequest, RustCodeWithoutALoadedEngineAnswersNull) {
  ProjectCopy project("features_project");
  const std::string uri = project.uri("src/ui/Card.rsx");
  StalledCargo cargo;  // the load runs through the whole session
  LspSession session(cargo.environment());
  session.open(uri, project.text("src/ui/Card.rsx"));
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 1, 14)), json());
  EXPECT_EQ(session.result("textDocument/completion", at(uri, 20, 20)), json());
  EXPECT_EQ(session.finish(), 0);
}

TEST(CompletionResolve, DropsTheDataAndAddsNothingTheCacheDoesNotHold) {
  LspSession session;
  // No engine answer has been cached: generation 0 holds no entries.
  EXPECT_EQ(session.result("completionItem/resolve",
                           {{"label", "count"}, {"kind", 6}, {"data", {{"g", 0}, {"i", 0}}}}),
            json::parse(R"({"kind":6,"label":"count"})"));
  EXPECT_EQ(session.result("completionItem/resolve", {{"label", "count"}, {"data", {{"g", 1}, {"i", 0}}}}),
            json::parse(R"({"label":"count"})"));
  EXPECT_EQ(session.result("completionItem/resolve", {{"label", "count"}, {"data", "opaque"}}),
            json::parse(R"({"label":"count"})"));
  // An item's own documentation stays.
  EXPECT_EQ(
      session.result("completionItem/resolve", {{"label", "sum"},
                                                {"documentation", {{"kind", "markdown"}, {"value", "Adds."}}},
                                                {"data", {{"g", 0}, {"i", 0}}}}),
      json::parse(R"({"documentation":{"kind":"markdown","value":"Adds."},"label":"sum"})"));
  // An item without data comes back as it went.
  EXPECT_EQ(session.result("completionItem/resolve", {{"label", "x"}, {"detail", "i32"}}),
            json::parse(R"({"detail":"i32","label":"x"})"));
  EXPECT_EQ(
      session.call("completionItem/resolve", json::object()),
      json::parse(R"({"error":{"code":-32602,"message":"missing field `label`"},"id":6,"jsonrpc":"2.0"})"));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
