// The enumerators of node kinds and fields stand for the grammar's spellings: every comparison of
// kinds in the engine relies on kind() naming exactly what ts_node_type names, named and anonymous
// tokens kept apart, and on field() finding exactly the child the field's name finds.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/syntax/syntax.hpp"

namespace kovix::rust_engine {
namespace {

// Texts that reach the grammar's aliases and the spellings shared by a named node and an anonymous
// token (`block` and `lifetime`, as nodes and as fragment specifiers), error recovery and raw
// strings.
const char* const kTexts[] = {
    R"(//! inner doc
#![no_std]
use std::{fmt::{self, Display as D}, io::*};
extern crate self as me;
pub(crate) struct S<'a, T: Clone + 'a, const N: usize = 3> where T: Copy { pub x: &'a T, y: [u8; N] }
struct P(pub u8, #[cfg(x)] i32);
union U { a: u32 }
enum E { A, B(u8), C { x: i8 } = 3 }
trait Tr: Sized { type Out: ?Sized; const K: u8; fn f(&self) -> Self::Out; }
impl<T> !Send for S<'_, T> {}
impl<'a, T: Clone + Copy> Tr for S<'a, T> { type Out = (); const K: u8 = 1; fn f(&self) {} }
unsafe extern "C" { fn g(x: i32, ...) -> i32; }
static mut M: *const u8 = 0 as *const u8;
type F = for<'b> fn(&'b str) -> !;
mod m { pub(in crate::m) fn h() {} }
)",
    R"(macro_rules! mac {
    ($b:block, $l:lifetime, $e:expr, $($t:tt)*) => { $b };
    () => {};
}
fn body<'a>(x: &'a mut Vec<i32>) -> impl Iterator<Item = i32> + 'a {
    let y @ 1..=9 = 3 else { return todo!() };
    'outer: loop { break 'outer; }
    let c = |a: u8, ref b| -> u8 { a };
    let s = r#"raw " string"#; let ch = '\''; let bs = b"x\n";
    match x.first() { Some(&v) if v > 0 => v, Some(_) | None => -1 };
    async move { x.len().await? };
    unsafe { *(&raw const y) };
    x.iter().map(|v| v * 2).collect::<Vec<_>>().into_iter()
}
)",
    "fn broken( { let = ; } impl for struct 'x 1.0e fn try!(x)",
};

// Collects every node under root, anonymous tokens included, because the tests below compare named
// and anonymous kinds. An explicit stack replaces recursion, and the order of the result does not
// matter to its callers.
std::vector<TSNode> all_nodes(TSNode root) {
  std::vector<TSNode> out;
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (TSNode c : children(n)) stack.push_back(c);
  }
  return out;
}

TEST(SyntaxKinds, EveryNodesKindIsItsSpelling) {
  // These flags prove the texts actually reach the named `block`, the keyword `block` and `ERROR`.
  // Without them, the ambiguous spellings could go untested while the loop still passes.
  bool saw_named_block = false, saw_keyword_block = false, saw_error = false;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    SyntaxTree tree = SyntaxTree::parse(text);
    ASSERT_TRUE(tree.has_tree());
    for (TSNode n : all_nodes(tree.root())) {
      const Kind k = kind(n);
      // Adds the node's grammar type and start byte to any failure reported inside this iteration.
      SCOPED_TRACE(std::string(ts_node_type(n)) + " at " + std::to_string(ts_node_start_byte(n)));
      ASSERT_NE(k, Kind::kNone);
      EXPECT_EQ(kind_spelling(k), std::string_view(ts_node_type(n)));
      // Kinds sharing a spelling, such as `block`, are told apart only by this named flag.
      EXPECT_EQ(is_named_kind(k), ts_node_is_named(n));
      saw_named_block = saw_named_block || k == Kind::kBlock;
      saw_keyword_block = saw_keyword_block || k == Kind::kKwBlock;
      saw_error = saw_error || k == Kind::kError;
    }
  }
  EXPECT_TRUE(saw_named_block && saw_keyword_block && saw_error);
  // A default-constructed TSNode is null, and kind() must map it to kNone.
  EXPECT_EQ(kind(TSNode{}), Kind::kNone);
}

// kind_named looks a kind up by spelling and named flag. `block` and `lifetime` each give two
// kinds, `::` exists only as an anonymous token, and a misspelling or empty text gives kNone.
TEST(SyntaxKinds, SpellingsLookUpTheirKind) {
  struct Case {
    const char* text;
    bool named;
    Kind want;
  } cases[] = {
      {"reference_type", true, Kind::kReferenceType},
      {"block", true, Kind::kBlock},
      {"block", false, Kind::kKwBlock},
      {"lifetime", true, Kind::kLifetime},
      {"lifetime", false, Kind::kKwLifetime},
      {"macro_rules!", false, Kind::kKwMacroRules},
      {"::", false, Kind::kTokColonColon},
      {"ERROR", true, Kind::kError},
      {"reference_typo", true, Kind::kNone},
      {"::", true, Kind::kNone},
      {"", true, Kind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.named ? " named" : " anonymous"));
    EXPECT_EQ(kind_named(c.text, c.named), c.want);
    // The round trip back to the spelling is checked only for cases that found a kind.
    if (c.want != Kind::kNone) EXPECT_EQ(kind_spelling(c.want), c.text);
  }
}

// For every node and every field id, field() must return the same node as tree-sitter's lookup by
// the field's spelling, including both being null.
TEST(SyntaxKinds, FieldsFindTheChildTheirNameFinds) {
  std::size_t found = 0;
  for (const char* text : kTexts) {
    SyntaxTree tree = SyntaxTree::parse(text);
    for (TSNode n : all_nodes(tree.root())) {
      // The loop assumes the Field enumerators run without gaps from kNone + 1 up to, but not
      // including, kCount.
      for (auto f = static_cast<std::size_t>(Field::kNone) + 1; f < static_cast<std::size_t>(Field::kCount);
           ++f) {
        const std::string_view name = field_spelling(static_cast<Field>(f));
        // The length is passed explicitly, so the spelling need not end in a null character.
        TSNode by_name = ts_node_child_by_field_name(n, name.data(), static_cast<std::uint32_t>(name.size()));
        TSNode by_id = field(n, static_cast<Field>(f));
        EXPECT_TRUE(same_node(by_id, by_name)) << name << " of " << ts_node_type(n);
        // Counts the lookups that found a child.
        found += !is_null(by_id);
      }
    }
  }
  // If both lookups returned null everywhere, same_node would pass trivially. Requiring more than
  // 100 hits rules that out.
  EXPECT_GT(found, 100u);
  // A null node has no fields, so field() must return null for it.
  EXPECT_TRUE(is_null(field(TSNode{}, Field::kBody)));
}

}  // namespace
}  // namespace kovix::rust_engine
