// The search behind find all references: candidate files come from each file's name index, and
// must give what a look at every file gives; the marks are the declaration, then every use in file
// order. Also: the index follows changes, a file-only search, parses not kept, and pauses.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_fixture.hpp"
#include "rust_engine/def/name_index.hpp"
#include "rust_engine/ide/questions.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FileId;
using rust_engine::NameIndex;
using rust_engine::ReferenceScope;
using rust_engine::TextRange;
using Found = std::vector<std::pair<FileId, TextRange>>;

// Walks each file entry of the result and then that file's ranges, in the order the result holds
// them, so the comparisons below also check the order of the uses. The declaration is a separate
// field and never appears here.
Found flat(const rust_engine::ReferenceSearchResult& result) {
  Found out;
  for (const auto& [file, ranges] : result.references) {
    for (TextRange r : ranges) out.emplace_back(file, r);
  }
  return out;
}

// Every file of the snapshot read, as the search did before it had an index.
Found every_file_search(const rust_engine::Analysis& analysis, rust_engine::FilePosition at) {
  const rust_engine::Db& db = analysis.db();
  // Without a symbol under the cursor there is nothing to search, so the baseline is empty.
  std::optional<rust_engine::Symbol> target = rust_engine::reference_target(db, at);
  if (!target) return {};
  std::vector<FileId> all;
  // Every file id from 0 up to `file_count()` is a candidate, which skips `reference_candidates`
  // and its name index entirely; the indexed search must give exactly this result.
  for (FileId f = 0; f < db.file_count(); ++f) all.push_back(f);
  // A null pause callback is passed. The SearchPauses tests pass a callable in the same place and
  // count its calls between slices.
  return flat(rust_engine::search_references(db, *target, all, nullptr));
}

// `name` only labels failures. `fixture` is the engine text, split by `//- path` headers, with
// `$0` at the cursor and `«...»` around marks: the first mark is the declaration's name and the
// rest are the uses in file order.
struct Case {
  const char* name;
  const char* fixture;
};

// Each fixture places the name where a plain text match would go wrong: inside comments and
// strings, inside longer words (Circles, MyCircle), inside macro bodies, in a lifetime of the same
// spelling in another file, or in crates that declare their own `Widget` (`other`, `alone`). None
// of those get a mark, so finding any of them fails the test.
const Case kCases[] = {
    {"a type in macro arguments and patterns", R"(//- /src/lib.rs
mod shapes;
mod draw;
//- /src/shapes.rs
#[derive(Debug)]
pub struct «Circle$0» { pub r: f64 }
//- /src/draw.rs
use crate::shapes::«Circle»;
// Circle in a comment, "Circle" in a string, Circles and MyCircle are other words.
fn draw() {
    let all = vec![«Circle» { r: 1.0 }];
    println!("{:?}", «Circle» { r: 2.0 });
    if let Some(«Circle» { r }) = all.into_iter().next() { let _ = r; }
}
//- /src/other.rs
pub struct Circles;
)"},
    {"a shorthand field in another file", R"(//- /src/lib.rs
mod p;
mod q;
//- /src/p.rs
pub struct P { pub «x$0»: i32 }
//- /src/q.rs
use crate::p::P;
fn make(x: i32) -> P { P { «x» } }
fn read(p: &P) -> i32 { p.«x» + P { «x»: 1 }.«x» }
)"},
    {"a field of a struct declared in a function's body", R"(//- /src/lib.rs
fn f() -> u8 {
    struct S { «fi$0eld»: u8 }
    let s = S { «field»: 1 };
    let field = s.«field»;
    field
}
)"},
    {"a lifetime keeps its quote and its file", R"(//- /src/lib.rs
mod a;
fn f<«'a»>(x: &«'a$0» str) -> &«'a» str { x }
//- /src/a.rs
fn g<'a>(x: &'a str) -> &'a str { x }
)"},
    {"a function called in a format argument", R"(//- /src/lib.rs
mod util;
mod show;
//- /src/util.rs
pub fn «label$0»() -> &'static str { "label" }
//- /src/show.rs
fn show() -> String { format!("{}-{}", crate::util::«label»(), crate::util::«label»()) }
)"},
    {"a dependency's type, through a crate that re-exports it", R"(//- /dep/lib.rs crate:dep
pub struct «Widget$0»;
//- /src/lib.rs crate:app deps:dep
pub fn make() -> dep::«Widget» { dep::«Widget» }
//- /mid/lib.rs crate:mid deps:dep
pub use dep::«Widget»;
//- /top/lib.rs crate:top deps:mid
pub fn top() -> mid::«Widget» { mid::«Widget» }
//- /other/lib.rs crate:other deps:dep
pub struct Widget;
//- /alone/lib.rs crate:alone
pub struct Widget;
)"},
};

class IndexedSearch : public ::testing::TestWithParam<Case> {};

// Three checks are made. The declaration must equal mark 0, the references must equal marks 1 and
// onward, and they must also equal the every-file baseline, so a candidate list that drops a file
// holding a use fails even when the marks agree.
TEST_P(IndexedSearch, FindsWhatReadingEveryFileFinds) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().find_all_references(fx.cursor());
  // `ok()` is the outer status and `has_value()` says something stood under the cursor.
  // `(**answer)[0]` is the first result of the list.
  ASSERT_TRUE(answer.ok() && answer->has_value()) << c.name;
  const auto& result = (**answer)[0];
  ASSERT_TRUE(result.declaration) << c.name;
  // Dereferencing `focus_range` assumes that every declaration in these fixtures has one.
  EXPECT_EQ(std::make_pair(result.declaration->file, *result.declaration->focus_range), fx.mark(0)) << c.name;
  Found want;
  // Mark 0 is the declaration, so the expected uses start at mark 1.
  for (std::size_t i = 1; i < fx.mark_count(); ++i) want.push_back(fx.mark(i));
  EXPECT_EQ(flat(result), want) << c.name;
  EXPECT_EQ(flat(result), every_file_search(fx.analysis(), fx.cursor())) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexedSearch, ::testing::ValuesIn(kCases));

// A file the search finds without its tree is read without the bodies of functions that hold
// neither the name nor `Self`: the uses must read as they do in the whole file, with the trees kept
// or let go.
const Case kBodiesLeftOut[] = {
    {"a receiver whose type comes from functions whose bodies hold no use", R"(//- /src/lib.rs
mod p;
mod q;
//- /src/p.rs
pub struct P { pub «value$0»: i32, pub other: u8 }
//- /src/q.rs
use crate::p::P;
fn make() -> P { P { other: 1, ..todo!() } }
struct Local;
impl Local { fn get(&self) -> P { make() } }
fn read(l: Local) -> i32 { l.get().«value» + make().«value» }
fn show(l: &Local) -> String { format!("{}", l.get().«value») }
fn later() -> i32 { let value = 3; value }
)"},
    {"a type named as Self in methods that do not name it", R"(//- /src/lib.rs
mod t;
pub struct «Shape$0» { pub w: u8 }
//- /src/t.rs
use crate::«Shape»;
impl «Shape» {
    fn new() -> «Self» { «Self» { w: 1 } }
    fn w(&self) -> u8 { self.w }
}
fn other() -> u8 { 2 }
)"},
    {"a type beside the Self of other impls and of traits", R"(//- /src/lib.rs
mod t;
pub struct «Shape$0» { pub w: u8 }
//- /src/t.rs
use crate::«Shape»;
pub struct Other;
impl Other { fn new() -> Self { Self } fn s() -> «Shape» { «Shape» { w: 1 } } }
impl crate::«Shape» { fn me() -> «Self» { «Self» { w: 2 } } }
trait Make { fn make() -> Self; fn two() -> (Self, Self) where Self: Sized { (Self::make(), Self::make()) } }
impl Make for «Shape» { fn make() -> «Self» { «Self» { w: 3 } } }
)"},
    {"a type beside macro calls among the items, and named in comments", R"(//- /src/lib.rs
mod p;
mod q;
mod r;
//- /src/p.rs
pub struct «Meter$0»(pub u32);
//- /src/q.rs
// Meter in a comment, /* and Meter in a /* nested */ block comment */
use crate::p::«Meter»;
macro_rules! unit { ($t:ident) => { pub fn made() -> $t { $t(1) } }; }
unit!(«Meter»);
macro_rules! two { () => { pub fn two() -> u32 { 2 } }; }
two!();
two! {}
/// A doc comment naming Meter.
pub fn read() -> u32 { let m: «Meter» = made(); m.0 + two() }
//- /src/r.rs
//! Meter is named here in comments only.
pub fn seven() -> u32 { /* Meter */ 7 }
)"},
    {"a file whose parse found an error", R"(//- /src/lib.rs
mod p;
mod q;
//- /src/p.rs
pub fn «helper$0»() -> u8 { 1 }
//- /src/q.rs
fn broken() { let = ; }
fn uses() -> u8 { crate::p::«helper»() }
fn none() -> u8 { 0 }
)"},
    {"a field beside and inside the try! calls of 2015-edition code",
     R"(//- /src/lib.rs crate:old edition:2015
mod p;
mod q;
//- /src/p.rs
pub struct P { pub «value$0»: i32 }
pub enum R<T, E> { Ok(T), Err(E) }
pub fn make() -> R<P, ()> { R::Ok(P { «value»: 1 }) }
pub fn check(v: i32) -> R<i32, ()> { R::Ok(v) }
//- /src/q.rs
use p::{check, make, R};
macro_rules! try { ($e:expr) => { match $e { R::Ok(v) => v, R::Err(e) => return R::Err(e) } }; }
fn other() -> R<u8, ()> { let n = try!(R::Ok(2)); R::Ok(n) }
fn read() -> R<i32, ()> {
    let p = try!(make());
    let v = try!(check(p.«value»));
    R::Ok(v + p.«value»)
}
fn after() -> R<u8, ()> { try!(other()); R::Ok(3) }
fn shown() -> R<String, ()> { let p = try!(make()); R::Ok(format!("{}", p.«value»)) }
)"},
    {"a type named beside comments, and tokens a comment alone keeps apart", R"(//- /src/lib.rs
mod p;
mod q;
//- /src/p.rs
/// A doc comment over the type.
pub struct «Meter$0»(pub u32);
//- /src/q.rs
//! Meter in an inner doc comment.
use crate::p::/* Meter */«Meter»;
/// Holds a Meter.
pub struct Holder {
    /// The Meter held.
    pub m: «Meter», // Meter after a field
    /* a block comment */ pub n: Vec</* Meter */«Meter»>,
}
/// Made of a Meter.
pub fn make() -> /* a */ «Meter» { «Meter»(1) /* Meter */ }
pub fn read(h: Holder) -> u32 { let a: «Meter» = h.m; a.0 + h.n.len() as u32 }
pub fn other() -> u32 { /* Meter */ 2 }
macro_rules! named { ($n:ident $t:ident) => { pub fn $n() -> $t { $t(2) } }; }
named!(second/**/«Meter»);
)"},
    {"a field read through signatures with comments in and around them", R"(//- /src/lib.rs
mod p;
mod q;
//- /src/p.rs
pub struct P { /// The value.
    pub «value$0»: i32 }
//- /src/q.rs
use crate::p::P;
/// Makes a P.
fn make(/* none */) -> /* the P */ P { todo!() }
struct Local;
impl Local {
    // Gets one.
    /* and */ fn get(&self) -> P { make() }
}
fn read(l: Local) -> i32 { l.get()/* value */.«value» + make().«value» }
)"},
};

class SearchWithoutTrees : public ::testing::TestWithParam<Case> {};

TEST_P(SearchWithoutTrees, FindsEveryUseWhateverTreesAreKept) {
  const Case& c = GetParam();
  // Each fixture runs twice: with `kTreeCacheBudget`, which keeps every tree, and with a one-byte
  // budget, which keeps only the last tree parsed. The second run makes the search read files from
  // text, without the bodies that lack the name. Each budget gets its own fixture, so nothing kept
  // carries over between the two runs.
  for (const std::size_t budget : {rust_engine::kTreeCacheBudget, std::size_t{1}}) {
    // The trace names the budget, so a failure shows which of the two runs broke.
    SCOPED_TRACE(std::string(c.name) + (budget == 1 ? ", no tree kept" : ", every tree kept"));
    EngineFixture fx(c.fixture, budget);
    auto answer = fx.analysis().find_all_references(fx.cursor());
    ASSERT_TRUE(answer.ok() && answer->has_value());
    Found want;
    for (std::size_t i = 1; i < fx.mark_count(); ++i) want.push_back(fx.mark(i));
    // Only the uses are compared here; the declaration is checked by IndexedSearch.
    EXPECT_EQ(flat((**answer)[0]), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SearchWithoutTrees, ::testing::ValuesIn(kBodiesLeftOut));

// The text holds a non-ASCII identifier, a raw identifier, a lifetime, a block comment, a string
// literal, an identifier with a digit and a tuple index. Every whole word must be held, including
// the words inside the comment and the string, `type` together with `r#type`, `a` from `'a`, and
// `0`. Prefixes and suffixes (`grö`, `Circl`, `ircle`, and `x` from `x1`) and the empty name must
// not be held.
TEST(NameIndex, HoldsEveryWordOfTheText) {
  const NameIndex index =
      NameIndex::of("fn größe(r#type: u8) -> &'a str { /* Circle */ \"Square\" } let x1 = 0; s.0");
  const struct {
    const char* name;
    bool held;
  } kNames[] = {
      {"fn", true}, {"größe", true},  {"grö", false},   {"type", true}, {"r#type", true},
      {"a", true},  {"Circle", true}, {"Square", true}, {"x1", true},   {"x", false},
      {"0", true},  {"Circl", false}, {"str", true},    {"", false},    {"ircle", false},
  };
  // Failures print the probed name.
  for (const auto& n : kNames) EXPECT_EQ(index.may_contain(n.name), n.held) << n.name;
}

// At first b.rs does not name `helper` at all, so b is not a candidate.
constexpr char kTwoFiles[] = R"(//- /src/lib.rs
mod a;
mod b;
//- /src/a.rs
pub fn «helper$0»() {}
//- /src/b.rs
fn unrelated() {}
)";

TEST(IndexedSearchAfterAChange, AFileThatNowUsesTheNameIsSearched) {
  EngineFixture fx(kTwoFiles);
  // Ids follow fixture order: lib.rs is 0, a.rs is 1 and b.rs is 2.
  const FileId b = fx.ids[2];
  // The lambda takes a fresh snapshot on each call, so each count sees the latest `set_file_text`.
  auto count_in_b = [&] {
    auto answer = fx.analysis().find_all_references(fx.cursor());
    EXPECT_TRUE(answer.ok() && answer->has_value());
    std::size_t n = 0;
    // The bool `file == b` adds 1 for each use that lies in b.
    for (const auto& [file, found] : flat((**answer)[0])) n += file == b;
    return n;
  };
  EXPECT_EQ(count_in_b(), 0u);
  // Two calls to `helper` are added, so b's index must now hold the name and the count becomes 2.
  fx.host->set_file_text(b, "fn unrelated() { crate::a::helper(); crate::a::helper(); }\n");
  EXPECT_EQ(count_in_b(), 2u);
  // Going back to the first text must also drop b again, or its old uses would still be reported.
  fx.host->set_file_text(b, "fn unrelated() {}\n");
  EXPECT_EQ(count_in_b(), 0u);
}

// A crate whose files name none of the dependencies that lead to the target's crate cannot use it:
// its files are no candidates, whatever words they hold.
TEST(ReferenceCandidates, OnlyTheCratesThatCanNameTheTargetsCrate) {
  // The `uses_top` crate reaches `dep` through `top` and `mid`, but its file names none of them.
  // The `other` crate depends on `dep` and holds the word `Widget`, but never names `dep`. The
  // `alone` crate has no dependencies. All three are left out; `top` stays in because it names
  // `mid`, which re-exports `Widget`.
  EngineFixture fx(R"(//- /dep/lib.rs crate:dep
pub struct Widget$0;
//- /src/lib.rs crate:app deps:dep
pub fn make() -> dep::Widget { dep::Widget }
//- /mid/lib.rs crate:mid deps:dep
pub use dep::Widget;
//- /top/lib.rs crate:top deps:mid
pub fn top() -> mid::Widget { mid::Widget }
//- /other/lib.rs crate:other deps:dep
pub struct Widget;
//- /alone/lib.rs crate:alone
pub struct Widget;
//- /uses_top/lib.rs crate:uses_top deps:top
pub fn none() {}
)");
  // The snapshot is kept in a local so that the `db()` reference used below stays valid.
  const rust_engine::Analysis analysis = fx.analysis();
  std::optional<rust_engine::Symbol> target = rust_engine::reference_target(analysis.db(), fx.cursor());
  ASSERT_TRUE(target);
  std::vector<std::string> paths;
  for (FileId f :
       rust_engine::reference_candidates(analysis.db(), *target, fx.cursor(), ReferenceScope::kWorkspace))
    paths.push_back(fx.path_of(f));
  // The candidates come in fixture order, and the target's own crate is included.
  EXPECT_EQ(paths, (std::vector<std::string>{"/dep/lib.rs", "/src/lib.rs", "/mid/lib.rs", "/top/lib.rs"}));
}

// What one search read is kept for the next search of the name: each step edits a file, and the
// search after it must find what a search that reads every file finds.
TEST(KeptSearches, AnEditElsewhereThatChangesWhatANameIsIsSeen) {
  // P and Q both have a field `v`. Which one b's `make().v` reads depends only on the return type
  // in a.rs, so an edit to a.rs can change b's uses without any change to b's text.
  EngineFixture fx(R"(//- /src/lib.rs
mod a;
mod b;
pub struct P { pub v$0: i32 }
pub struct Q { pub v: i32 }
//- /src/a.rs
pub fn make() -> crate::P { crate::P { v: 1 } }
//- /src/b.rs
fn read() -> i32 { crate::a::make().v }
)");
  const FileId a = fx.ids[1];
  const FileId b = fx.ids[2];
  // A null `text` means the step makes no edit; the first step searches the fixture as written.
  // `uses_in_b` is the count of uses of `P::v` that b.rs must give after the step.
  const struct {
    const char* name;
    FileId file;
    const char* text;
    std::size_t uses_in_b;
  } kSteps[] = {
      {"as written", a, nullptr, 1},
      {"an edit inside a body of a", a, "pub fn make() -> crate::P { let w = 2; crate::P { v: w } }\n", 1},
      {"a now returns the other type", a, "pub fn make() -> crate::Q { crate::Q { v: 1 } }\n", 0},
      {"and back", a, "pub fn make() -> crate::P { crate::P { v: 1 } }\n", 1},
      {"b reads it twice", b, "fn read() -> i32 { crate::a::make().v + crate::a::make().v }\n", 2},
      {"b reads it no more", b, "fn read() -> i32 { 0 }\n", 0},
  };
  // The third step changes only a.rs, yet b's single use must disappear. A kept result for b that
  // ignored edits to other files would still report it.
  for (const auto& step : kSteps) {
    if (step.text) fx.host->set_file_text(step.file, step.text);
    // Each step searches twice, so the second search runs on what the first one kept. Both
    // searches must match the every-file baseline.
    for (int again = 0; again < 2; ++again) {
      SCOPED_TRACE(std::string(step.name) + (again ? ", searched again" : ""));
      // Each search takes its own snapshot, and the baseline uses that same snapshot, so both see
      // the same text.
      const rust_engine::Analysis analysis = fx.analysis();
      auto answer = analysis.find_all_references(fx.cursor());
      ASSERT_TRUE(answer.ok() && answer->has_value());
      const Found found = flat((**answer)[0]);
      EXPECT_EQ(found, every_file_search(analysis, fx.cursor()));
      EXPECT_EQ(static_cast<std::size_t>(std::count_if(found.begin(), found.end(),
                                                       [&](const auto& use) { return use.first == b; })),
                step.uses_in_b);
    }
  }
}

// Searches of one name for different targets read each file once and share what they read: each
// still finds its own uses, and how each is written, `Self` among a type's uses.
TEST(KeptSearches, EachTargetOfTheNameKeepsHowItsUsesAreWritten) {
  // In a.rs, `Self { x }` is a shorthand: its `x` is at once a use of the field and a use of the
  // parameter `x`. `let S { x } = s` is a shorthand pattern that names the field and binds a new
  // local, and the final `x` reads that local.
  const std::string lib = "mod a;\npub struct S { pub x: i32 }\n";
  const std::string a =
      "use crate::S;\nimpl S { fn new(x: i32) -> Self { Self { x } } }\nfn take(s: S) -> i32 { let S { x } = "
      "s; x }\n";
  // lib.rs gets id 0 and a.rs gets id 1.
  EngineFixture fx("//- /src/lib.rs\n" + lib + "//- /src/a.rs\n" + a);
  const FileId lib_file = fx.ids[0];
  const FileId a_file = fx.ids[1];
  using rust_engine::UseForm;
  // A failed search yields an empty result, so the checks that follow fail rather than dereference
  // a missing answer.
  auto search = [&](FileId file, std::uint32_t offset) {
    auto answer = fx.analysis().find_all_references({file, offset});
    EXPECT_TRUE(answer.ok() && answer->has_value());
    return answer.ok() && answer->has_value() ? (**answer)[0] : rust_engine::ReferenceSearchResult{};
  };
  // Offsets are found in a.rs's text alone, from `from` onward, and are used as positions in
  // a_file.
  auto at = [&](std::size_t from, std::string_view word) {
    return static_cast<std::uint32_t>(a.find(word, from));
  };
  auto range = [](std::uint32_t start, std::size_t size) {
    return TextRange{start, static_cast<std::uint32_t>(start + size)};
  };
  // `self_return` is the first `Self` (the return type) and `self_literal` is the second (the
  // struct literal).
  const std::uint32_t self_return = at(0, "Self");
  const std::uint32_t self_literal = at(self_return + 1, "Self");
  // The first `x:` in a.rs is `new`'s parameter.
  const std::uint32_t param = at(0, "x:");
  // The first `x` after the literal's `Self` is the shorthand inside `Self { x }`.
  const std::uint32_t in_literal = at(self_literal, "x");
  const std::uint32_t in_pattern = at(a.find("let S"), "x");
  // The last `x` in the text reads the local bound by the pattern.
  const std::uint32_t last = static_cast<std::uint32_t>(a.rfind('x'));
  // The second round runs on what the first round's searches kept for the name `x` and for `S`.
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again ? "searched again" : "first search");
    // `lib.find("S {")` lands on the struct's name, since `mod a;` holds no such text. Both
    // `Self`s in a.rs count as its uses, with the form `kSelfType`.
    const auto type = search(lib_file, static_cast<std::uint32_t>(lib.find("S {")));
    EXPECT_EQ(type.form_of(a_file, range(self_return, 4)), UseForm::kSelfType);
    EXPECT_EQ(type.form_of(a_file, range(self_literal, 4)), UseForm::kSelfType);
    // The field's uses are the two shorthands only. The parameter and the local bound by the
    // pattern are other symbols.
    const auto field = search(lib_file, static_cast<std::uint32_t>(lib.find("x:")));
    EXPECT_EQ(flat(field), (Found{{a_file, range(in_literal, 1)}, {a_file, range(in_pattern, 1)}}));
    EXPECT_EQ(field.form_of(a_file, range(in_literal, 1)), UseForm::kShorthandField);
    EXPECT_EQ(field.form_of(a_file, range(in_pattern, 1)), UseForm::kShorthandField);
    // The parameter shares the literal's range with the field, but for this target the form is
    // `kShorthandLocal`. Each target must keep its own form even though the file was read once.
    const auto local = search(a_file, param);
    EXPECT_EQ(flat(local), (Found{{a_file, range(in_literal, 1)}}));
    EXPECT_EQ(local.form_of(a_file, range(in_literal, 1)), UseForm::kShorthandLocal);
    // The search starts from the local's single use. Its declaration, the pattern's `x`, is not
    // among the references, so only `last` remains.
    const auto bound = search(a_file, last);
    EXPECT_EQ(flat(bound), (Found{{a_file, range(last, 1)}}));
  }
}

// The cursor is in b.rs. a.rs holds the declaration and c.rs calls `helper` too, but neither may
// add references under `kFile`.
TEST(IndexedSearchInOneFile, FindsTheUsesOfThatFileOnly) {
  EngineFixture fx(R"(//- /src/lib.rs
mod a;
mod b;
//- /src/a.rs
pub fn «helper»() {}
//- /src/b.rs
fn one() { crate::a::«helper$0»(); }
fn two() { crate::a::«helper»(); }
//- /src/c.rs
fn three() { crate::a::helper(); }
)");
  auto answer = fx.analysis().find_all_references(fx.cursor(), ReferenceScope::kFile);
  ASSERT_TRUE(answer.ok() && answer->has_value());
  // Mark 0, the declaration in a.rs, is not among the references, so only b's two marks are
  // expected.
  EXPECT_EQ(flat((**answer)[0]), (Found{fx.mark(1), fx.mark(2)}));
}

TEST(IndexedSearch, KeepsNoParseOfTheFilesItRead) {
  // A tree cache of one byte keeps only the last tree parsed when the files were set.
  rust_engine::AnalysisHost host(nullptr, 1, std::chrono::milliseconds(0));
  // lib.rs declares all three modules, and only a.rs and b.rs name `Item`, each twice.
  host.set_files({{"/src/lib.rs", "mod a;\nmod b;\nmod c;\npub struct Item;\n"},
                  {"/src/a.rs", "use crate::Item;\nfn a(_: Item) {}\n"},
                  {"/src/b.rs", "use crate::Item;\nfn b(_: Item) {}\n"},
                  {"/src/c.rs", "fn c() {}\n"}});
  // A single crate rooted at lib.rs puts the four files in one crate.
  rust_engine::CrateGraph graph;
  rust_engine::CrateData root;
  root.name = "fixture";
  root.root_file = *host.vfs().file_id("/src/lib.rs");
  root.package_root = "/";
  graph.crates.push_back(root);
  host.set_crate_graph(std::move(graph));
  rust_engine::Analysis analysis = host.snapshot();
  const FileId lib = root.root_file;
  const std::string& text = analysis.db().file(lib)->text();
  // The first `Item` in lib.rs is the struct's name in its declaration.
  const auto at = static_cast<std::uint32_t>(text.find("Item"));
  // The files that hold a tree before the search are noted; only the other files are checked
  // afterwards.
  std::vector<FileId> cached_before;
  for (FileId f = 0; f < analysis.db().file_count(); ++f) {
    if (analysis.db().file(f) && analysis.db().file(f)->cached_tree()) cached_before.push_back(f);
  }
  auto answer = analysis.find_all_references({lib, at});
  ASSERT_TRUE(answer.ok() && answer->has_value());
  // There are four uses: the `use` and the parameter type, in each of a.rs and b.rs.
  EXPECT_EQ(flat((**answer)[0]).size(), 4u);
  // The cache may let go of a tree it held (it keeps what was used last); it never takes one in
  // for a file the search read.
  for (const char* path : {"/src/a.rs", "/src/b.rs", "/src/c.rs"}) {
    // A file that already held a tree may lose it, so the absence of a tree is checked only for
    // the files that held none.
    const FileId f = *host.vfs().file_id(path);
    const bool was_cached = std::find(cached_before.begin(), cached_before.end(), f) != cached_before.end();
    if (!was_cached) EXPECT_EQ(analysis.db().file(f)->cached_tree(), nullptr) << path;
  }
  // If every user file had held a tree, the loop above would check nothing.
  EXPECT_LT(cached_before.size(), 3u) << "the fixture must leave some file without its tree";
}

// Each of the three user files calls `shared` once.
constexpr char kThreeUsers[] = R"(//- /src/lib.rs
mod a;
mod b;
mod c;
pub fn «shared$0»() {}
//- /src/a.rs
fn a() { crate::«shared»(); }
//- /src/b.rs
fn b() { crate::«shared»(); }
//- /src/c.rs
fn c() { crate::«shared»(); }
)";

// The search for the name at kThreeUsers' cursor: its declaration and the files to read.
struct ThreeUsersSearch {
  // Members are initialised in declaration order: `analysis` needs `fx`, `db` needs `analysis`,
  // and `target` and `files` need `db`. Reordering them would read members that are not yet built.
  EngineFixture fx{kThreeUsers};
  const rust_engine::Analysis analysis = fx.analysis();
  const rust_engine::Db& db = analysis.db();
  std::optional<rust_engine::Symbol> target = rust_engine::reference_target(db, fx.cursor());
  // Without a target, `files` is empty, so the tests' `ASSERT_TRUE(target)` is what stops them.
  std::vector<FileId> files =
      target ? rust_engine::reference_candidates(db, *target, fx.cursor(), ReferenceScope::kWorkspace)
             : std::vector<FileId>{};
};

TEST(SearchPauses, BetweenSlicesOfOneFileEach) {
  ThreeUsersSearch search;
  // The structured binding gives references to the members, so `db` still refers to
  // `search.analysis`.
  auto& [fx, analysis, db, target, files] = search;
  ASSERT_TRUE(target);
  ASSERT_EQ(files.size(), 4u) << "the root and the three users";
  int pauses = 0;
  // With an interval of zero milliseconds, the callback runs between each pair of slices of one
  // file each.
  auto result = rust_engine::search_references(
      db, *target, files, [&] { ++pauses; }, std::chrono::milliseconds(0));
  // Four files make four slices, so there are three pauses between them.
  EXPECT_EQ(pauses, 3) << "none after the last slice";
  // lib.rs holds only the declaration, so the uses are marks 1 to 3.
  EXPECT_EQ(flat(result), (Found{fx.mark(1), fx.mark(2), fx.mark(3)}));
}

TEST(SearchPauses, APauseThatThrowsCancelledEndsTheSearch) {
  ThreeUsersSearch search;
  auto& [fx, analysis, db, target, files] = search;
  ASSERT_TRUE(target);
  int pauses = 0;
  // Every pause counts itself and then throws.
  auto cancel = [&] {
    ++pauses;
    throw rust_engine::Cancelled{};
  };
  // `Cancelled` leaves `search_references` unchanged, without a partial result.
  EXPECT_THROW(rust_engine::search_references(db, *target, files, cancel, std::chrono::milliseconds(0)),
               rust_engine::Cancelled);
  // The first pause throws, so no second pause is ever reached.
  EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace kovix::testing
