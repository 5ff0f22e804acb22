// Inlay hints: types after unannotated lets whose type is known, parameter names before arguments
// that do not already show them. Each «» marks where a hint stands, in the order listed.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::InlayKind;

// Checks inlay hints over a whole file. Each Case lists the hints expected in order, each with a
// label and a kind, and its fixture carries one «» per hint at the spot where that hint must
// stand. The test requires matching counts, joins each hint's label parts into one string, and
// checks placement: a type hint sits after its range, so the range end must land on the mark,
// while a parameter hint sits before the argument with padding on its right. A separate test
// checks that a long type label is cut.
struct Hint {
  const char* label;
  InlayKind kind;
};

struct Case {
  const char* name;
  const char* fixture;
  std::vector<Hint> hints;
};

// Hints appear inside a macro call only when the macro writes the items it is given. None appear
// for annotated lets, the _ pattern, unknown types, parameters starting with an underscore, or
// arguments already naming the parameter, as c.n, n or &n for n. self is skipped, so s.set(2)
// hints level:. The non-ASCII rows check that positions stay right after multibyte characters.
const Case kCases[] = {
    {"literals",
     "fn f() { let a«» = 1; let b«» = 2.5; let c«» = \"s\"; let d«» = true; let e«» = 'c'; let g«» = 7u64; }",
     {{": i32", InlayKind::kType},
      {": f64", InlayKind::kType},
      {": &str", InlayKind::kType},
      {": bool", InlayKind::kType},
      {": char", InlayKind::kType},
      {": u64", InlayKind::kType}}},
    {"annotated lets get none", "fn f() { let a: u8 = 1; let _ = 2; }", {}},
    {"lets inside a macro call that writes the items it is given",
     "macro_rules! items { ($($i:item)*) => { $($i)* }; }\n"
     "struct P; items! { fn f() { let a«» = P; let mut b«» = 2u8; let c: u8 = 3; } }",
     {{": P", InlayKind::kType}, {": u8", InlayKind::kType}}},
    {"lets inside a macro call that writes nothing get none",
     "macro_rules! gone { ($($t:tt)*) => {}; }\n"
     "struct P; gone! { fn f() { let a = P; } }",
     {}},
    {"struct literal and constructors",
     "struct P { x: i32 } impl P { fn new() -> Self { P { x: 0 } } fn make() -> P { P { x: 1 } } }\n"
     "fn f() { let a«» = P { x: 1 }; let b«» = P::new(); let c«» = P::make(); }",
     {{": P", InlayKind::kType}, {": P", InlayKind::kType}, {": P", InlayKind::kType}}},
    {"function and method return types",
     "struct P; impl P { fn len(&self) -> usize { 0 } } fn make() -> P { P }\n"
     "fn f() { let p«» = make(); let n«» = p.len(); let r«» = &p; let mut m«» = 3u8; }",
     {{": P", InlayKind::kType},
      {": usize", InlayKind::kType},
      {": &P", InlayKind::kType},
      {": u8", InlayKind::kType}}},
    {"deref of a reference", "struct P; fn f(r: &P) { let v«» = *r; }", {{": P", InlayKind::kType}}},
    {"unknown types get no hint", "fn f() { let v = vec![g()]; let w = g(); let c = |x: u8| x; }", {}},
    {"vec! of numbers", "fn f() { let v«» = vec![1]; }", {{": Vec<i32>", InlayKind::kType}}},
    {"a generic function's return type from its argument",
     "fn id<T>(t: T) -> T { t } fn f() { let v«» = id(«»1); }",
     {{": i32", InlayKind::kType}, {"t:", InlayKind::kParameter}}},
    {"generic return types no argument gives are not guessed",
     "fn make<T>() -> T { loop {} } fn f() { let v = make(); }",
     {}},
    {"parameter names",
     "fn area(width: u32, height: u32) -> u32 { width * height }\n"
     "fn f(height: u32) { let a«» = area(«»3, height); }",
     {{": u32", InlayKind::kType}, {"width:", InlayKind::kParameter}}},
    {"method arguments skip self",
     "struct S; impl S { fn set(&mut self, level: u8) {} } fn f(mut s: S) { s.set(«»2); }",
     {{"level:", InlayKind::kParameter}}},
    {"underscore parameters get none",
     "fn g(_unused: u8, x: u8) {} fn f(y: u8) { g(1, «»y); }",
     {{"x:", InlayKind::kParameter}}},
    {"arguments naming the parameter get none",
     "struct C { n: u8 } fn g(n: u8) {} fn f(c: C, n: u8) { g(c.n); g(n); g(&n); }",
     {}},
    {"non-ASCII before the hint",
     "fn f() { let s«» = \"é€😀\"; let größe«» = 1u8; }",
     {{": &str", InlayKind::kType}, {": u8", InlayKind::kType}}},
};

class InlayHintsTest : public ::testing::TestWithParam<Case> {};

TEST_P(InlayHintsTest, PlacesTheExpectedHints) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().inlay_hints(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  // Both counts are asserted, so a fixture with a missing or extra mark fails here instead of
  // making mark(i) run past the marks.
  ASSERT_EQ(answer->size(), c.hints.size()) << c.name;
  ASSERT_EQ(fx.mark_count(), c.hints.size()) << c.name;
  for (std::size_t i = 0; i < c.hints.size(); ++i) {
    const auto& h = (*answer)[i];
    std::string label;
    for (const auto& part : h.label) label += part.text;
    EXPECT_EQ(label, c.hints[i].label) << c.name;
    EXPECT_EQ(h.kind, c.hints[i].kind) << c.name;
    // The compared position is whichever end of the range the hint is drawn against.
    std::uint32_t at = h.placed_after ? h.range.end : h.range.start;
    if (h.kind == InlayKind::kParameter) {
      EXPECT_TRUE(h.pad_right) << c.name;
      EXPECT_FALSE(h.placed_after) << c.name;
    } else {
      EXPECT_TRUE(h.placed_after) << c.name;
    }
    // The index is streamed so the wrong hint among several is named.
    EXPECT_EQ(at, fx.mark(i).second.start) << c.name << " #" << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Hints, InlayHintsTest, ::testing::ValuesIn(kCases));

// Only the last label part, the one holding the type, is compared: the 27-character name keeps its
// first 24 characters, followed by "…".
TEST(InlayHints, LongTypesAreCut) {
  EngineFixture fx("struct AVeryLongStructNameForHints; fn f() { let v = AVeryLongStructNameForHints; }");
  auto answer = fx.analysis().inlay_hints(fx.ids[0]);
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0].label.back().text, "AVeryLongStructNameForHi…");
}

}  // namespace
}  // namespace kovix::testing
