// Definitions and hovers at places of a small component, asked of our engine through the bridge as
// a request asks them: the component generated and written beside a Cargo project, the position
// routed into the module, the answer mapped back onto the component.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bridge/engine_asking.hpp"
#include "bridge/result_mapping.hpp"
#include "protocol/uri.hpp"
#include "support/annotations.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using testing::Annotations;
using testing::TempTree;

// A handler that adds what was typed, a layout value that names a [logic] local, and [logic] code
// that reads the props.
constexpr std::string_view kCard =
    "[logic]\n"
    "pub struct $props_struct[[Props]] {\n"
    "    pub start: f32 = 1.0,\n"
    "}\n"
    "let $indent[[indent]] = $props^props.start;\n"
    "\n"
    "[view]\n"
    "col\n"
    "    row pad_start:$pad^indent\n"
    "    input on_submit(|$v[[v]]| $add^add($v_use^v))\n";

constexpr std::string_view kLib = "pub fn add(_typed: String) {}\n";

lsp::Position position(testing::TestPosition p) { return {p.line, p.character}; }
lsp::Range range(testing::TestRange r) { return {position(r.start), position(r.end)}; }

struct Component {
  TempTree tree;
  Annotations marked{kCard};
  fs::path path;
  std::string uri;
  std::optional<GeneratedComponent> generated;
  EngineAsker asker;

  Component() {
    tree.write("Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\n");
    tree.write("src/lib.rs", kLib);
    path = tree.write("src/card.rsx", marked.code());
    uri = *lsp::path_to_uri(path);
    generated = generate_component(path, marked.code(), std::nullopt);
    if (!generated) {
      ADD_FAILURE() << "the component does not generate";
      return;
    }
    EXPECT_TRUE(write_generated(*generated).empty());
    asker.load(tree.root());
  }

  // The question at the named point, its answer mapped as `mapping` maps it.
  template <typename Question, typename Mapping>
  MappedOf<Question, Mapping> ask(const std::string& point, Question question, Mapping mapping) {
    if (!generated) return {};
    return asker.ask(*generated, marked.code(), position(marked.point(point)), question, mapping);
  }
};

TEST(EngineAnswers, DefinitionsLandWhereTheUserWroteTheName) {
  Component c;
  const std::string lib_uri = *lsp::path_to_uri(c.tree / "src/lib.rs");
  const struct {
    const char* point;
    std::vector<lsp::Location> expected;
  } cases[] = {
      // The generator's parameter stands for the props the user declared.
      {"props", {{c.uri, range(c.marked.range("props_struct"))}}},
      {"pad", {{c.uri, range(c.marked.range("indent"))}}},
      {"add", {{lib_uri, {{0, 7}, {0, 10}}}}},
      {"v_use", {{c.uri, range(c.marked.range("v"))}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.point);
    EXPECT_EQ(c.ask(test.point, questions::definition, MapDefinitions{c.uri}), test.expected);
  }
}

TEST(EngineAnswers, HoversInsideAHandlerAndALayoutValue) {
  Component c;
  const struct {
    const char* point;
    std::string_view shown;
  } cases[] = {
      {"pad", "let indent: f32"},
      {"add", "fn add(_typed: String)"},
      // The closure's parameter is passed where `add` asks for a String, which nothing coerces to.
      {"v_use", "let v: String\n"},
  };
  const auto as_is = [](std::optional<lsp::Hover> found, const auto&) { return found; };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.point);
    std::optional<lsp::Hover> hover = c.ask(test.point, questions::hover, as_is);
    ASSERT_TRUE(hover);
    const auto* markup = std::get_if<lsp::MarkupContent>(&hover->contents);
    ASSERT_NE(markup, nullptr);
    EXPECT_NE(markup->value.find(test.shown), std::string::npos) << markup->value;
  }
}

}  // namespace
}  // namespace kovix::bridge
