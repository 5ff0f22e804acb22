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

}  // namespace
}  // namespace kovix::codegen
