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
//   5 trait Shape { fn area(&self) -> f64; }
//   6 struct Side { len: f64 }
//   7 enum Item { Square(Side) }
//   8 fn total<T: Shape>(t: &T) -> f64 { t.area() }
//   9 fn len_of(i: &Item) -> f64 { match i { Item::Square(s) => s.len } }
//  10
//  11 [view]
//  12 text "{twice}"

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
    "trait Shape { fn area(&self) -> f64; }\n"
    "struct Side { len: f64 }\n"
    "enum Item { Square(Side) }\n"
    "fn total<T: Shape>(t: &T) -> f64 { t.area() }\n"
    "fn len_of(i: &Item) -> f64 { match i { Item::Square(s) => s.len } }\n"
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
  // A target in the component's own module lands on the name it defines.
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 3, 26)), json::array({location(2, 14, 24)}));
  const json hover = session.result("textDocument/hover", at(uri, 3, 26));
  EXPECT_EQ(hover["contents"]["value"], "```rust\nfn frobnicate(&self)\n```");
  std::vector<std::string> labels;
  for (const json& item : completion_items(session.result("textDocument/completion", at(uri, 3, 24)))) {
    labels.push_back(item.value("label", ""));
  }
  EXPECT_EQ(labels, std::vector<std::string>{"frobnicate"});
  EXPECT_EQ(session.finish(), 0);
}

// A view interpolation is generated as an argument of `format!`: a use of the [logic] local.
TEST_F(EngineRust, ALocalInterpolatedInTheViewIsReferencedAndRenamed) {
  EXPECT_EQ(session.result("textDocument/references", {{"textDocument", {{"uri", uri}}},
                                                       {"position", {{"line", 4}, {"character", 6}}},
                                                       {"context", {{"includeDeclaration", true}}}}),
            json::array({location(4, 4, 9), location(12, 7, 12)}));
  json params = at(uri, 12, 9);
  params["newName"] = "double";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{uri, json::array({{{"newText", "double"}, {"range", range_json(4, 4, 4, 9)}},
                                       {{"newText", "double"}, {"range", range_json(12, 7, 12, 12)}}})}}}}));
  EXPECT_EQ(session.finish(), 0);
}

// A method through a type parameter's bound, a field of a binding matched out of an enum variant.
TEST_F(EngineRust, TraitBoundsAndMatchedBindingsInLogic) {
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 8, 38)), json::array({location(5, 17, 21)}));
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 9, 61)), json::array({location(6, 14, 17)}));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
