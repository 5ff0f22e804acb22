// Name resolution by namespace: each case resolves the path under the cursor in the types or the
// values namespace and expects the symbol of the marked declaration, or none without a mark.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "rust_engine/sema/path_resolver.hpp"

namespace kovix::testing {
namespace {

using rust_engine::sema::Ns;

// `ns` selects the namespace the path is resolved in, and each fixture is one file.
struct Case {
  const char* name;
  Ns ns;
  const char* fixture;
};

// A name with entries in both namespaces resolves by `ns`: the fn `m` as a value, the module `m`
// as a type. A local `x` is skipped in the types namespace, so the struct `x` is found. A record
// struct, and a segment that names nothing, have no mark, so no symbol is expected.
const Case kCases[] = {
    {"a function and a module of one name: values", Ns::kValues, "mod m {} fn «m»() {} fn f() { $0m; }"},
    {"a function and a module of one name: types", Ns::kTypes, "mod «m» {} fn m() {} fn f() { $0m; }"},
    {"a unit struct is a value", Ns::kValues, "struct «U»; fn f() { $0U; }"},
    {"a record struct is no value", Ns::kValues, "struct R { a: u8 } fn f() { $0R; }"},
    {"a block item shadows the module's", Ns::kValues, "fn g() {} fn f() { fn «g»() {} $0g; }"},
    {"a block's use resolves in the module", Ns::kValues,
     "mod a { pub fn «g»() {} } fn f() { use a::g; $0g; }"},
    {"a local shadows an item", Ns::kValues, "fn x() {} fn f() { let «x» = 1; $0x; }"},
    {"a local is no type", Ns::kTypes, "struct «x»; fn f() { let x = 1; $0x; }"},
    {"generic parameter before the module", Ns::kTypes, "struct T; fn f<«T»>() { let a: $0T; }"},
    {"Self in an impl", Ns::kTypes, "struct «S»; impl S { fn f() { let a: $0Self; } }"},
    {"Self in a trait", Ns::kTypes, "trait «Tr» { fn f() -> $0Self; }"},
    {"enum variant through the enum", Ns::kValues, "enum E { «A» } fn f() { E::$0A; }"},
    {"associated item through the type", Ns::kValues,
     "struct S; impl S { const «C»: u8 = 1; } fn f() { S::$0C; }"},
    {"super from an inline module", Ns::kValues, "fn «g»() {} mod m { fn f() { super::$0g(); } }"},
    {"unknown segment", Ns::kValues, "mod m {} fn f() { m::$0nothing; }"},
};

class ResolverTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResolverTest, ResolvesInTheNamespace) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto analysis = fx.analysis();
  // The view of the cursor's file gives the tree root that the resolver and the token lookup work
  // on.
  rust_engine::FileView view = rust_engine::view_of(analysis.db(), fx.cursor().file);
  rust_engine::sema::PathResolver resolver(analysis.db(), view);
  TSNode name = rust_engine::name_token_at(view.root, fx.cursor().offset);
  TSNode parent = rust_engine::parent_of(name);
  // When the token is the last segment of a scoped identifier such as `E::A`, the whole path is
  // resolved, so its prefix decides what the segment means; a bare name is resolved alone.
  TSNode path = rust_engine::kind(parent) == rust_engine::Kind::kScopedIdentifier ? parent : name;
  auto symbol = resolver.resolve_path(path, c.ns, 0);
  // A fixture without marks expects no symbol.
  if (fx.mark_count() == 0) {
    EXPECT_FALSE(symbol.has_value()) << c.name;
    return;
  }
  ASSERT_TRUE(symbol.has_value()) << c.name;
  auto [file, range] = fx.mark(0);
  // Only the focus range is compared, not the file: each fixture is a single file.
  ASSERT_TRUE(symbol->nav.focus_range.has_value()) << c.name;
  EXPECT_EQ(*symbol->nav.focus_range, range) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Paths, ResolverTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kovix::testing
