// Inputs far larger than any hand-written source, through the binary: files above the size bound
// are left out with one log line each while the rest is analysed, and a large document is parsed
// while the other documents' requests are answered. The large inputs are written by the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

// About `bytes` of `line` repeated.
std::string repeated(std::string_view line, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  return out;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The log messages read so far whose text contains `needle`.
std::size_t logs_naming(const LspSession& session, const std::string& needle) {
  const std::vector<std::string> logs = session.logs();
  return static_cast<std::size_t>(std::ranges::count_if(
      logs, [&](const std::string& text) { return text.find(needle) != std::string::npos; }));
}

constexpr char kComponent[] =
    "[logic]\n"
    "struct Foo;\n"
    "impl Foo { fn frobnicate(&self) {} }\n"
    "fn bar(foo: &Foo) { foo.frobnicate(); }\n"
    "\n"
    "[view]\n"
    "text \"a\"\n";

// A module of the crate, of each size; the sizes around the bound (8 MiB) tell left out from read.
TEST(LargeInputs, ARustFileAboveTheBoundIsLeftOutAndTheRestAnswers) {
  struct Case {
    std::size_t bytes;
    bool left_out;
  };
  const Case cases[] = {{20 * kMiB, true}, {8 * kMiB + 64, true}, {kMiB, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ProjectCopy project("engine_project");
    project.tree().write("src/lib.rs", project.text("src/lib.rs") + "pub mod filler;\n");
    const std::filesystem::path filler =
        project.tree().write("src/filler.rs", repeated("pub const FILLER: u32 = 0; // .........\n", c.bytes));
    project.tree().write("src/Logic.rsx", kComponent);
    const std::string uri = project.uri("src/Logic.rsx");
    LspSession session;
    session.open(uri, kComponent);
    session.wait_log("kovix-analyzer: workspace ready in ");
    EXPECT_EQ(logs_naming(session, "left out " + filler.string() + ":"), c.left_out ? 1u : 0u);
    // The component's own Rust answers from the engine all the same.
    EXPECT_EQ(session.result("textDocument/definition", at(uri, 3, 26)),
              json::array({{{"uri", uri}, {"range", range_json(2, 14, 2, 24)}}}));
    EXPECT_EQ(session.finish(), 0);
  }
}

// The project index answers for the components it can read; one above the bound is named in one
// warning, once, however often the index is asked.
TEST(LargeInputs, AComponentAboveTheBoundIsLeftOutOfTheIndex) {
  TempTree tree;
  tree.write("kovix.toml", "[kovix]\n");
  tree.write("src/Card.rsx", "[style]\n@title: pad:1\n[view]\ncol\n");
  const std::filesystem::path big =
      tree.write("src/deep/Big.rsx", "[view]\ncol\n" + repeated("    text \"a\"\n", 9 * kMiB));
  LspSession session;
  session.open(file_uri(tree / "src/Card.rsx"), "[style]\n@title: pad:1\n[view]\ncol\n");
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> names;
    for (const json& symbol : session.result("workspace/symbol", {{"query", ""}}))
      names.push_back(symbol["name"]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"@title", "Card"}));
  }
  EXPECT_EQ(logs_naming(session, big.string()), 1u);
  EXPECT_EQ(session.finish(), 0);
}

bool is_publish_for(const json& n, const std::string& uri) {
  return n.value("method", "") == "textDocument/publishDiagnostics" && n["params"].value("uri", "") == uri;
}

// While a large document is opened (or changed), a request about another document is answered
// before the large one's diagnostics; a request about the large document itself waits for its text.
TEST(LargeInputs, ALargeDocumentHoldsUpNoOtherDocument) {
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "didChange" : "didOpen");
    TempTree tree;
    const std::string large_uri = file_uri(tree / "Large.rsx");
    const std::string small_uri = file_uri(tree / "Small.rsx");
    const std::string large = "[style]\n@last: pad:1\n[view]\ncol\n" + repeated("    text \"a\"\n", 6 * kMiB);
    LspSession session;
    session.open(small_uri, "[view]\ncol\n    row\n        text \"a\"\n");
    if (change) session.open(large_uri, "[view]\ncol\n");
    const int before = session.send("textDocument/foldingRange", document(small_uri));
    session.wait(before);
    if (change) {
      session.change(large_uri, large);
    } else {
      session.open(large_uri, large);
    }
    const int small = session.send("textDocument/foldingRange", document(small_uri));
    const int own = session.send("textDocument/prepareRename", at(large_uri, 1, 2));
    EXPECT_TRUE(session.wait(small)["result"].is_array());
    const std::size_t published_before_the_answer = static_cast<std::size_t>(std::ranges::count_if(
        session.notifications(), [&](const json& n) { return is_publish_for(n, large_uri); }));
    // The small document's answer came while the large one was still being read: its own
    // publication (of the opening text when it changes) had not come.
    EXPECT_EQ(published_before_the_answer, change ? 1u : 0u);
    // Its answer is made from the new text, which declares the style class.
    EXPECT_TRUE(session.wait(own)["result"].is_object());
    EXPECT_EQ(session.response_order(), (std::vector<int>{before, small, own}));
    EXPECT_EQ(session.finish(), 0);
  }
}

// A large didOpen is parsed beside the read loop: the change, the close and the requests about the
// same document that follow it still come after it, each seeing the text the one before it left
// (the answers themselves may come in any order).
TEST(LargeInputs, TheMessagesAfterALargeOpenOfItsDocumentKeepTheirOrder) {
  TempTree tree;
  const std::string large_uri = file_uri(tree / "Large.rsx");
  const std::string small_uri = file_uri(tree / "Small.rsx");
  const std::string small = "[view]\ncol\n    row\n        text \"a\"\n";
  const std::string large = "[style]\n@last: pad:1\n[view]\ncol\n" + repeated("    text \"a\"\n", 6 * kMiB);
  LspSession session;
  session.open(small_uri, small);
  session.open(large_uri, large);
  const int opened = session.send("textDocument/prepareRename", at(large_uri, 1, 2));
  session.change(large_uri, small);
  const int changed = session.send("textDocument/foldingRange", document(large_uri));
  const int other = session.send("textDocument/foldingRange", document(small_uri));
  session.close(large_uri);
  const int closed = session.send("textDocument/foldingRange", document(large_uri));
  const json expected = session.wait(other)["result"];
  ASSERT_TRUE(expected.is_array());
  // The open's text declares the class; the change's text folds as the small document does.
  EXPECT_TRUE(session.wait(opened)["result"].is_object());
  EXPECT_EQ(session.wait(changed)["result"], expected);
  EXPECT_TRUE(session.wait(closed)["result"].is_null());
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
