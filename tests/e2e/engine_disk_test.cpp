// The Rust engine keeps up with the disk through the binary, for a client that sends no
// watched-file events (tests/fixtures/engine_project): edits of .rs files and manifests written
// behind the server's back, and components and .rs files that join the loaded crate without a
// reload. The server checks the files at most once a second, when a request or a change reaches
// it, so each test asks again in a bounded loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kLoading[] = "kovix-analyzer: loading workspace at ";
constexpr char kReady[] = "kovix-analyzer: workspace ready in ";

std::string hover_text(LspSession& session, const std::string& uri, unsigned line, unsigned character) {
  const json hover = session.result("textDocument/hover", at(uri, line, character));
  return hover.is_object() ? hover["contents"].value("value", "") : std::string("no hover");
}

class EngineDisk : public ::testing::Test {
 protected:
  void open_ready(LspSession& session) {
    session.open(card, project.text("src/Card.rsx"));
    session.wait_log(kReady);
  }

  ProjectCopy project{"engine_project"};
  const std::string card = project.uri("src/Card.rsx");
  const std::string model = project.uri("src/model.rs");
};

TEST_F(EngineDisk, ARustFileEditedOnDiskIsSeenWithoutAnEvent) {
  LspSession session;
  open_ready(session);
  ASSERT_EQ(session.result("textDocument/definition", at(card, 1, 15)),
            json::array({location(model, 1, 11, 16)}));
  ASSERT_NE(hover_text(session, card, 2, 13).find("Adds two numbers."), std::string::npos);

  // Two lines more above Point, and another documentation for add.
  std::string text = project.text("src/model.rs");
  text.replace(text.find("/// Adds two numbers."), 21, "/// Adds its arguments.");
  project.tree().write("src/model.rs", "// moved\n// down\n" + text);

  EXPECT_TRUE(eventually([&] {
    return session.result("textDocument/definition", at(card, 1, 15)) ==
           json::array({location(model, 3, 11, 16)});
  }));
  EXPECT_NE(hover_text(session, card, 2, 13).find("Adds its arguments."), std::string::npos);
  EXPECT_EQ(count_logs(session, kLoading), 1u);
  EXPECT_EQ(session.finish(), 0);
}

// Opened after the load, a component whose module the workspace has never seen answers the first
// request after its didOpen, and no reload is started for it.
TEST_F(EngineDisk, ANewComponentAnswersAtOnceWithoutAReload) {
  LspSession session;
  open_ready(session);
  const std::string panel_text = "[logic]\nlet origin = Point { x: 1, y: 2 };\n\n[view]\ncol\n";
  const std::string panel = file_uri(project.tree().write("src/Panel.rsx", panel_text));
  session.open(panel, panel_text);
  EXPECT_EQ(session.result("textDocument/definition", at(panel, 1, 15)),
            json::array({location(model, 1, 11, 16)}));
  // Past the delay after which a reload would be started, requests of both components go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(session.result("textDocument/definition", at(card, 1, 15)),
            json::array({location(model, 1, 11, 16)}));
  EXPECT_NE(hover_text(session, panel, 1, 15), "no hover");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.result("shutdown", nullptr);
  EXPECT_EQ(count_logs(session, kLoading), 1u);
  EXPECT_EQ(session.finish(), 0);
}

// A .rs file written beside the others and named by a new `mod` joins the crate without a reload.
TEST_F(EngineDisk, ARustFileAddedOnDiskJoinsTheCrateWithoutAReload) {
  LspSession session;
  open_ready(session);
  project.tree().write("src/extra.rs", "/// One more.\npub fn extra() -> i32 {\n    1\n}\n");
  project.tree().write("src/lib.rs", "pub mod extra;\npub use extra::*;\n" + project.text("src/lib.rs"));
  std::string text = project.text("src/Card.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let more = extra();\n");
  session.change(card, text);
  EXPECT_TRUE(eventually([&] {
    return session.result("textDocument/definition", at(card, 4, 12)) ==
           json::array({location(project.uri("src/extra.rs"), 1, 7, 12)});
  }));
  session.result("shutdown", nullptr);
  EXPECT_EQ(count_logs(session, kLoading), 1u);
  EXPECT_EQ(session.finish(), 0);
}

// A manifest edited on disk reloads the workspace; while the new load runs (its cargo takes a few
// seconds), the previous workspace answers.
TEST_F(EngineDisk, AManifestEditReloadsAndThePreviousWorkspaceAnswersMeanwhile) {
  TempTree bin;
  // Quick the first time, slow every time after.
  const std::filesystem::path cargo =
      bin.write("cargo",
                "#!/bin/sh\nPATH=/usr/bin:/bin\nif [ -e \"$0.ran\" ]; then sleep 3; fi\n"
                "touch \"$0.ran\"\nexit 1\n");
  std::filesystem::permissions(cargo, std::filesystem::perms::owner_all);
  LspSession session({"PATH=" + bin.root().string()});
  open_ready(session);
  const std::string add = hover_text(session, card, 2, 13);
  ASSERT_NE(add.find("Adds two numbers."), std::string::npos);

  project.tree().write("Cargo.toml", project.text("Cargo.toml") + "\n# edited\n");
  bool answered_throughout = true;
  EXPECT_TRUE(eventually([&] {
    answered_throughout = answered_throughout && hover_text(session, card, 2, 13) == add;
    return count_logs(session, kLoading) == 2;
  }));
  EXPECT_TRUE(answered_throughout);
  const std::vector<std::string> logs = session.logs();
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "kovix-analyzer: manifest/file change \xE2\x80\x94 workspace reload queued"),
            logs.end());
  // The reload is still waiting for cargo: the answers come from the workspace it replaces.
  EXPECT_EQ(hover_text(session, card, 2, 13), add);
  EXPECT_EQ(session.result("textDocument/definition", at(card, 1, 15)),
            json::array({location(model, 1, 11, 16)}));
  EXPECT_EQ(count_logs(session, kReady), 1u);
  session.next_notification([](const json& n) {
    return n.value("method", "") == "window/logMessage" &&
           n["params"].value("message", "").starts_with(kReady);
  });
  EXPECT_EQ(hover_text(session, card, 2, 13), add);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
