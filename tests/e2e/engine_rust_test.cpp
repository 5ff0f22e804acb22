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
//  10 struct Pos { x: u8, y: u8 }
//  11 impl Pos { fn origin() -> Self { Self { x: 0, y: 0 } } }
//  12 fn sum(p: Pos) -> u8 { let Pos { x, ref y } = p; x + *y }
//  13 fn make(x: u8) -> Pos { Pos { x, y: x } }
//  14
//  15 [view]
//  16 text "{twice}"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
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
    "struct Pos { x: u8, y: u8 }\n"
    "impl Pos { fn origin() -> Self { Self { x: 0, y: 0 } } }\n"
    "fn sum(p: Pos) -> u8 { let Pos { x, ref y } = p; x + *y }\n"
    "fn make(x: u8) -> Pos { Pos { x, y: x } }\n"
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
            json::array({location(4, 4, 9), location(16, 7, 12)}));
  json params = at(uri, 16, 9);
  params["newName"] = "double";
  EXPECT_EQ(session.result("textDocument/rename", params),
            json({{"changes",
                   {{uri, json::array({{{"newText", "double"}, {"range", range_json(4, 4, 4, 9)}},
                                       {{"newText", "double"}, {"range", range_json(16, 7, 16, 12)}}})}}}}));
  EXPECT_EQ(session.finish(), 0);
}

// A method through a type parameter's bound, a field of a binding matched out of an enum variant.
TEST_F(EngineRust, TraitBoundsAndMatchedBindingsInLogic) {
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 8, 38)), json::array({location(5, 17, 21)}));
  EXPECT_EQ(session.result("textDocument/definition", at(uri, 9, 61)), json::array({location(6, 14, 17)}));
  EXPECT_EQ(session.finish(), 0);
}

// A field written as a shorthand (`Pos { x }`, `Pos { ref y }`) names a local too: a rename of the
// field writes the field beside the local, which keeps its name and its uses; `Self` stays `Self`.
TEST_F(EngineRust, RenamesThroughShorthandsAndSelf) {
  struct Case {
    unsigned line, character;
    const char* new_name;
    std::vector<std::tuple<unsigned, unsigned, unsigned, const char*>> edits;  // line, start, end, text
  };
  const Case cases[] = {
      {10,
       13,
       "left",
       {{10, 13, 14, "left"}, {11, 40, 41, "left"}, {12, 33, 34, "left: x"}, {13, 30, 31, "left: x"}}},
      {10,
       20,
       "down",
       {{10, 20, 21, "down"}, {11, 46, 47, "down"}, {12, 36, 41, "down: ref y"}, {13, 33, 34, "down"}}},
      {12,
       10,
       "Point",
       {{10, 7, 10, "Point"},
        {11, 5, 8, "Point"},
        {12, 10, 13, "Point"},
        {12, 27, 30, "Point"},
        {13, 18, 21, "Point"},
        {13, 24, 27, "Point"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.new_name);
    json params = at(uri, c.line, c.character);
    params["newName"] = c.new_name;
    const json answer = session.result("textDocument/rename", params);
    ASSERT_TRUE(answer.contains("changes")) << answer.dump();
    std::vector<std::tuple<unsigned, unsigned, unsigned, std::string>> got;
    for (const json& edit : answer["changes"][uri]) {
      const json& range = edit["range"];
      EXPECT_EQ(range["start"]["line"], range["end"]["line"]);
      got.emplace_back(range["start"]["line"], range["start"]["character"], range["end"]["character"],
                       edit["newText"]);
    }
    std::sort(got.begin(), got.end());
    std::vector<std::tuple<unsigned, unsigned, unsigned, std::string>> want;
    for (const auto& [line, start, end, text] : c.edits) want.emplace_back(line, start, end, text);
    EXPECT_EQ(got, want);
  }
  // Highlight and references show `Self` as a use of the struct.
  const json uses =
      session.result("textDocument/references", {{"textDocument", {{"uri", uri}}},
                                                 {"position", {{"line", 12}, {"character", 10}}},
                                                 {"context", {{"includeDeclaration", false}}}});
  EXPECT_NE(std::find(uses.begin(), uses.end(), location(11, 26, 30)), uses.end()) << uses.dump();
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
