// A rename to a name in use: the declaration whose meaning, or the renamed name's, the new name
// would change (the mark), and none where every name keeps its meaning.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "rust_engine/ide/questions.hpp"

namespace kovix::testing {
namespace {

struct Case {
  const char* name;
  const char* new_name;
  const char* fixture;  // $0 the renamed name, «...» the conflicting declaration (none: no conflict)
};

const Case kCases[] = {
    {"a later binding a renamed use would reach", "d",
     "fn f() -> String { let co$0unt: i32 = 5; let «d» = count + 1; let _ = d; format!(\"{}\", count) }"},
    {"a later binding a format capture would reach", "d",
     "fn f() { let co$0unt = 5; let «d» = 1; let _ = d; println!(\"{count}\"); }"},
    {"an earlier binding whose use the renamed one would take over", "d",
     "fn f() -> i32 { let «d» = 1; let co$0unt = 5; d + count }"},
    {"renamed from a use", "d", "fn f() -> i32 { let count = 5; let «d» = 1; d + cou$0nt }"},
    {"a parameter shadowed by the renamed local", "d",
     "fn f(«d»: i32) -> i32 { let co$0unt = 5; d + count }"},
    {"another field of the struct", "y", "struct P { x: i32, «y»: i32 }\nfn f(p: P) -> i32 { p.x$0 + p.y }"},
    // No conflict: the other `d` is in a scope the renamed name never meets.
    {"a binding of another function", "d",
     "fn f() -> i32 { let co$0unt = 5; count }\nfn g() -> i32 { let d = 1; d }"},
    {"a binding of a closed block", "d",
     "fn f() -> i32 { let co$0unt = 5; { let d = 2; let _ = d; } count }"},
    {"an earlier binding used only before", "d",
     "fn f() -> i32 { let d = 1; let _ = d; let co$0unt = 5; count }"},
    {"an earlier binding shadowed already by the renamed one's place", "d",
     "fn f() -> i32 { let d = 1; let co$0unt = d; count }"},
    {"a closure parameter that sees no use", "d",
     "fn f() -> i32 { let co$0unt = 5; let g = |d: i32| d + 1; g(count) }"},
    {"a free name", "e", "fn f() -> i32 { let co$0unt = 5; let d = count + 1; d }"},
    {"another struct's field", "y", "struct P { x$0: i32 }\nstruct Q { y: i32 }"},
};

TEST(RenameConflict, TheDeclarationWhoseMeaningTheNewNameWouldChange) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineFixture engine(std::string("//- /src/lib.rs\n") + c.fixture);
    const rust_engine::Analysis analysis = engine.analysis();
    auto found = analysis.rename_conflict(engine.cursor(), c.new_name);
    ASSERT_TRUE(found.ok());
    if (engine.mark_count() == 0) {
      EXPECT_FALSE(found.value().has_value()) << found.value()->name;
      continue;
    }
    ASSERT_TRUE(found.value().has_value());
    const auto [file, range] = engine.mark(0);
    EXPECT_EQ(found.value()->file, file);
    EXPECT_EQ(found.value()->focus_range, std::optional(range));
  }
}

}  // namespace
}  // namespace kovix::testing
