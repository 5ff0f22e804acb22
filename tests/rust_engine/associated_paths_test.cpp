// Paths through `Self` and associated types: `Self::Variant`, `Self::CONST`, `Self::f`,
// `<T as Trait>::Out`, `Self::Item`; a field init shorthand is both the field and the local.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

constexpr Ask D = Ask::kDefinition, R = Ask::kReferences;

const Check kChecks[] = {
    {"Self::Variant", D, "enum E { «A», B } impl E { fn first() -> Self { Self::A$0 } }"},
    {"Self::Variant in a pattern", D,
     "enum E { A, «B» } impl E { fn is_b(&self) -> bool { match self { Self::B$0 => true, _ => false } } }"},
    {"Self::CONST", D, "struct S; impl S { const «MAX»: u8 = 3; fn m() -> u8 { Self::MAX$0 } }"},
    {"Self::f", D, "struct S; impl S { fn «new»() -> S { S } fn again() -> S { Self::new$0() } }"},
    {"<T as Trait>::Out", D, "trait Tr { type «Out»; } fn f<T: Tr>(x: <T as Tr>::Out$0) {}"},
    {"Self::Item in a trait", D, "trait Tr { type «Item»; fn get(&self) -> Self::Item$0; }"},
    {"Self::Item in an impl", D,
     "trait Tr { type Item; } struct S; impl Tr for S { type «Item» = u8; } impl S { fn g(&self) -> <S as "
     "Tr>::Item { 1 } }\n"
     "impl S { fn h() -> Self::Item$0 { 1 } }"},
    {"an impl's associated type gives its type", D,
     "struct P { «x»: i32 } trait Tr { type Item; fn get(&self) -> Self::Item; } struct S;\n"
     "impl Tr for S { type Item = P; fn get(&self) -> Self::Item { P { x: 1 } } } fn f(s: S) { s.get().x$0; "
     "}"},
    {"field init shorthand is a reference of the field", R,
     "struct P { «x$0»: i32 } fn f() { let x = 1; let p = P { «x» }; p.«x»; }"},
    {"field init shorthand is a reference of the local", R,
     "struct P { x: i32 } fn f() { let «x$0» = 1; let p = P { «x» }; }"},
};

class AssociatedPathsTest : public ::testing::TestWithParam<Check> {};
TEST_P(AssociatedPathsTest, Answers) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Paths, AssociatedPathsTest, ::testing::ValuesIn(kChecks));

TEST(FieldInitShorthand, DefinitionAnswersTheLocalAndTheField) {
  EngineFixture fx("struct P { «x»: i32 } fn f() { let «x» = 1; let p = P { x$0 }; }");
  auto answer = fx.analysis().goto_definition(fx.cursor());
  ASSERT_TRUE(answer.ok() && answer->has_value());
  ASSERT_EQ((*answer)->size(), 2u);
  EXPECT_EQ((**answer)[0].focus_range, fx.mark(1).second);
  EXPECT_EQ((**answer)[1].focus_range, fx.mark(0).second);
}

}  // namespace
}  // namespace kovix::testing
