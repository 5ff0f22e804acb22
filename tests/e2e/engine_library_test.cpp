// Library crates through the binary: a registry dependency that cargo resolves from the project's
// vendored directory source (tests/fixtures/vendored_project, a small serde_json), and the small
// standard library the tests run with. Their items answer in [logic]; a rename of their names is refused.
//
// Doc.rsx:
//   0 [logic]
//   1 let parsed = serde_json::from_str("null");
//   2 let empty = parsed.is_null();
//   3 let first = Some(String::new()).unwrap();
//   4
//   5 [view]
//   6 text "{empty}"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kReady[] = "kovix-analyzer: workspace ready in ";
// A rename that cannot be made is an error the editor shows, never a line of the log alone.
constexpr char kRenameLog[] = "kovix-analyzer: rename";

class EngineLibrary : public ::testing::Test {
 protected:
  // Opens Doc and waits for the workspace; false when cargo is missing.
  bool open_ready() {
    if (!cargo_) return false;
    session_.emplace(*cargo_);
    session_->open(doc, project.text("src/Doc.rsx"));
    session_->wait_log(kReady);
    return true;
  }
  // The library crates fill in behind the ready workspace: the answer once it is not null.
  json answer_once_filled(std::string_view method, const json& params) {
    json found;
    for (int tries = 0; tries < 100 && found.is_null(); ++tries) {
      found = session_->result(method, params);
      if (found.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  }
  std::vector<std::string> labels(unsigned line, unsigned character) {
    std::vector<std::string> out;
    for (const json& item :
         completion_items(session_->result("textDocument/completion", at(doc, line, character)))) {
      out.push_back(item.value("label", ""));
    }
    return out;
  }

  const std::optional<std::vector<std::string>> cargo_ = cargo_environment();
  ProjectCopy project{"vendored_project"};
  const std::string doc = project.uri("src/Doc.rsx");
  std::optional<LspSession> session_;
};

TEST_F(EngineLibrary, AVendoredDependencysItemsHoverResolveAndCompleteInLogic) {
  if (!open_ready()) GTEST_SKIP() << "cargo is not on PATH";
  const json hover = answer_once_filled("textDocument/hover", at(doc, 1, 27));
  ASSERT_TRUE(hover.is_object());
  EXPECT_EQ(
      hover["contents"].value("value", ""),
      "```rust\npub fn from_str(text: &str) -> Value\n```\n\n---\n\nReads a JSON text into a [`Value`].");
  EXPECT_EQ(session_->result("textDocument/definition", at(doc, 1, 27)),
            json::array({location(project.uri("vendor/serde_json/src/lib.rs"), 9, 7, 15)}));
  EXPECT_EQ(session_->result("textDocument/definition", at(doc, 2, 21)),
            json::array({location(project.uri("vendor/serde_json/src/value.rs"), 14, 11, 18)}));

  std::vector<std::string> in_crate = labels(1, 25);
  std::sort(in_crate.begin(), in_crate.end());
  EXPECT_EQ(in_crate,
            (std::vector<std::string>{"Map", "Value", "from_slice", "from_str", "to_string", "value"}));
  std::string text = project.text("src/Doc.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let kind = parsed.\n");
  session_->change(doc, text);
  EXPECT_EQ(labels(4, 18), (std::vector<std::string>{"is_null", "as_str"}));
  EXPECT_EQ(session_->finish(), 0);
}

// The dependency writes `from_slice` through a `cfg_std!` wrapper macro: definition reaches the name
// inside the call, completion and hover see what the macro wrote.
TEST_F(EngineLibrary, AnItemADependencysMacroWritesAnswersInLogic) {
  if (!open_ready()) GTEST_SKIP() << "cargo is not on PATH";
  std::string text = project.text("src/Doc.rsx");
  text.insert(text.find("\n\n[view]") + 1, "let raw = serde_json::from_slice(b\"null\").is_null();\n");
  session_->change(doc, text);
  const json hover = answer_once_filled("textDocument/hover", at(doc, 4, 25));
  ASSERT_TRUE(hover.is_object());
  EXPECT_EQ(hover["contents"].value("value", ""),
            "```rust\npub fn from_slice(bytes: &[u8]) -> Value\n```\n\n---\n\nReads a JSON text from bytes.");
  EXPECT_EQ(session_->result("textDocument/definition", at(doc, 4, 25)),
            json::array({location(project.uri("vendor/serde_json/src/lib.rs"), 33, 11, 21)}));
  EXPECT_EQ(session_->result("textDocument/definition", at(doc, 4, 45)),
            json::array({location(project.uri("vendor/serde_json/src/value.rs"), 14, 11, 18)}));
  EXPECT_EQ(session_->finish(), 0);
}

// A name declared in a library crate (the vendored dependency, the standard library) cannot be
// renamed everywhere, since nobody edits those files: the rename, and the prepare-rename before
// it, are refused with an error that says where the name is declared, before any search.
TEST_F(EngineLibrary, ARenameOfALibraryCratesNameIsRefused) {
  if (!open_ready()) GTEST_SKIP() << "cargo is not on PATH";
  // The standard library's prelude answers first; the dependency's items once they are read.
  ASSERT_TRUE(answer_once_filled("textDocument/hover", at(doc, 2, 21)).is_object())
      << "the library never filled in";
  ASSERT_TRUE(answer_once_filled("textDocument/hover", at(doc, 3, 34)).is_object())
      << "the library never filled in";
  const struct {
    const char* name;
    unsigned line, character;
    const char* new_name;
  } kLibraryNames[] = {
      {"is_null", 2, 21, "is_nothing"},
      {"unwrap", 3, 34, "take"},
  };
  for (const auto& c : kLibraryNames) {
    const std::string refusal =
        std::string("cannot rename `") + c.name +
        "`: it is declared in the standard library or a dependency, not in this workspace";
    json params = at(doc, c.line, c.character);
    params["newName"] = c.new_name;
    const json renamed = session_->call("textDocument/rename", params);
    EXPECT_EQ(renamed["error"], json({{"code", -32803}, {"message", refusal}}))
        << c.name << ": " << renamed.dump();
    const json prepared = session_->call("textDocument/prepareRename", at(doc, c.line, c.character));
    EXPECT_EQ(prepared["error"], json({{"code", -32803}, {"message", refusal}}))
        << c.name << ": " << prepared.dump();
  }
  // A name of the workspace's own is still renamed.
  json params = at(doc, 2, 5);
  params["newName"] = "nothing";
  EXPECT_TRUE(session_->result("textDocument/rename", params).contains("changes"));
  EXPECT_EQ(count_logs(*session_, kRenameLog), 0u) << ::testing::PrintToString(session_->logs());
  EXPECT_EQ(session_->finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
