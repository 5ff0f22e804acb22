// The Rust that components are written in, through the binary on a small Cargo project
// (tests/fixtures/engine_project): items declared in [logic] are items of the component function's
// block.
//
// Logic.rsx, written into the project copy:
//   0 [logic]
//   1 struct Foo;
//   2 impl Foo { fn frobnicate(&self) {} }
//   3 fn bar(foo: &Foo) { foo.frobnicate(); }
//   4 let twice = 2;
//   5
//   6 [view]
//   7 text "{twice}"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

constexpr char kComponent[] =
    "[logic]\n"
    "struct Foo;\n"
    "impl Foo { fn frobnicate(&self) {} }\n"
    "fn bar(foo: &Foo) { foo.frobnicate(); }\n"
    "let twice = 2;\n"
    "\n"
    "[view]\n"
    "text \"{twice}\"\n";

class EngineRust : public ::testing::Test {
 protected:
  void SetUp() override {
    project.tree().write("src/Logic.rsx", kComponent);
    session.open(uri, kComponent);
    session.wait_log("kovix-analyzer: workspace ready in ");
  }
  json location(unsigned line, unsigned start, unsigned end) const {
    return {{"uri", uri}, {"range", range_json(line, start, line, end)}};
  }

  ProjectCopy project{"engine_project"};
  const std::string uri = project.uri("src/Logic.rsx");
  LspSession session;
};

TEST_F(EngineRust, MethodsOfATypeDeclaredInLogic) {
  // A target in the generated module lands on the start of its component line.
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 3, 26)), json::array({location(2, 0, 0)}));
  const json hover = session.result("textDocument/hover", at(uri, 3, 26));
  EXPECT_EQ(hover["contents"]["value"], "```rust\nfn frobnicate(&self)\n```");
  std::vector<std::string> labels;
  for (const json& item : session.result("textDocument/completion", at(uri, 3, 24))) {
    labels.push_back(item.value("label", ""));
  }
  EXPECT_EQ(labels, std::vector<std::string>{"frobnicate"});
  EXPECT_EQ(session.finish(), 0);
}

// A view interpolation is generated as an argument of `format!`: a use of the [logic] local.
TEST_F(EngineRust, ALocalInterpolatedInTheViewIsReferencedAndRenamed) {
  EXPECT_EQ(session.result("textDocument/references",
                           {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 4}, {"character", 6}}},
                            {"context", {{"includeDeclaration", true}}}}),
            json::array({location(4, 4, 9), location(7, 7, 12)}));
  json params = at(uri, 7, 9);
  params["newName"] = "double";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes", {{uri, json::array({{{"newText", "double"}, {"range", range_json(4, 4, 4, 9)}},
                                                 {{"newText", "double"}, {"range", range_json(7, 7, 7, 12)}}})}}}}));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
