// Signature help: the callee's signature, its parameters' ranges and the active parameter.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

struct Case {
  const char* name;
  const char* fixture;
  const char* signature;  // nullptr: no help
  // Each entry is the text that the matching parameter range must cover inside `signature`.
  std::vector<std::string> parameters;
  // Index of the parameter under the cursor. It is nullopt when the argument has no matching
  // parameter, as in "too many arguments".
  std::optional<std::uint32_t> active;
};

// In "method call skips self", the signature drops `&mut self`, so `"k"` is argument 0 and the
// cursor's argument is 1. In "path call keeps self", `S::put` keeps `&self` as parameter 0.
const Case kCases[] = {
    {"first argument",
     "fn add(a: i32, b: i32) -> i32 { a + b } fn f() { add($0) }",
     "fn add(a: i32, b: i32) -> i32",
     {"a: i32", "b: i32"},
     0},
    {"after the comma",
     "fn add(a: i32, b: i32) -> i32 { a + b } fn f() { add(1, $0) }",
     "fn add(a: i32, b: i32) -> i32",
     {"a: i32", "b: i32"},
     1},
    {"method call skips self",
     "struct S; impl S { fn put(&mut self, key: &str, v: u8) {} } fn f(mut s: S) { s.put(\"k\", $0) }",
     "fn put(key: &str, v: u8)",
     {"key: &str", "v: u8"},
     1},
    {"path call keeps self",
     "struct S; impl S { fn put(&self, v: u8) {} } fn f(s: S) { S::put($0) }",
     "fn put(&self, v: u8)",
     {"&self", "v: u8"},
     0},
    {"generic function",
     "fn wrap<T>(value: T) -> Option<T> { None } fn f() { wrap($0) }",
     "fn wrap<T>(value: T) -> Option<T>",
     {"value: T"},
     0},
    {"nested call takes the inner",
     "fn outer(x: u8) {} fn inner(y: u16, z: u16) -> u8 { 0 } fn f() { outer(inner(1, $0)) }",
     "fn inner(y: u16, z: u16) -> u8",
     {"y: u16", "z: u16"},
     1},
    {"tuple struct constructor",
     "struct Pair(u8, i64); fn f() { Pair(1, $0) }",
     "struct Pair(u8, i64)",
     {"u8", "i64"},
     1},
    {"too many arguments has no active parameter",
     "fn one(a: u8) {} fn f() { one(1, $0) }",
     "fn one(a: u8)",
     {"a: u8"},
     std::nullopt},
    {"outside the parentheses", "fn one(a: u8) {} fn f() { one(1)$0; }", nullptr, {}, std::nullopt},
    {"unknown callee", "fn f() { missing($0) }", nullptr, {}, std::nullopt},
    {"non-ASCII argument before the cursor",
     "fn two(a: &str, b: u8) {} fn f() { two(\"é€😀\", $0) }",
     "fn two(a: &str, b: u8)",
     {"a: &str", "b: u8"},
     1},
};

class SignatureHelpTest : public ::testing::TestWithParam<Case> {};

TEST_P(SignatureHelpTest, DescribesTheCall) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  // ok() must hold even when no help is expected; in that case the inner optional is empty.
  auto answer = fx.analysis().signature_help(fx.cursor());
  ASSERT_TRUE(answer.ok());
  // A nullptr signature means no help is expected, so the only check is that the optional is
  // empty.
  if (!c.signature) {
    EXPECT_FALSE(answer->has_value()) << c.name;
    return;
  }
  ASSERT_TRUE(answer->has_value()) << c.name;
  const auto& help = **answer;
  EXPECT_EQ(help.signature, c.signature) << c.name;
  // The counts are asserted first, so the loop below never indexes past help.parameters.
  ASSERT_EQ(help.parameters.size(), c.parameters.size()) << c.name;
  for (std::size_t i = 0; i < c.parameters.size(); ++i) {
    auto r = help.parameters[i];
    // Each range is a byte offset into help.signature. For example, the first case's range for `b:
    // i32` covers exactly those six bytes after the comma and space.
    EXPECT_EQ(help.signature.substr(r.start, r.length()), c.parameters[i]) << c.name;
  }
  // The non-ASCII case puts multi-byte characters in an earlier argument. The active index must
  // still be 1.
  EXPECT_EQ(help.active_parameter, c.active) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Calls, SignatureHelpTest, ::testing::ValuesIn(kCases));

TEST(SignatureHelp, CarriesTheCalleeDocumentation) {
  // The `///` line above `scale` becomes its documentation, with the marker and the following
  // space removed.
  EngineFixture fx("/// Scales.\nfn scale(f: f32) {}\nfn g() { scale($0) }");
  auto answer = fx.analysis().signature_help(fx.cursor());
  ASSERT_TRUE(answer.ok() && answer->has_value());
  EXPECT_EQ((*answer)->documentation, "Scales.");
}

}  // namespace
}  // namespace kovix::testing
