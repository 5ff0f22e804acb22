#include "codegen/transpile.hpp"

#include <gtest/gtest.h>

#include "component/parser.hpp"

namespace kovix::codegen {
namespace {

Result<TranspileOutput, std::string> transpile(std::string_view text, std::string name) {
  const InterfaceMap no_interfaces;
  const component::ComponentFile file = component::parse_component(text).value();
  return transpile_component(
      TranspileInput{file, std::move(name), std::nullopt, std::nullopt, no_interfaces});
}

// The component texts the spans cover, each checked to be what the module holds at its copy.
std::vector<std::string> covered_texts(const std::string& text, const TranspileOutput& out) {
  std::vector<std::string> covered;
  for (const SourceSpan& span : out.spans) {
    const std::string source = text.substr(span.source_offset, span.length);
    EXPECT_EQ(out.code.substr(span.generated_offset, span.length), source);
    covered.push_back(source);
  }
  return covered;
}

TEST(Transpile, NamesWithoutIdentifierCharactersFail) {
  for (std::string name : {"", "--", " . "}) {
    auto out = transpile("[view]\n", name);
    ASSERT_FALSE(out.ok()) << name;
    EXPECT_EQ(out.error(), kEmptyNameError);
  }
  EXPECT_TRUE(transpile("[view]\n", "3d").ok());
}

TEST(Transpile, PropsBlockOnlyWhenClosed) {
  auto unclosed = transpile("[logic]\npub struct Props {\n    a: i32,\n[view]\n", "card");
  ASSERT_TRUE(unclosed.ok());
  EXPECT_FALSE(unclosed.value().has_props);
  EXPECT_NE(unclosed.value().code.find("pub fn card() ->"), std::string::npos);
  EXPECT_NE(unclosed.value().code.find("    pub struct Props {\n"), std::string::npos);

  auto unit = transpile("[logic]\nstruct Props;\n[view]\n", "card");
  EXPECT_FALSE(unit.value().has_props);
  auto closed = transpile("[logic]\nstruct Props {}\n[view]\n", "card");
  EXPECT_TRUE(closed.value().has_props);
  EXPECT_NE(closed.value().code.find("struct CardProps {}\n"), std::string::npos);
}

TEST(Transpile, PreviewNamesAndSpansInModuleOrder) {
  const std::string text = "[view]\nlet a = 1\n[preview \"Q\\\"\"]\nlet b = 2\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().preview_names, (std::vector<std::string>{"Q\""}));
  ASSERT_EQ(out.value().spans.size(), 2u);
  const SourceSpan& first = out.value().spans[0];
  const SourceSpan& second = out.value().spans[1];
  EXPECT_EQ(text.substr(first.source_offset, first.length), "let a = 1");
  EXPECT_EQ(text.substr(second.source_offset, second.length), "let b = 2");
  EXPECT_LT(first.generated_offset, second.generated_offset);
  EXPECT_EQ(out.value().code.substr(second.generated_offset, second.length), "let b = 2");
}

// Every span covers in the module exactly the bytes it covers in the component, whatever escapes
// and non-ASCII text precede its expression; an expression with an escape of its own is no copy
// of the component's bytes and gets no span.
TEST(Transpile, InterpolationSpansAfterEscapesAndNonAsciiText) {
  const struct {
    std::string_view view;
    std::vector<std::string> spans;
  } cases[] = {
      {R"(text "say \"hi\" {name}")", {"name"}},
      {R"(text "\\\\ {a} \n\t\r\0 {b}")", {"a", "b"}},
      {R"(text "\q {a}")", {"a"}},
      {"text \"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 {price} {a + b}\"", {"price", "a + b"}},
      {R"(text "\"{ count }\" {s == \"x\"} {last}")", {"count", "last"}},
      {R"(text t"say \"hi\" {name}")", {}},
      {R"(text r"say \"{name}")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    const std::string text = "[view]\ncol\n    " + std::string(c.view) + "\n";
    auto out = transpile(text, "card");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(covered_texts(text, out.value()), c.spans);
  }
}

// Text of the user's that looks like a marker stays in the module as written and makes no span;
// the markers the generator wrote are still read.
TEST(Transpile, MarkerLookalikesInUserTextStayAsWritten) {
  const std::string text =
      "[view]\n"
      "col on_press(|| log(\"/*@RSX@EXPR:0:3@*/\"))\n"
      "    text \"/*@RSX@EXPR:0:3@*/ {name} @RSX0@\"\n"
      "    text \"//@RSX@POP\"\n"
      "    button on_press(|| /*@RSX@BAKED:0@*/ go())\n";
  auto out = transpile(text, "card");
  ASSERT_TRUE(out.ok());
  const std::string& code = out.value().code;
  for (std::string_view kept : {"log(\"/*@RSX@EXPR:0:3@*/\")", "\"/*@RSX@EXPR:0:3@*/ {} @RSX0@\"",
                                "\"//@RSX@POP\"", "/*@RSX@BAKED:0@*/ go()"}) {
    EXPECT_NE(code.find(kept), std::string::npos) << kept << "\n" << code;
  }
  EXPECT_EQ(covered_texts(text, out.value()), (std::vector<std::string>{"name", "|| /*@RSX@BAKED:0@*/ go()",
                                               "|| log(\"/*@RSX@EXPR:0:3@*/\")"}));
  EXPECT_EQ(code.find("RSX1"), std::string::npos);
}

}  // namespace
}  // namespace kovix::codegen
