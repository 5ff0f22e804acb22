// The Rust engine through the binary, on a small Cargo project (tests/fixtures/engine_project): the
// workspace load and its messages, engine diagnostics on component lines, definition, hover,
// completion, signature help and inlay hints inside Rust code, references and renames of Rust names
// and of components.
//
// Card.rsx, the component most of these ask about:
//   0 [logic]                                   5 [view]
//   1 let origin = Point { x: 1, y: 2 };        6 col gap:8 on_press(|| add(total, 1))
//   2 let total = add(origin.x, 3);             7     text "{label}"
//   3 let label = format!("{}", total);         8     Badge
// ui/Badge.rsx declares props; lib.rs names its function ui_badge and its UiBadgeProps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kLoading[] = "kovix-analyzer: loading workspace at ";
constexpr char kReady[] = "kovix-analyzer: workspace ready in ";

bool is_publish(const json& n) { return n.value("method", "") == "textDocument/publishDiagnostics"; }

class Engine : public ::testing::Test {
 protected:
  // Opens Card and waits until the engine has loaded the workspace.
  void open_ready(LspSession& session) {
    session.open(card, project.text("src/Card.rsx"));
    session.wait_log(kReady);
  }
  std::string root() const { return project.path("").parent_path().string(); }
  // The labels completion offers at a place of Card.
  std::vector<std::string> labels(LspSession& session, unsigned line, unsigned character) const {
    std::vector<std::string> out;
    for (const json& item :
         completion_items(session.result("textDocument/completion", at(card, line, character)))) {
      out.push_back(item.value("label", ""));
    }
    return out;
  }
  // The same once the library, read behind the ready workspace, is in (well under a second).
  // The first answers may hold only what the library read so far gives (the prelude's types and
  // their own methods): asks again until `last` is offered too.
  std::vector<std::string> labels_once_library_is_in(LspSession& session, unsigned line, unsigned character,
                                                     const std::string& last) const {
    std::vector<std::string> out;
    for (int tries = 0; tries < 100 && std::find(out.begin(), out.end(), last) == out.end(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      out = labels(session, line, character);
    }
    return out;
  }

  ProjectCopy project{"engine_project"};
  const std::string card = project.uri("src/Card.rsx");
  const std::string badge = project.uri("src/ui/Badge.rsx");
};

TEST_F(Engine, TheFirstOpenLoadsTheWorkspaceOnce) {
  LspSession session;
  session.open(card, project.text("src/Card.rsx"));
  session.open(badge, project.text("src/ui/Badge.rsx"));
  EXPECT_EQ(session.wait_log(kLoading), kLoading + root() + "\xE2\x80\xA6");
  const std::string ready = session.wait_log(kReady);
  EXPECT_TRUE(std::regex_match(
      ready, std::regex("kovix-analyzer: workspace ready in [0-9]+ms \\(\\+[0-9]+ms warm\\)")))
      << ready;
  session.result("shutdown", nullptr);
  EXPECT_EQ(count_logs(session, kLoading), 1u);
  EXPECT_EQ(session.finish(), 0);
}

// What the load could not do as asked reaches the client as one warning each, naming the path
// and the cause: a cargo that prints no metadata, a .rs file that is not UTF-8.
TEST_F(Engine, WhatTheLoadSkipsIsAWarning) {
  TempTree bin;
  const std::filesystem::path cargo = bin.write("cargo", "#!/bin/sh\necho 'this is no JSON'\n");
  std::filesystem::permissions(cargo, std::filesystem::perms::owner_all);
  project.tree().write("src/latin1.rs", "// caf\xE9\n");
  LspSession session({"PATH=" + bin.root().string()});
  open_ready(session);
  std::vector<std::string> warnings;
  for (const json& n : session.notifications()) {
    if (n.value("method", "") == "window/logMessage" && n["params"].value("type", 0) == 2) {
      warnings.push_back(n["params"].value("message", ""));
    }
  }
  const std::string prefix = "kovix-analyzer: workspace load: ";
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                prefix + "cargo metadata printed no JSON object; loading " + root() + " as one crate",
                prefix + "cannot read " + root() + "/src/latin1.rs: stream did not contain valid UTF-8"}));
  EXPECT_EQ(session.finish(), 0);
}

// What the load read is progress, logged as type 4 (Log) and never on standard error, which
// editors show as errors: the standard library with the version its sources carry and how it
// stands to the rustc on PATH, then the library crates read behind the ready workspace.
TEST_F(Engine, TheLoadsProgressIsALogMessageAndNotOnStandardError) {
  ProjectCopy sysroot{"sysroot"};
  sysroot.tree().write("version", "1.80.0 (0123abcde 2024-07-21)\n");
  TempTree bin;
  const std::filesystem::path rustc = bin.write(
      "rustc", "#!/bin/sh\n[ \"$1\" = --version ] || exit 3\necho 'rustc 1.95.0 (59807616e 2026-04-14)'\n");
  std::filesystem::permissions(rustc, std::filesystem::perms::owner_all);
  LspSession session({"PATH=" + bin.root().string(), "RUST_SRC_PATH=" + sysroot.path("library").string()});
  open_ready(session);
  const std::string fill = "kovix-analyzer: rust engine: library crates read behind the workspace: ";
  // The fill's files are taken in by the next question after it ended.
  for (int tries = 0; tries < 100 && count_logs(session, fill) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.result("textDocument/hover", at(card, 2, 13));
  }
  std::vector<std::string> progress;
  for (const json& n : session.notifications()) {
    if (n.value("method", "") == "window/logMessage" && n["params"].value("type", 0) == 4)
      progress.push_back(n["params"].value("message", ""));
  }
  ASSERT_EQ(progress.size(), 2u) << ::testing::PrintToString(progress);
  EXPECT_EQ(progress[0], "kovix-analyzer: rust engine: standard library 1.80.0 (0123abcde 2024-07-21) from " +
                             sysroot.path("library").string() +
                             ", a different release from the rustc 1.95.0 (59807616e 2026-04-14) on PATH");
  EXPECT_TRUE(progress[1].starts_with(fill)) << progress[1];
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.errors().find("rust engine: "), std::string::npos) << session.errors();
}

TEST_F(Engine, ABrokenManifestFailsWithItsCausesUntilACargoEventRetries) {
  const std::string manifest = project.text("Cargo.toml");
  project.tree().write("Cargo.toml", "[package\n" + manifest);
  LspSession session;
  session.open(card, project.text("src/Card.rsx"));
  const json log = session.wait_notification([](const json& n) {
    return n.value("method", "") == "window/logMessage" &&
           n["params"].value("message", "").starts_with("kovix-analyzer: workspace load failed: ");
  });
  EXPECT_EQ(log["params"]["type"], 1);
  const std::string failed = log["params"].value("message", "");
  const std::string causes = "kovix-analyzer: workspace load failed: cannot load the Cargo workspace at " +
                             root() + ": cannot parse " + root() + "/Cargo.toml: ";
  EXPECT_TRUE(failed.starts_with(causes)) << failed;
  EXPECT_NE(failed.find("at line 1"), std::string::npos) << failed;
  EXPECT_EQ(session.result("textDocument/hover", at(card, 2, 13)), json());
  session.open(badge, project.text("src/ui/Badge.rsx"));  // no retry

  project.tree().write("Cargo.toml", manifest);
  session.notify("workspace/didChangeWatchedFiles",
                 {{"changes", json::array({{{"uri", project.uri("Cargo.toml")}, {"type", 2}}})}});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  session.change(card, project.text("src/Card.rsx"));
  session.wait_log(kReady);
  EXPECT_EQ(count_logs(session, kLoading), 2u);
  EXPECT_NE(session.result("textDocument/hover", at(card, 2, 13)), json());
  EXPECT_EQ(session.finish(), 0);
}

// Exactly at the stray token, not across the whole line.
TEST_F(Engine, ASyntaxErrorInLogicIsPublishedOnItsComponentLine) {
  LspSession session;
  open_ready(session);
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let x = ;\n");
  session.change(card, text);
  json published = session.next_notification(
      [](const json& n) { return is_publish(n) && !n["params"]["diagnostics"].empty(); });
  EXPECT_EQ(published["params"]["diagnostics"],
            json::parse(R"([{"code":"syntax-error","message":"Syntax Error: unexpected `=`",)"
                        R"("range":{"end":{"character":7,"line":4},"start":{"character":6,"line":4}},)"
                        R"("severity":1,"source":"kovix-analyzer"}])"));
  EXPECT_EQ(session.finish(), 0);
}

// Opened while cargo still runs, so that the diagnostics of both opens find the workspace loading:
// each component's engine diagnostics come once the workspace is ready, without an edit.
TEST_F(Engine, ComponentsOpenedWhileTheWorkspaceLoadsGetTheirEngineDiagnosticsWhenItIsReady) {
  StalledCargo cargo(1);
  LspSession session(cargo.environment());
  std::string card_text = project.text("src/Card.rsx");
  card_text.insert(card_text.find("\n\n[view]") + 1, "let x = ;\n");
  std::string badge_text = project.text("src/ui/Badge.rsx");
  badge_text.insert(badge_text.find("\n\n[view]") + 1, "let y = ;\n");
  session.open(card, card_text);
  session.open(badge, badge_text);
  session.wait_log(kReady);
  for (const std::string& uri : {card, badge}) {
    SCOPED_TRACE(uri);
    const json published = session.wait_notification([&uri](const json& n) {
      return is_publish(n) && n["params"]["uri"] == uri && !n["params"]["diagnostics"].empty();
    });
    ASSERT_TRUE(published.is_object());
    const json& diagnostics = published["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    EXPECT_EQ(diagnostics[0]["code"], "syntax-error");
    EXPECT_EQ(diagnostics[0]["source"], "kovix-analyzer");
  }
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(Engine, DefinitionHoverCompletionSignatureHelpAndInlayHints) {
  LspSession session;
  open_ready(session);
  // A type used in [logic] is defined in the project's Rust sources.
  EXPECT_EQ(session.result("textDocument/definition", at(card, 1, 15)),
            json::array({location(project.uri("src/model.rs"), 1, 11, 16)}));
  EXPECT_EQ(session.result("textDocument/hover", at(card, 2, 13)),
            json::parse(
                R"({"contents":{"kind":"markdown","value":"```rust\npub fn add(left: i32, right: i32) -> i32)"
                R"(\n```\n\n---\n\nAdds two numbers."}})"));
  // Inside a call in a [view] handler, after the comma.
  EXPECT_EQ(session.result("textDocument/signatureHelp", at(card, 6, 33)),
            json::parse(R"({"activeParameter":1,"activeSignature":0,"signatures":[{"activeParameter":1,)"
                        R"("label":"fn add(left: i32, right: i32) -> i32",)"
                        R"("parameters":[{"label":"left: i32"},{"label":"right: i32"}]}]})"));
  EXPECT_EQ(
      session.result("textDocument/inlayHint",
                     {{"textDocument", {{"uri", card}}}, {"range", range_json(0, 0, 9, 0)}}),
      json::parse(
          R"([{"kind":1,"label":": Point","paddingLeft":false,"paddingRight":false,"position":{"character":10,"line":1}},)"
          R"({"kind":1,"label":": i32","paddingLeft":false,"paddingRight":false,"position":{"character":9,"line":2}},)"
          R"({"kind":2,"label":"left:","paddingLeft":false,"paddingRight":true,"position":{"character":16,"line":2}},)"
          R"({"kind":2,"label":"right:","paddingLeft":false,"paddingRight":true,"position":{"character":26,"line":2}},)"
          R"({"kind":1,"label":": String","paddingLeft":false,"paddingRight":false,"position":{"character":9,"line":3}}])"));

  // Completion after a dot on a [logic] struct value, then the documentation of one item.
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let o = origin.\n");
  session.change(card, text);
  const json items = completion_items(session.result("textDocument/completion", at(card, 4, 15)));
  EXPECT_EQ(
      items,
      json::parse(
          R"([{"data":{"g":1,"i":0},"detail":"i32","kind":5,"label":"x"},)"
          R"({"data":{"g":1,"i":1},"detail":"i32","kind":5,"label":"y"},)"
          R"({"data":{"g":1,"i":2},"detail":"pub fn length(&self) -> i32","kind":2,"label":"length"}])"));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(session.result("completionItem/resolve", items[2]),
            json::parse(R"({"detail":"pub fn length(&self) -> i32","documentation":{"kind":"markdown",)"
                        R"("value":"The sum of both coordinates."},"kind":2,"label":"length"})"));
  EXPECT_EQ(session.finish(), 0);
}

// Completion in [logic] and view expressions offers what the component's code can name (its
// locals, the style constants) and none of the generator's own bindings (`__text_0`, `__node_0`),
// though the engine sees both in the generated module.
TEST_F(Engine, CompletionLeavesOutTheGeneratorsOwnNames) {
  LspSession session;
  open_ready(session);
  std::string text = project.text("src/Card.rsx");
  text.replace(text.find("[view]"), 6, "[style]\ngap: 8\n\n[view]");
  text += "    text \"{l}\"\n";
  session.change(card, text);
  // In the interpolation of the last text, after earlier elements are bound; and in the handler.
  for (auto [line, character] : {std::pair<unsigned, unsigned>{12, 12}, {9, 24}}) {
    SCOPED_TRACE(std::to_string(line) + ":" + std::to_string(character));
    const std::vector<std::string> offered = labels(session, line, character);
    for (const char* kept : {"label", "total", "SIZE_GAP", "add"})
      EXPECT_NE(std::find(offered.begin(), offered.end(), kept), offered.end()) << kept;
    for (const std::string& label : offered) EXPECT_FALSE(label.starts_with("__")) << label;
  }
  EXPECT_EQ(session.finish(), 0);
}

// With nothing typed yet in a view expression (right after `on_press(|| `, `text "{`, `text "{$`)
// completion offers what it offers once a character is typed there, the typed name aside.
TEST_F(Engine, CompletionWithNothingTypedYetInAViewExpression) {
  LspSession session;
  open_ready(session);
  const struct {
    const char* line;  // added to Card's view, as line 9
    unsigned cursor;
  } cases[] = {
      {"    col on_press(|| )", 20},
      {"    text \"{}\"", 11},
      {"    text \"{$}\"", 12},
      {"    text \"{", 11},
  };
  int version = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    session.change(card, project.text("src/Card.rsx") + line + "\n", version++);
    const std::vector<std::string> untyped = labels(session, 9, c.cursor);
    line.insert(c.cursor, "t");
    session.change(card, project.text("src/Card.rsx") + line + "\n", version++);
    const std::vector<std::string> typed = labels(session, 9, c.cursor + 1);
    for (const char* name : {"total", "label", "add", "origin"})
      EXPECT_NE(std::find(typed.begin(), typed.end(), name), typed.end()) << name;
    for (const std::string& label : typed) {
      if (label != "t") EXPECT_NE(std::find(untyped.begin(), untyped.end(), label), untyped.end()) << label;
    }
  }
  EXPECT_EQ(session.finish(), 0);
}

// A component's own function is offered in its own code, in a sub-directory too (`ui_badge`).
TEST_F(Engine, CompletionOffersTheComponentsOwnFunction) {
  LspSession session;
  open_ready(session);
  const std::string text = project.text("src/ui/Badge.rsx");
  session.open(badge, text + "col on_press(|| )\n");
  std::vector<std::string> offered;
  for (const json& item : completion_items(session.result("textDocument/completion", at(badge, 7, 16))))
    offered.push_back(item.value("label", ""));
  EXPECT_NE(std::find(offered.begin(), offered.end(), "ui_badge"), offered.end());
  EXPECT_EQ(session.finish(), 0);
}

// After a dot only fields and methods with `self` (Point::zero has none and comes after `::`),
// in [logic] and in a parenthesised handler of the view alike.
TEST_F(Engine, CompletionAfterADotOrTwoColons) {
  LspSession session;
  open_ready(session);
  auto labels = [&](unsigned line, unsigned character) {
    std::vector<std::string> out;
    for (const json& item :
         completion_items(session.result("textDocument/completion", at(card, line, character)))) {
      out.push_back(item.value("label", ""));
    }
    return out;
  };
  const std::vector<std::string> members = {"x", "y", "length"};
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let o = origin.\nlet p = Point::\n");
  text.replace(text.find("on_press(|| add(total, 1))"), 26, "on_press(|| origin.)");
  session.change(card, text);
  EXPECT_EQ(labels(4, 15), members);
  EXPECT_EQ(labels(5, 15), (std::vector<std::string>{"length", "zero"}));
  // `col gap:8 on_press(|| origin.)`, after the dot.
  EXPECT_EQ(labels(8, 29), members);
  EXPECT_EQ(session.finish(), 0);
}

// The standard library (the small one the tests run with) fills in behind the ready workspace:
// once it is in, [logic] gets its types' methods after a dot, inherent ones before trait ones.
TEST_F(Engine, CompletionAfterADotOnStandardLibraryTypesInLogic) {
  LspSession session;
  open_ready(session);
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1,
              "let names: Vec<String> = Vec::new();\nlet first = names[0].\nlet o = Some(1u8).\n");
  session.change(card, text);
  // Each question takes in a library that has been read meanwhile.
  std::vector<std::string> option_methods = labels_once_library_is_in(session, 6, 18, "clone");
  std::vector<std::string> string_methods = labels(session, 5, 21);
  EXPECT_NE(std::find(string_methods.begin(), string_methods.end(), "push_str"), string_methods.end())
      << ::testing::PrintToString(string_methods);
  // `as_deref` asks `T: Deref`, which `u8` is not: its call would not compile.
  EXPECT_EQ(option_methods,
            (std::vector<std::string>{"unwrap", "as_ref", "as_mut", "map", "unwrap_or", "is_some", "clone"}));
  EXPECT_EQ(session.finish(), 0);
}

// Types through the library's generic signatures in [logic]: a Vec's and a String's own methods
// and those of the slice and str they deref to, a closure's parameter from an iterator chain, a
// HashMap's methods, and the items of a for loop over a reference.
TEST_F(Engine, CompletionThroughLibraryGenericsInLogic) {
  LspSession session;
  open_ready(session);
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1,
              "use std::collections::HashMap;\n"                 // 4
              "let nums: Vec<i32> = Vec::new();\n"               // 5
              "let word: String = String::new();\n"              // 6
              "let m: HashMap<String, i32> = HashMap::new();\n"  // 7
              "let a = nums.len();\n"                            // 8
              "let b = word.trim();\n"                           // 9
              "let c = \"x\".trim();\n"                          // 10
              "let d = nums.iter().map(|n| n.abs());\n"          // 11
              "let e = m.get(\"k\");\n"                          // 12
              "for x in &nums { x.abs(); }\n");                  // 13
  session.change(card, text);
  std::vector<std::string> vec_methods = labels_once_library_is_in(session, 8, 13, "first");
  struct Case {
    const char* name;
    unsigned line, character;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"Vec<i32>", 8, 13, {"push", "len", "iter", "first"}},
      {"String", 9, 13, {"push_str", "trim"}},
      {"&str", 10, 12, {"trim", "chars"}},
      {"a closure's parameter in an iterator chain", 11, 30, {"abs", "pow"}},
      {"HashMap<String, i32>", 12, 10, {"get", "insert"}},
      {"for x in &v", 13, 19, {"abs", "pow"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = c.line == 8 ? vec_methods : labels(session, c.line, c.character);
    for (const std::string& want : c.offered) {
      EXPECT_NE(std::find(got.begin(), got.end(), want), got.end())
          << c.name << ": " << want << " in " << ::testing::PrintToString(got);
    }
  }
  EXPECT_EQ(session.finish(), 0);
}

// Types that later uses and the library's signatures decide, in [logic]: a Vec made empty and
// filled after, and what an iterator chain sums to.
TEST_F(Engine, InferredTypesInLogic) {
  LspSession session;
  open_ready(session);
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1,
              "struct Item { price: f64 }\n"                               // 4
              "let mut items = Vec::new();\n"                              // 5
              "items.push(Item { price: 2.5 });\n"                         // 6
              "let total = items.iter().map(|i| i.price).sum::<f64>();\n"  // 7
              "items.\n");                                                 // 8
  session.change(card, text);
  std::vector<std::string> vec_methods = labels_once_library_is_in(session, 8, 6, "iter");
  for (const char* want : {"push", "len", "iter"}) {
    EXPECT_NE(std::find(vec_methods.begin(), vec_methods.end(), want), vec_methods.end())
        << want << " in " << ::testing::PrintToString(vec_methods);
  }
  const json hover = session.result("textDocument/hover", at(card, 7, 5));
  ASSERT_TRUE(hover.is_object()) << hover.dump();
  EXPECT_TRUE(hover["contents"].value("value", "").starts_with("```rust\nlet total: f64\n```"))
      << hover.dump();
  EXPECT_EQ(session.finish(), 0);
}

// A function of the project's Rust code is highlighted where this component uses it, in [logic]
// and in the view, and nowhere else: not at its declaration in the Rust file.
TEST_F(Engine, HighlightsOfAProjectFunctionAreThoseOfTheDocument) {
  LspSession session;
  open_ready(session);
  EXPECT_EQ(
      session.result("textDocument/documentHighlight", at(card, 2, 13)),
      json::parse(
          R"([{"kind":1,"range":{"end":{"character":15,"line":2},"start":{"character":12,"line":2}}},)"
          R"({"kind":1,"range":{"end":{"character":25,"line":6},"start":{"character":22,"line":6}}}])"));
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(Engine, ReferencesHighlightsAndRenamesOfLogicLocals) {
  LspSession session;
  open_ready(session);
  // The declaration, the argument of `format!` and the handler's use.
  const json both =
      json::array({location(card, 2, 4, 9), location(card, 3, 26, 31), location(card, 6, 26, 31)});
  EXPECT_EQ(session.result("textDocument/references", {{"textDocument", {{"uri", card}}},
                                                       {"position", {{"line", 6}, {"character", 28}}},
                                                       {"context", {{"includeDeclaration", true}}}}),
            both);
  EXPECT_EQ(
      session.result("textDocument/documentHighlight", at(card, 2, 5)),
      json::parse(
          R"([{"kind":1,"range":{"end":{"character":9,"line":2},"start":{"character":4,"line":2}}},)"
          R"({"kind":1,"range":{"end":{"character":31,"line":3},"start":{"character":26,"line":3}}},)"
          R"({"kind":1,"range":{"end":{"character":31,"line":6},"start":{"character":26,"line":6}}}])"));
  // `origin` is used where the engine sees every use.
  json params = at(card, 1, 6);
  params["newName"] = "start";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{card, json::array({{{"newText", "start"}, {"range", range_json(1, 4, 1, 10)}},
                                        {{"newText", "start"}, {"range", range_json(2, 16, 2, 22)}}})}}}}));
  params = at(card, 2, 5);
  params["newName"] = "sum";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{card, json::array({{{"newText", "sum"}, {"range", range_json(2, 4, 2, 9)}},
                                        {{"newText", "sum"}, {"range", range_json(3, 26, 3, 31)}},
                                        {{"newText", "sum"}, {"range", range_json(6, 26, 6, 31)}}})}}}}));
  // A macro of the project's own that formats `{total}` names it where the engine's references do
  // not reach: an edit of the others would break the component, so both prepare-rename and the
  // rename refuse it, with the same error.
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let shown = shout!(\"{total}\");\n");
  session.change(card, text);
  const json refusal = {
      {"code", -32803},
      {"message",
       "cannot rename `total`: 1 of its uses in this component (inside a macro call, say) are "
       "not among the Rust engine's references"}};
  EXPECT_EQ(session.call("textDocument/prepareRename", at(card, 2, 5))["error"], refusal);
  EXPECT_EQ(session.call("textDocument/rename", params)["error"], refusal);
  EXPECT_EQ(session.finish(), 0);
}

// A rename to a name that a use of the renamed local would then reach is refused with an error the
// editor shows; to a name that changes nothing's meaning it is made.
TEST_F(Engine, ARenameToANameInUseIsRefusedWhereItWouldChangeMeaning) {
  LspSession session;
  open_ready(session);
  // `label` is declared after `total`: the handler's `total` would become the label.
  json params = at(card, 2, 5);
  params["newName"] = "label";
  EXPECT_EQ(session.call("textDocument/rename", params)["error"],
            json({{"code", -32803}, {"message", "`label` is already declared in this scope"}}));
  // `total` is declared after `origin` and never used where `origin` is: shadowing it keeps both.
  params = at(card, 1, 6);
  params["newName"] = "total";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{card, json::array({{{"newText", "total"}, {"range", range_json(1, 4, 1, 10)}},
                                        {{"newText", "total"}, {"range", range_json(2, 16, 2, 22)}}})}}}}));
  EXPECT_EQ(session.finish(), 0);
}

// A field of a struct declared in [logic], and an attribute of a widget: prepare-rename and the
// rename agree on each, the one renamed, the other refused by both.
TEST_F(Engine, PrepareRenameAndRenameAgree) {
  const std::string text =
      "[logic]\nstruct S { field: u8 }\nlet s = S { field: 1 };\nlet f = s.field;\n\n[view]\ncol\n"
      "    button label:\"up\"\n    text \"{f}\"\n";
  const std::string shapes = file_uri(project.tree().write("src/Shapes.rsx", text));
  LspSession session;
  session.open(shapes, text);
  session.wait_log(kReady);
  EXPECT_EQ(session.result("textDocument/prepareRename", at(shapes, 3, 12)), range_json(3, 10, 3, 15));
  json params = at(shapes, 3, 12);
  params["newName"] = "width";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{shapes, json::array({{{"newText", "width"}, {"range", range_json(1, 11, 1, 16)}},
                                          {{"newText", "width"}, {"range", range_json(2, 12, 2, 17)}},
                                          {{"newText", "width"}, {"range", range_json(3, 10, 3, 15)}}})}}}}));
  const json refusal = {
      {"code", -32803},
      {"message", "cannot rename `label`: it is markup here, not a name of the component's Rust code"}};
  EXPECT_EQ(session.call("textDocument/prepareRename", at(shapes, 7, 12))["error"], refusal);
  params = at(shapes, 7, 12);
  params["newName"] = "caption";
  EXPECT_EQ(session.call("textDocument/rename", params)["error"], refusal);
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(Engine, AComponentRenameLeavesRustAloneWhileLoadingAndRenamesItWhenReady) {
  {
    // A session that writes both components' modules, so that the next load takes them in.
    LspSession writer;
    writer.open(card, project.text("src/Card.rsx"));
    writer.open(badge, project.text("src/ui/Badge.rsx"));
    EXPECT_EQ(writer.finish(), 0);
  }
  StalledCargo cargo;
  LspSession session(cargo.environment());
  session.open(card, project.text("src/Card.rsx"));
  session.open(badge, project.text("src/ui/Badge.rsx"));
  json params = at(card, 8, 5);
  params["newName"] = "Chip";
  const json tag_edit = {{"edits", json::array({{{"newText", "Chip"}, {"range", range_json(8, 4, 8, 9)}}})},
                         {"textDocument", {{"uri", card}, {"version", nullptr}}}};
  const json file_rename = {
      {"kind", "rename"}, {"newUri", project.uri("src/ui/Chip.rsx")}, {"oldUri", badge}};
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"documentChanges", json::array({tag_edit, file_rename})}}));
  EXPECT_EQ(
      session.wait_log("kovix-analyzer: analyzer not ready"),
      "kovix-analyzer: analyzer not ready \xE2\x80\x94 component's Rust references were left unchanged");

  session.wait_log(kReady);
  auto edit = [](unsigned line, unsigned start, unsigned end, const char* text) {
    return json{{"newText", text}, {"range", range_json(line, start, line, end)}};
  };
  const json rust_edits = {
      {"edits", json::array({edit(5, 19, 27, "ui_chip"), edit(4, 25, 37, "UiChipProps"),
                             edit(5, 35, 47, "UiChipProps"), edit(6, 11, 23, "UiChipProps")})},
      {"textDocument", {{"uri", project.uri("src/lib.rs")}, {"version", nullptr}}}};
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"documentChanges", json::array({tag_edit, rust_edits, file_rename})}}));
  EXPECT_EQ(count_logs(session, "kovix-analyzer: analyzer not ready"), 1u);
  EXPECT_EQ(session.finish(), 0);
}

// Another component's [logic] names Badge's module by paths; renaming Badge renames them with the
// module, as the editor holds that component (it is open with a line more than on disk).
TEST_F(Engine, AComponentRenameEditsThePathsToItsModuleInOtherComponents) {
  const std::string logic =
      "let made = crate::Badge::ui_badge(Badge::UiBadgeProps { count: 2 });\n\n[view]\ncol\n";
  project.tree().write("src/Panel.rsx", "[logic]\n" + logic);
  const std::string panel = project.uri("src/Panel.rsx");
  LspSession session;
  session.open(panel, "[logic]\nlet first = 1;\n" + logic);
  open_ready(session);
  json params = at(card, 8, 5);
  params["newName"] = "Chip";
  const json answer = session.result("textDocument/rename", params);
  ASSERT_TRUE(answer.contains("documentChanges")) << answer.dump();
  json panel_edits;
  for (const json& change : answer["documentChanges"]) {
    if (change.contains("textDocument") && change["textDocument"]["uri"] == panel)
      panel_edits = change["edits"];
  }
  EXPECT_EQ(panel_edits,
            json::array({{{"newText", "Chip::ui_chip"}, {"range", range_json(2, 18, 2, 33)}},
                         {{"newText", "Chip::UiChipProps"}, {"range", range_json(2, 34, 2, 53)}}}));
  EXPECT_EQ(answer["documentChanges"].back(),
            json({{"kind", "rename"}, {"newUri", project.uri("src/ui/Chip.rsx")}, {"oldUri", badge}}));
  EXPECT_EQ(session.finish(), 0);
}

// cargo names the path dependency; its files are not the workspace's to rename, so a rename of its
// function is refused rather than leaving the declaration behind.
TEST(EngineRename, ARenameOfAPathDependencysNameIsRefused) {
  const std::optional<std::vector<std::string>> cargo = cargo_environment();
  if (!cargo) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  tree.write("app/Cargo.toml",
             "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
             "[dependencies]\nhelper = { path = \"../helper\" }\n");
  tree.write("app/src/lib.rs", "pub use helper::*;\n");
  const std::string component =
      "[logic]\nlet loud = shout();\nlet again = shout();\n\n[view]\ntext \"{loud}\"\n";
  const std::string uri = file_uri(tree.write("app/src/Panel.rsx", component));
  tree.write("helper/Cargo.toml", "[package]\nname = \"helper\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  tree.write("helper/src/lib.rs", "pub fn shout() -> i32 {\n    1\n}\n");
  LspSession session(*cargo);
  session.open(uri, component);
  session.wait_log(kReady);
  json params = at(uri, 1, 13);
  params["newName"] = "yell";
  EXPECT_EQ(
      session.call("textDocument/rename", params)["error"],
      json({{"code", -32803},
            {"message",
             "cannot rename `shout`: it is declared in the standard library or a dependency, not in this "
             "workspace"}}));
  EXPECT_EQ(session.finish(), 0);
}

// Two Cargo projects in one session: each loads its own workspace when its first component opens,
// and requests that alternate between them are answered from the right one every time.
TEST(EngineProjects, TwoCargoProjectsInOneServerAreBothAnswered) {
  ProjectCopy first{"engine_project"};
  ProjectCopy second{"second_engine_project"};
  const std::string card = first.uri("src/Card.rsx");
  const std::string meter = second.uri("src/Meter.rsx");
  LspSession session;
  session.open(card, first.text("src/Card.rsx"));
  session.wait_log(kReady);
  session.open(meter, second.text("src/Meter.rsx"));
  session.next_notification([](const json& n) {
    return n.value("method", "") == "window/logMessage" &&
           n["params"].value("message", "").starts_with(kReady);
  });
  const std::vector<std::string> logs = session.logs();
  std::vector<std::string> loading;
  for (const std::string& log : logs) {
    if (log.starts_with(kLoading)) loading.push_back(log);
  }
  EXPECT_EQ(loading,
            (std::vector<std::string>{kLoading + first.path("").parent_path().string() + "\xE2\x80\xA6",
                                      kLoading + second.path("").parent_path().string() + "\xE2\x80\xA6"}));

  auto hover_text = [&](const std::string& uri, unsigned line, unsigned character) {
    const json hover = session.result("textDocument/hover", at(uri, line, character));
    return hover.is_object() ? hover["contents"].value("value", "") : std::string("no hover");
  };
  const std::string add =
      "```rust\npub fn add(left: i32, right: i32) -> i32\n```\n\n---\n\nAdds two numbers.";
  const std::string scale = "```rust\npub fn scale(value: i32) -> i32\n```\n\n---\n\nDoubles a value.";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(hover_text(card, 2, 13), add);
    EXPECT_EQ(hover_text(meter, 1, 14), scale);
    EXPECT_EQ(session.result("textDocument/definition", at(meter, 1, 14)),
              json::array({location(second.uri("src/lib.rs"), 1, 7, 12)}));
    EXPECT_EQ(session.result("textDocument/definition", at(card, 1, 15)),
              json::array({location(first.uri("src/model.rs"), 1, 11, 16)}));
  }
  EXPECT_EQ(count_logs(session, kLoading), 2u);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
