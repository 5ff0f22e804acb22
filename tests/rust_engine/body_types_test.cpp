// The types of a revision's bodies, worked out once and kept for all its questions: a binding's
// hover shows the type its hint shows, whichever question asks first; a later revision sees its own
// texts (of the body and of the items it reads), never a kept type of the one before.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

// The type hints of file `file`, by the name each follows.
std::map<std::string, std::string> type_hints(const EngineFixture& fx, std::size_t file = 0) {
  std::map<std::string, std::string> out;
  auto answer = fx.analysis().inlay_hints(fx.ids[file]);
  EXPECT_TRUE(answer.ok());
  if (!answer.ok()) return out;
  const std::string text = fx.analysis().file_text(fx.ids[file]).value_or("");
  for (const auto& hint : *answer) {
    if (hint.kind != rust_engine::InlayKind::kType) continue;
    std::string label;
    for (const auto& part : hint.label) label += part.text;
    out[text.substr(hint.range.start, hint.range.length())] = label.substr(2);  // after ": "
  }
  return out;
}

// The type the hover of the first binding named `name` in file 0 shows ("" for none).
std::string hovered_type(const EngineFixture& fx, const std::string& name) {
  const std::string& text = fx.fixture.files[0].text;
  std::size_t at = text.find("let " + name + " ");
  at = at == std::string::npos ? text.find("let mut " + name + " ") + 8 : at + 4;
  auto answer = fx.analysis().hover({fx.ids[0], static_cast<std::uint32_t>(at)});
  if (!answer.ok() || !*answer) return "";
  const std::string& markup = (*answer)->markup;
  const std::string shown = "let " + name + ": ";
  const std::size_t from = markup.find(shown);
  if (from == std::string::npos) return "";
  const std::size_t start = from + shown.size();
  return markup.substr(start, markup.find('\n', start) - start);
}

struct Case {
  const char* name;
  const char* fixture;
  std::vector<const char*> bindings;  // each hinted, and hovered with the same type
};

const Case kCases[] = {
    {"literals decided by later uses",
     "fn g(x: u8) {} fn f() { let a = 1; let b = a * 2; g(b); let c = 5; let d = 0.5; }",
     {"a", "b", "c", "d"}},
    {"a vector filled later",
     "struct Vec<T>(T); impl<T> Vec<T> { fn new() -> Self { loop {} } fn push(&mut self, value: T) {} }\n"
     "fn f() { let mut v = Vec::new(); v.push(1u8); let w = &v; }",
     {"v", "w"}},
    {"a binding shadowed in the same block",
     "fn g(x: u16) {} fn f() { let n = 1; g(n); let k = n; let n = 2u8; let m = n; }",
     {"k", "m"}},
    {"a parameter's field", "struct P { x: u32 } fn f(p: P) { let x = p.x; let y = x + 1; }", {"x", "y"}},
};

class BodyTypesTest : public ::testing::TestWithParam<Case> {};

TEST_P(BodyTypesTest, HoverShowsTheHintsTypeWhicheverIsAskedFirst) {
  const Case& c = GetParam();
  // Hints first, then hovers from the kept table.
  {
    EngineFixture fx(c.fixture);
    const auto hints = type_hints(fx);
    for (const char* b : c.bindings) {
      ASSERT_TRUE(hints.count(b)) << c.name << ": no hint for " << b;
      EXPECT_EQ(hovered_type(fx, b), hints.at(b)) << c.name << ": " << b;
    }
    EXPECT_EQ(type_hints(fx), hints) << c.name << ": the hints asked again";
  }
  // Hovers first, in a fresh revision, then the hints.
  {
    EngineFixture fx(c.fixture);
    std::map<std::string, std::string> hovered;
    for (const char* b : c.bindings) hovered[b] = hovered_type(fx, b);
    const auto hints = type_hints(fx);
    for (const char* b : c.bindings) {
      ASSERT_TRUE(hints.count(b)) << c.name << ": no hint for " << b;
      EXPECT_EQ(hovered[b], hints.at(b)) << c.name << ": " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bindings, BodyTypesTest, ::testing::ValuesIn(kCases));

// A change makes a new revision, whose types are its own: of the body's text, and of the items in
// another file it reads.
TEST(BodyTypes, AChangedBodyOrItemIsReadAgain) {
  EngineFixture fx(
      "//- /src/main.rs\nmod shapes;\nuse shapes::P;\nfn f(p: P) { let a = 1u8; let x = p.x; }\n"
      "//- /src/shapes.rs\npub struct P { pub x: u8 }\n");
  EXPECT_EQ(type_hints(fx), (std::map<std::string, std::string>{{"a", "u8"}, {"x", "u8"}}));

  fx.host->set_file_text(fx.ids[0],
                         "mod shapes;\nuse shapes::P;\nfn f(p: P) { let a = 1u64; let x = p.x; }\n");
  EXPECT_EQ(type_hints(fx), (std::map<std::string, std::string>{{"a", "u64"}, {"x", "u8"}}));

  // Only the field's type changes: the item tree's names stay, the body's text too.
  fx.host->set_file_text(fx.ids[1], "pub struct P { pub x: i16 }\n");
  EXPECT_EQ(type_hints(fx), (std::map<std::string, std::string>{{"a", "u64"}, {"x", "i16"}}));
}

// A `let` whose cfg is off binds nothing, whatever stands between its attribute and it; comments
// and other statements before a `let` do not make one off.
TEST(BodyTypes, CfgOffLetsAmongCommentsBindNothing) {
  struct Shape {
    const char* name;
    const char* between;  // the text between the second `let x` and what stands before it
    const char* type;     // of `y`
  };
  const Shape shapes[] = {
      {"an attribute", "#[cfg(any())] ", "u8"},
      {"an attribute and a line comment", "#[cfg(any())]\n    // the other width\n    ", "u8"},
      {"an attribute and a block comment", "#[cfg(any())] /* the other width */ ", "u8"},
      {"a line comment alone", "// not [cfg] at all;\n    ", "u16"},
      {"a block comment alone", "/* #[cfg(any())] */ ", "u16"},
      {"nothing", "", "u16"},
  };
  for (const Shape& s : shapes) {
    EngineFixture fx(std::string("fn f() {\n    let x = 1u8;\n    ") + s.between +
                     "let x = 1u16;\n    let y = x;\n}\n");
    EXPECT_EQ(type_hints(fx)["y"], s.type) << s.name;
  }
}

}  // namespace
}  // namespace kovix::testing
