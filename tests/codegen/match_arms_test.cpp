// Lines under a `match` that are no arms never reach the generated `match`: each becomes a
// compile_error! at its own line, a comment line stays a comment, and the arms keep their order.

#include <gtest/gtest.h>

#include "codegen/view_body.hpp"
#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

std::string body(std::string_view view) {
  testing::ParsedComponent parsed(testing::view_text(view));
  return emit_view_body(parsed.context(), parsed.file().view);
}

std::string error_at(std::uint32_t line, std::string_view keyword, std::string_view indent) {
  return "//@RSX@PUSH:" + std::to_string(line) + "\n" + std::string(indent) + "compile_error!(\"`" +
         std::string(keyword) +
         "` cannot start a `match` arm: each line indented under `match` is a pattern, and what the arm "
         "shows "
         "is indented below its pattern\");\n//@RSX@POP\n";
}

TEST(MatchArms, LinesThatAreNoArmsBecomeErrorsAtTheirLines) {
  const struct {
    std::string_view name;
    std::string_view view;
    std::string error;             // expected once in the body
    std::vector<std::string> in;   // also in the body
    std::vector<std::string> out;  // never in the body
  } cases[] = {
      {"reactive, an if between arms",
       "match $m\n  true =>\n    text \"a\"\n  if $m\n    text \"b\"\n  _ =>\n    text \"c\"\n",
       error_at(4, "if", "    "),
       {"|__value: &_| match __value { true => 0usize, _ => 1usize }"},
       {"if $m", "if m", "\"b\""}},
      {"reactive, a keyed for alone",
       "col\n  match $m\n    for x in xs key x\n      text \"{x}\"\n",
       error_at(3, "for", "        "),
       {},
       {"ReactiveList", "match __value", "for x"}},
      {"plain, an if between arms",
       "col\n  match m\n    0 =>\n      text \"a\"\n    if ready\n      text \"b\"\n",
       error_at(5, "if", "        "),
       {"        match /*@RSX@EXPR:19:1@*/m {\n"},
       {"if ready", "\"b\""}},
      {"plain, a comment among the arms",
       "col\n  match m\n    // zero first\n    0 =>\n      text \"a\"\n",
       "",
       {"            // zero first\n            /*@RSX@EXPR:"},
       {"compile_error!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = body(c.view);
    if (!c.error.empty()) {
      const std::size_t at = out.find(c.error);
      EXPECT_NE(at, std::string::npos) << out;
      EXPECT_EQ(out.find(c.error, at + 1), std::string::npos) << out;
    }
    for (const std::string& text : c.in) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    for (const std::string& text : c.out) EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
  }
}

}  // namespace
}  // namespace kovix::codegen
