// The scopes of one body: which local bindings are visible at the cursor, nearest first, and
// which blocks' items are passed on the way out.

#include "rust_engine/sema/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FileView;
using rust_engine::view_of;

// One table row: a fixture text and the local names the walk must report from its cursor, compared
// in order.
struct Case {
  const char* name;
  // Rust source in which `$0` marks the cursor; EngineFixture turns that mark into fx.cursor().
  const char* fixture;
  std::vector<std::string> locals;  // nearest first, shadowed names repeated
};

// In "lets before the cursor", `c` comes after `$0x`, so only `b` then `a` are expected. In
// "parameters after the body's lets", the body's `l` comes first, then the tuple pattern's `r` and
// `q` in reverse order, then `p`.
const Case kCases[] = {
    {"lets before the cursor, nearest first", "fn f() { let a = 1; let b = 2; $0x; let c = 3; }", {"b", "a"}},
    {"a let does not see itself", "fn f() { let a = 1; let a = $0a; }", {"a"}},
    {"shadowing keeps both", "fn f() { let a = 1; let a = 2; $0x; }", {"a", "a"}},
    {"parameters after the body's lets",
     "fn f(p: u8, (q, r): (u8, u8)) { let l = 1; $0x; }",
     {"l", "r", "q", "p"}},
    {"match arm and its guard",
     "fn f(o: Option<u8>) { match o { Some(v) if $0v > 1 => {} _ => {} } }",
     {"v", "o"}},
    {"if let chain before the cursor",
     "fn f(o: Option<u8>) { if let Some(a) = o && let Some(b) = $0o {} }",
     {"a", "o"}},
    {"if let consequence", "fn f(o: Option<u8>) { if let Some(a) = o { $0x; } }", {"a", "o"}},
    {"while let body", "fn f(mut it: u8) { while let Some(x) = it { $0x; } }", {"x", "it"}},
    {"for pattern in the body", "fn f() { for (i, j) in z { $0x; } }", {"j", "i"}},
    {"closure parameters", "fn f() { let g = |a, b: u8| $0a; }", {"b", "a"}},
    {"struct pattern fields and shorthand",
     "fn f(s: S) { let S { a, b: c, .. } = s; $0x; }",
     {"c", "a", "s"}},
    {"capitalised names are not bound", "fn f(o: O) { let (A, b) = o; $0x; }", {"b", "o"}},
    {"or pattern binds once", "fn f(o: E) { match o { E::A(n) | E::B(n) => $0n, } }", {"n", "o"}},
    {"a nested function sees no outer locals", "fn f() { let a = 1; fn g(b: u8) { $0x; } }", {"b"}},
    {"an inner block's lets end with it", "fn f() { { let a = 1; } let b = 2; $0x; }", {"b"}},
};

class ScopesTest : public ::testing::TestWithParam<Case> {};

// Resolves the cursor to a name token, walks the scopes outward from it, and records each
// binding's text in the order it is reported.
TEST_P(ScopesTest, VisibleLocalsNearestFirst) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto analysis = fx.analysis();
  FileView view = view_of(analysis.db(), fx.cursor().file);
  rust_engine::sema::BodyScopes scopes(analysis.db(), view);
  // walk_scopes needs a node to start from, so the assertion ends the case at once if the cursor
  // offset lands on no name token.
  TSNode at = rust_engine::name_token_at(view.root, fx.cursor().offset);
  ASSERT_FALSE(rust_engine::is_null(at)) << c.name;
  std::vector<std::string> seen;
  scopes.walk_scopes(
      at,
      [&](TSNode binding) {
        seen.emplace_back(rust_engine::text_of(binding, view.text));
        return false;
      },
      [](TSNode) { return false; });
  // The comparison is between vectors, so it checks both the nearest-first order and any repeated
  // shadowed name.
  EXPECT_EQ(seen, c.locals) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bodies, ScopesTest, ::testing::ValuesIn(kCases));

// There are three nested bodies: outer's body holds `a`, f's body holds `b`, and an inner block
// holds `c` beside the cursor. The blocks are expected in the order c, b, a.
TEST(Scopes, BlocksArePassedInnermostFirstAndStopAtTheFunction) {
  EngineFixture fx("fn outer() { fn a() {} fn f() { fn b() {} { fn c() {} $0x; } } }");
  auto analysis = fx.analysis();
  FileView view = view_of(analysis.db(), fx.cursor().file);
  rust_engine::sema::BodyScopes scopes(analysis.db(), view);
  std::vector<std::string> first_items;
  scopes.walk_scopes(
      rust_engine::name_token_at(view.root, fx.cursor().offset), [](TSNode) { return false; },
      [&](TSNode block) {
        // Each block in this fixture begins with a `fn` item, so its first named child has a name
        // field. Those fields give c, b and a.
        TSNode item = rust_engine::named_children(block).front();
        first_items.emplace_back(
            rust_engine::text_of(rust_engine::field(item, rust_engine::Field::kName), view.text));
        return false;
      });
  // Items of blocks stay visible past a nested function (they are items, not locals).
  EXPECT_EQ(first_items, (std::vector<std::string>{"c", "b", "a"}));
}

}  // namespace
}  // namespace kovix::testing
