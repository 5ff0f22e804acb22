// What a type has: associated items from its impls (inherent first), fields, and the rule that
// two candidates from trait impls give no answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "rust_engine/sema/assoc_items.hpp"

namespace kovix::testing {
namespace {

using rust_engine::sema::AssociatedItems;

// The struct whose name carries the cursor, as an item of the item tree.
rust_engine::ItemRef struct_at_cursor(const EngineFixture& fx, const rust_engine::Analysis& analysis) {
  // item_tree can return null, and the loop condition checks tree first, so a null tree skips the
  // loop and reaches the failure below.
  const auto* tree = analysis.db().item_tree(fx.cursor().file);
  for (std::uint32_t i = 0; tree && i < tree->items.size(); ++i) {
    // The first item whose focus range touches the cursor wins and is returned as {file, index}.
    // With `struct S$0` the cursor sits right after the name S.
    if (tree->items[i].focus.touches(fx.cursor().offset)) return {fx.cursor().file, i};
  }
  // ADD_FAILURE does not abort, so the test goes on with a default ItemRef and reports the later
  // expectations too.
  ADD_FAILURE() << "no item at the cursor";
  return {};
}

TEST(MethodLookup, ListsInherentThenTraitItemsWithTraitDefaults) {
  EngineFixture fx(R"(
struct S$0 { a: u8, b: u8 }
trait T { fn run(&self); fn walk(&self) {} const N: u8 = 1; }
impl T for S { fn run(&self) {} }
impl S { fn new() -> S { S { a: 1, b: 2 } } fn len(&self) -> u8 { 0 } }
)");
  auto analysis = fx.analysis();
  AssociatedItems lookup(analysis.db(), rust_engine::view_of(analysis.db(), fx.cursor().file));
  auto s = struct_at_cursor(fx, analysis);
  std::vector<std::string> all, methods;
  // A trailing * marks items that are not inherent. walk* shows that a trait default is listed
  // even though `impl T for S` does not write it.
  for (auto& [name, symbol, inherent] : lookup.associated_items(s, false))
    all.push_back(name + (inherent ? "" : "*"));
  // With true the const N drops out while new, which takes no self, stays.
  for (auto& [name, symbol, inherent] : lookup.associated_items(s, true)) methods.push_back(name);
  // Both lists are sorted, so the expectations do not depend on the lookup's order.
  std::sort(all.begin(), all.end());
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(all, (std::vector<std::string>{"N*", "len", "new", "run*", "walk*"}));
  EXPECT_EQ(methods, (std::vector<std::string>{"len", "new", "run", "walk"}));
  ASSERT_TRUE(lookup.field_of(s, "b").has_value());
  EXPECT_EQ(lookup.field_of(s, "b")->nav.name, "b");
  EXPECT_FALSE(lookup.field_of(s, "c").has_value());
  EXPECT_FALSE(lookup.associated(s, "N", true).has_value()) << "a const is no method";
  EXPECT_TRUE(lookup.associated(s, "N", false).has_value());
}

TEST(MethodLookup, AnInherentItemWinsAndTwoTraitCandidatesGiveNone) {
  EngineFixture fx(R"(
struct S$0(u8);
trait A { fn go(&self); fn only(&self) {} }
trait B { fn go(&self); fn both(&self); }
trait C { fn both(&self); }
impl A for S { fn go(&self) {} }
impl B for S { fn go(&self) {} fn both(&self) {} }
impl C for S { fn both(&self) {} }
impl S { fn go(&self) {} }
)");
  auto analysis = fx.analysis();
  AssociatedItems lookup(analysis.db(), rust_engine::view_of(analysis.db(), fx.cursor().file));
  auto s = struct_at_cursor(fx, analysis);
  auto go = lookup.associated(s, "go", true);
  ASSERT_TRUE(go.has_value());
  const std::string& text = analysis.db().file(fx.cursor().file)->text();
  // `impl S {` occurs once, and it comes last in the source, so a start past it can only be the
  // inherent impl's go and not A's or B's.
  EXPECT_GT(go->nav.full_range.start, text.find("impl S {")) << "the inherent impl's go";
  // both comes from B and from C with no inherent item, so there is no answer. only comes from A
  // alone, so it is found.
  EXPECT_FALSE(lookup.associated(s, "both", true).has_value());
  EXPECT_TRUE(lookup.associated(s, "only", true).has_value());
  // A tuple struct's field is looked up by its position written as text, here "0".
  EXPECT_EQ(lookup.field_of(s, "0")->kind, rust_engine::SymbolKind::kField);
}

}  // namespace
}  // namespace kovix::testing
