// The semantic findings: each reported with the compiler's code and words on the offending token,
// and its nearest case that compiles, or that the engine cannot be sure of, left silent. Each case
// is a module of one crate over the small library fixture.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "disk_fixture.hpp"
#include "rust_engine/ide/analysis.hpp"

namespace kovix::testing {
namespace {

// One row, which becomes module caseN of a crate built over the library fixture, N being the row's
// index in its table. A row with a code must yield exactly one semantic finding there; a row
// without one must yield none.
struct FindingCase {
  const char* name;
  const char* text;      // `$0` where the finding starts (anywhere when none is expected)
  const char* code;      // nullptr: no semantic finding in the module
  const char* message;   // the whole message, when a finding is expected; `{case}` names the case's module
  bool library = false;  // the finding says a library type lacks a member
};

// Rows mostly come in pairs: one that the compiler rejects, with its code and words, and its
// nearest neighbour that compiles or that the engine cannot be sure of, which must stay silent.
// Every row is a module of the same crate, so the rows share one load and must not clash with one
// another. No row holds a macro call among its items, because such a call would keep other rows
// from reporting anything missing.
const FindingCase kCases[] = {
    // Names in scope.
    {"unknown value", "pub fn f() -> u32 { let count = 1; $0countt + count }", "E0425",
     "cannot find value `countt` in this scope"},
    {"the value declared", "pub fn f() -> u32 { let countt = 1; $0countt }", nullptr, nullptr},
    {"unknown function", "pub fn f() { $0helper(); }", "E0425",
     "cannot find function `helper` in this scope"},
    {"the function declared later in the module", "pub fn f() { $0helper(); }\nfn helper() {}", nullptr,
     nullptr},
    // The compiler reports a type it cannot find under E0425 as well.
    {"unknown type", "pub fn f(s: $0Strng) {}", "E0425", "cannot find type `Strng` in this scope"},
    {"a prelude type", "pub fn f(s: $0String) {}", nullptr, nullptr},
    {"a type parameter", "pub fn f<T>(s: $0T) {}", nullptr, nullptr},
    {"unknown type among type arguments", "pub fn f(v: Vec<$0Strng>) {}", "E0425",
     "cannot find type `Strng` in this scope"},
    {"a type of the crate among type arguments", "pub struct Strng;\npub fn f(v: Vec<$0Strng>) {}", nullptr,
     nullptr},
    {"a glob import the engine cannot read", "use nowhere::*;\npub fn f() { $0helper(); }", nullptr, nullptr},
    {"another macro's call in the body",
     "macro_rules! mine { () => {}; }\npub fn f() { mine!(); $0helper(); }", nullptr, nullptr},
    {"the call of a macro the compiler cannot find either", "pub fn f() { mine!(); $0helper(); }", "E0425",
     "cannot find function `helper` in this scope"},
    {"a cfg on the body", "#[cfg(feature = \"x\")]\npub fn f() { $0helper(); }", nullptr, nullptr},
    {"an item behind a cfg that may bring the name",
     "#[cfg(feature = \"x\")]\nfn helper() {}\npub fn f() { $0helper(); }", nullptr, nullptr},
    {"an attribute macro on the function", "#[tokio::main]\npub fn f() { $0helper(); }", nullptr, nullptr},
    // Paths through modules.
    {"unknown item of a module", "mod m { pub fn g() {} }\npub fn f() { m::$0gg(); }", "E0425",
     "cannot find function `gg` in module `m`"},
    {"the item of the module", "mod m { pub fn g() {} }\npub fn f() { m::$0g(); }", nullptr, nullptr},
    {"unknown type of a module", "mod m { pub struct S; }\npub fn f(s: m::$0T) {}", "E0425",
     "cannot find type `T` in module `m`"},
    {"the type of the module", "mod m { pub struct S; }\npub fn f(s: m::$0S) {}", nullptr, nullptr},
    {"undeclared type before a path", "pub fn f() { let s = $0HashSet::new(); }", "E0433",
     "cannot find type `HashSet` in this scope"},
    {"an item the standard library's module may hold behind its cfgs",
     "pub fn f() { let v = std::vec::$0Vecc::new(); }", nullptr, nullptr},
    {"a lowercase unknown first segment may be a crate", "pub fn f() { let s = $0serde::new(); }", nullptr,
     nullptr},
    // Imports.
    {"unresolved import", "mod m { pub struct S; }\nuse $0self::m::T;", "E0432",
     "unresolved import `self::m::T`"},
    {"the import of an item", "mod m { pub struct S; }\nuse $0m::S;", nullptr, nullptr},
    {"an import from a crate the engine does not read", "use $0somecrate::T;", nullptr, nullptr},
    // Methods.
    {"unknown method of a struct",
     "pub struct S;\nimpl S { pub fn get(&self) {} }\npub fn f(s: S) { s.$0gte(); }", "E0599",
     "no method named `gte` found for struct `S` in the current scope"},
    {"the inherent method", "pub struct S;\nimpl S { pub fn get(&self) {} }\npub fn f(s: S) { s.$0get(); }",
     nullptr, nullptr},
    {"a derive that may write the method",
     "#[derive(Builder)]\npub struct S;\npub fn f(s: S) { s.$0gett(); }", nullptr, nullptr},
    {"a trait method in scope",
     "pub struct S;\ntrait T { fn gett(&self) {} }\nimpl T for S {}\n"
     "pub fn f(s: S) { s.$0gett(); }",
     nullptr, nullptr},
    {"a trait in scope with a blanket impl",
     "pub struct S;\ntrait T { fn gett(&self) {} }\nimpl<X> T for X {}\n"
     "pub fn f(s: S) { s.$0gett(); }",
     nullptr, nullptr},
    {"unknown method of a library type", "pub fn f(v: Vec<u32>) { v.$0lenn(); }", "E0599",
     "no method named `lenn` found for struct `Vec<T>` in the current scope", true},
    {"the library type's method", "pub fn f(v: Vec<u32>) -> usize { v.$0len() }", nullptr, nullptr},
    {"a receiver of a type the engine cannot read",
     "use somecrate::make;\npub fn f() { let s = make(); s.$0lenn(); }", nullptr, nullptr},
    // Fields.
    {"unknown field of a struct", "pub struct P { pub x: i32 }\npub fn f(p: P) -> i32 { p.$0w }", "E0609",
     "no field `w` on type `P`"},
    {"the field", "pub struct P { pub x: i32 }\npub fn f(p: P) -> i32 { p.$0x }", nullptr, nullptr},
    {"unknown field among a standard macro's arguments",
     "pub struct P { pub x: i32 }\npub fn f(p: P) -> Vec<i32> { vec![p.$0w] }", "E0609",
     "no field `w` on type `P`"},
    {"the field through a reference", "pub struct P { pub x: i32 }\npub fn f(p: &P) -> i32 { p.$0x }",
     nullptr, nullptr},
    {"a field behind a cfg",
     "pub struct P { pub x: i32, #[cfg(feature = \"y\")] pub y: i32 }\n"
     "pub fn f(p: P) -> i32 { p.$0y }",
     nullptr, nullptr},
    {"struct literal with an unknown field",
     "pub struct P { pub x: i32 }\npub fn f() -> P { P { x: 1, $0z: 2 } }", "E0560",
     "struct `P` has no field named `z`"},
    {"struct literal missing a field",
     "pub struct P { pub x: i32, pub y: i32 }\npub fn f() -> P { $0P { x: 1 } }", "E0063",
     "missing field `y` in initializer of `P`"},
    // Fields out of sight.
    {"struct literal naming a private field of another module",
     "mod m { pub struct P { pub x: i32, y: i32 } }\npub fn f() -> m::P { m::P { x: 1, $0y: 2 } }", "E0451",
     "field `y` of struct `{case}::m::P` is private"},
    {"struct literal in the struct's own module",
     "mod m { pub struct P { pub x: i32, y: i32 }\npub fn f() -> P { P { x: 1, $0y: 2 } } }", nullptr,
     nullptr},
    {"struct literal in a module below the struct's",
     "pub struct P { x: i32 }\nmod m { pub fn f() -> super::P { super::P { $0x: 2 } } }", nullptr, nullptr},
    {"struct literal naming a field visible in the crate",
     "mod m { pub struct P { pub(crate) y: i32 } }\npub fn f() -> m::P { m::P { $0y: 2 } }", nullptr,
     nullptr},
    {"private field of another module read",
     "mod m { pub struct P { pub x: i32, y: i32 } }\npub fn f(p: &m::P) -> i32 { p.$0y }", "E0616",
     "field `y` of struct `{case}::m::P` is private"},
    {"private field read where a method of that name exists",
     "mod m { pub struct P { y: i32 }\nimpl P { pub fn y(&self) -> i32 { self.y } } }\n"
     "pub fn f(p: &m::P) -> i32 { p.$0y }",
     nullptr, nullptr},
    {"private field read in the struct's module",
     "mod m { pub struct P { y: i32 }\npub fn f(p: &P) -> i32 { p.$0y } }", nullptr, nullptr},
    {"struct literal with the rest from a base",
     "pub struct P { pub x: i32, pub y: i32 }\npub fn f(b: P) -> P { $0P { x: 1, ..b } }", nullptr, nullptr},
    // Argument counts.
    {"a function given too few arguments", "fn two(a: i32, b: i32) {}\npub fn f() { $0two(1); }", "E0061",
     "this function takes 2 arguments but 1 argument was supplied"},
    {"a function given its arguments", "fn two(a: i32, b: i32) {}\npub fn f() { $0two(1, 2); }", nullptr,
     nullptr},
    {"a method given too many arguments",
     "pub struct S;\nimpl S { pub fn one(&self, a: i32) {} }\npub fn f(s: S) { s.$0one(1, 2); }", "E0061",
     "this method takes 1 argument but 2 arguments were supplied"},
    {"a method called by its path, the receiver first",
     "pub struct S;\nimpl S { pub fn one(&self, a: i32) {} }\npub fn f(s: S) { S::$0one(&s, 2); }", nullptr,
     nullptr},
    // Mismatched types.
    {"a let annotation of another type", "pub fn f() { let limit: u32 = $0\"ten\"; }", "E0308",
     "mismatched types\nexpected `u32`, found `&str`"},
    {"an integer literal for an integer annotation", "pub fn f() { let limit: u32 = $010; }", nullptr,
     nullptr},
    {"a clone of a str reference, which copies the reference",
     "pub fn f(h: &str) { let g: u32 = $0h.clone(); }", "E0308",
     "mismatched types\nexpected `u32`, found `&str`"},
    {"a trait's own clone of str, which the lookup takes first",
     "trait C { fn clone(&self) -> u32; }\nimpl C for str { fn clone(&self) -> u32 { 1 } }\n"
     "pub fn f(h: &str) { let g: u32 = $0h.clone(); }",
     nullptr, nullptr},
    {"a reference that derefs to the annotation", "pub fn f(s: &String) { let t: &str = $0s; }", nullptr,
     nullptr},
    {"a value of a type the engine cannot read",
     "use somecrate::make;\npub fn f() { let limit: u32 = $0make(); }", nullptr, nullptr},
    {"an if condition of another type", "pub fn f(n: u32) { if $0n { } }", "E0308",
     "mismatched types\nexpected `bool`, found `u32`"},
    {"a returned tail of another type", "pub fn f() -> u32 { $0true }", "E0308",
     "mismatched types\nexpected `u32`, found `bool`"},
    {"a tail behind `?`", "pub fn f(r: Result<u32, ()>) -> Result<u32, ()> { let v = r?; $0Ok(v) }", nullptr,
     nullptr},
    // Closure parameters against the callee's Fn bound.
    {"a closure parameter of another type than `impl Fn` asks",
     "fn apply(f: impl Fn(u32) -> u32) -> u32 { f(1) }\npub fn g() -> u32 { apply(|$0x: i32| 0) }", "E0631",
     "type mismatch in closure arguments\nexpected closure signature `fn(u32) -> _`\n"
     "   found closure signature `fn(i32) -> _`"},
    {"the closure parameter `impl Fn` asks",
     "fn apply(f: impl Fn(u32) -> u32) -> u32 { f(1) }\npub fn g() -> u32 { apply(|$0x: u32| x) }", nullptr,
     nullptr},
    {"an owned value where the bound on the parameter asks a reference",
     "fn each<F: FnMut(&str)>(mut f: F) { f(\"a\") }\npub fn g() { each(|$0s: String| {}); }", "E0631",
     "type mismatch in closure arguments"},
    {"a reference where the bound names the lifetime",
     "fn each<F: for<'a> FnMut(&'a str)>(mut f: F) { f(\"a\") }\n"
     "pub fn g() { each(|$0s: &str| {}); }",
     nullptr, nullptr},
    {"a reference where the bound's lifetime is the callee's",
     "fn each<'a, F: FnMut(&'a str)>(mut f: F) { f(\"a\") }\npub fn g() { each(|$0s: &'static str| {}); }",
     nullptr, nullptr},
    {"a where clause's FnOnce, the second parameter differing",
     "fn pair<F>(f: F) where F: FnOnce(u8, String) {}\npub fn g() { pair(|a: u8, $0b: u16| {}); }", "E0631",
     "type mismatch in closure arguments\nexpected closure signature `fn(_, String) -> _`\n"
     "   found closure signature `fn(_, u16) -> _`"},
    {"a parameter left to the bound beside one that differs",
     "fn pair<F>(f: F) where F: FnOnce(u8, String) {}\npub fn g() { pair(|a, $0b: u16| {}); }", "E0631",
     "type mismatch in closure arguments\nexpected closure signature `fn(_, String) -> _`\n"
     "   found closure signature `fn(_, u16) -> _`"},
    {"a bound naming the callee's parameter that nothing decides",
     "fn with<T, F: Fn(T)>(f: F) {}\npub fn g() { with(|$0x: u8| {}); }", nullptr, nullptr},
    {"a bound naming the parameter another argument decides",
     "fn with<T, F: Fn(T)>(t: T, f: F) {}\npub fn g() { with(String::new(), |$0x: u8| {}); }", "E0631",
     "type mismatch in closure arguments"},
    {"a literal argument, which the closure's type decides",
     "fn with<T, F: Fn(T)>(t: T, f: F) {}\npub fn g() { with(1, |$0x: u8| {}); }", nullptr, nullptr},
    {"another number of closure parameters",
     "fn apply(f: impl Fn(u32)) {}\npub fn g() { apply(|$0x: i32, y: i32| {}); }", nullptr, nullptr},
    {"a method's bound with the receiver's type argument",
     "pub struct W<T>(T);\nimpl<T> W<T> { pub fn take(self, f: impl FnOnce(T)) {} }\n"
     "pub fn g(w: W<String>) { w.take(|$0x: u16| {}); }",
     "E0631", "type mismatch in closure arguments"},
    {"the method's bound met",
     "pub struct W<T>(T);\nimpl<T> W<T> { pub fn take(self, f: impl FnOnce(T)) {} }\n"
     "pub fn g(w: W<u8>) { w.take(|$0x: u8| {}); }",
     nullptr, nullptr},
    {"a library method's bound", "pub fn g(o: Option<u8>) { o.map(|$0x: bool| 0); }", "E0631",
     "type mismatch in closure arguments"},
    {"an item type that the other closure's return type gives",
     "fn list<I, S, B>(s: S, b: B) where S: Fn() -> I, I: IntoIterator, B: Fn(I::Item) {}\n"
     "pub fn g() { list(|| vec![String::new()], |$0x: u16| {}); }",
     "E0631", "type mismatch in closure arguments"},
    {"the item type the other closure's return type gives",
     "fn list<I, S, B>(s: S, b: B) where S: Fn() -> I, I: IntoIterator, B: Fn(I::Item) {}\n"
     "pub fn g() { list(|| vec![String::new()], |$0x: String| {}); }",
     nullptr, nullptr},
    {"a literal's item type against a closure's of no integer type",
     "fn list<I, S, KF, B>(s: S, k: KF, b: B)\n"
     "where S: Fn() -> I, I: IntoIterator, KF: Fn(&I::Item) -> bool, B: Fn(I::Item) {}\n"
     "pub fn g() { list({ move || vec![3] }, |$0x: &bool| *x, |y| {}); }",
     "E0631", "type mismatch in closure arguments"},
    {"a literal's item type, which the closures' integer type decides",
     "fn list<I, S, KF, B>(s: S, k: KF, b: B)\n"
     "where S: Fn() -> I, I: IntoIterator, KF: Fn(&I::Item) -> bool, B: Fn(I::Item) {}\n"
     "pub fn g() { list({ move || vec![3] }, |$0x: &u8| *x > 0, |y: u8| {}); }",
     nullptr, nullptr},
    {"an alias of the bound's type",
     "type Count = u32;\nfn apply(f: impl Fn(u32)) {}\n"
     "pub fn g() { apply(|$0x: Count| {}); }",
     nullptr, nullptr},
    {"a closure type the engine cannot read",
     "use somecrate::Thing;\nfn apply(f: impl Fn(u32)) {}\npub fn g() { apply(|$0x: Thing| {}); }", nullptr,
     nullptr},
};

// A macro call among a crate's items that the engine cannot expand may write any item, method or
// field of the crate: these cases are a crate of their own, where nothing missing is reported.
const FindingCase kUnexpandedCases[] = {
    {"a macro call among the module's items", "unknown_items!();\npub fn f() { $0helper(); }", nullptr,
     nullptr},
    {"a module whose macro call could write the item",
     "mod m { pub fn g() {} make!(); }\npub fn f() { m::$0gg(); }", nullptr, nullptr},
    {"a method in a crate with a macro call", "pub struct S;\npub fn f(s: S) { s.$0gett(); }", nullptr,
     nullptr},
    {"a field in a crate with a macro call", "pub struct P { pub x: i32 }\npub fn f(p: P) -> i32 { p.$0y }",
     nullptr, nullptr},
};

// The workspace is built once for the whole suite: SetUpTestSuite creates it before the first test
// and TearDownTestSuite deletes it after the last.
class Findings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CaseModules writes each row's text as src/caseN.rs with `$0` cut out, keeps that offset as
    // the row's cursor, and declares every module in lib.rs.
    cases_ = new CaseModules(kCases, [](const FindingCase& c) { return std::string(c.text); });
  }
  static void TearDownTestSuite() { delete cases_; }
  // A raw pointer, null until the suite is set up and owned by the suite's setup and teardown.
  static inline CaseModules* cases_ = nullptr;
};

// Only codes starting with "E0" count, so syntax findings such as "syntax-error" never take part
// in these checks.
bool semantic(const rust_engine::Diagnostic& d) { return d.code.starts_with("E0"); }

// Each case's semantic findings: exactly the one expected, or none.
template <std::size_t N>
void expect_findings(CaseModules& cases, const FindingCase (&table)[N]) {
  auto& ws = cases.ws();
  // When the load fails, load_or_fail returns an empty workspace with no host, and this assert
  // stops the row checks.
  ASSERT_TRUE(ws.host);
  // finish_fill runs before the snapshot is taken, and that one snapshot serves every row.
  ws.host->finish_fill();
  auto a = ws.host->snapshot();
  for (std::size_t i = 0; i < N; ++i) {
    const FindingCase& c = table[i];
    SCOPED_TRACE(c.name);
    // The row's module file id and its `$0` offset.
    const rust_engine::FilePosition at = cases.cursor(i);
    auto answer = a.diagnostics(at.file);
    ASSERT_TRUE(answer.ok());
    std::vector<rust_engine::Diagnostic> found;
    std::copy_if(answer->begin(), answer->end(), std::back_inserter(found), semantic);
    // A silent row fails on any semantic finding and prints the first one.
    if (!c.code) {
      // The found.front() call is only evaluated when the expectation fails, so an empty `found`
      // is never read.
      EXPECT_TRUE(found.empty()) << found.front().code << " " << found.front().message;
      continue;
    }
    // Anything but exactly one finding fails the row and prints the count and the last message;
    // the rest of the row is skipped.
    if (found.size() != 1) {
      ADD_FAILURE() << found.size() << " findings"
                    << (found.empty() ? "" : ", the last: " + found.back().message);
      continue;
    }
    EXPECT_EQ(found[0].code, c.code);
    std::string message = c.message;
    // The first `{case}` (6 characters) becomes the module's name: row 40 expects "field `y` of
    // struct `case40::m::P` is private".
    if (auto at = message.find("{case}"); at != std::string::npos)
      message.replace(at, 6, "case" + std::to_string(i));
    EXPECT_EQ(found[0].message, message);
    // Only the start is compared with the `$0` offset; the end of the range is not checked.
    EXPECT_EQ(found[0].range.start, at.offset);
    EXPECT_EQ(found[0].severity, rust_engine::Severity::kError);
    // Checks that the library_lacks flag on the finding matches the row's `library` flag.
    EXPECT_EQ(found[0].library_lacks, c.library);
  }
}

TEST_F(Findings, EachFindingWhereTheCompilerReportsItAndNoneWhereItCannotBeSure) {
  expect_findings(*cases_, kCases);
}

// These rows get a crate of their own, built by this test. The first row's `unknown_items!();` is
// a macro call among a module's items, and it keeps the method and field rows silent even though
// those rows hold no macro call themselves.
TEST(FindingsBesideMacros, NothingMissingIsReportedWhereAMacroCallCouldWriteIt) {
  CaseModules cases(kUnexpandedCases, [](const FindingCase& c) { return std::string(c.text); });
  expect_findings(cases, kUnexpandedCases);
}

// A body of `count` statements, each `let` using the one before it, between `head` and `tail`.
std::string long_body(const std::string& head, int count, const std::string& tail) {
  // With count 3 the body binds value_0 = 1u32, value_1 = value_0 + 1 and value_2 = value_1 + 1,
  // so the last binding is value_{count-1}. `head` goes before value_0, `tail` after the last let
  // and before the closing brace, and every generated let carries a line comment.
  std::string text = "pub fn f() -> u32 {\n" + head + "    let value_0 = 1u32;\n";
  for (int i = 1; i < count; ++i) {
    text += "    let value_" + std::to_string(i) + " = value_" + std::to_string(i - 1) + " + 1; // running\n";
  }
  return text + tail + "}\n";
}

// Names resolve in a long body as in a short one: the bindings before the place, nearest first, and
// the block's items wherever they stand.
TEST(FindingsInLongBodies, NamesResolveAtTheirPlaceWhateverTheLengthOfTheBody) {
  // Each text stays alive in this array, since the rows below hold c_str() pointers into it; the
  // array must outlive both the rows and the modules built from them.
  const std::string texts[] = {
      long_body("", 5000, "    $0value_5000 + value_4999\n"),
      long_body("", 3000, "    $0value_0 + value_2999\n"),
      long_body("    let shadow = true;\n", 3000,
                "    let shadow = 3u32;\n    let t: u32 = $0shadow;\n    t\n"),
      long_body("    let shadow = 3u32;\n", 3000,
                "    let shadow = true;\n    let t: u32 = $0shadow;\n    t\n"),
      long_body("    let first = $0helper();\n", 3000, "    fn helper() -> u32 { 4 }\n    first\n"),
      long_body("", 3000,
                "    let (a, b) = (value_1, true);\n    match b { c => { let d: u32 = $0c; d + a } }\n"),
      long_body("", 3000, "    let g = |value_2999: bool| { let t: u32 = $0value_2999; t };\n    g(true)\n"),
      long_body("", 3000, "    for value_2999 in [true] { let t: u32 = $0value_2999; }\n    value_1\n"),
      long_body("", 3000, "    let Some(z) = Some(true) else { return 0 };\n    let t: u32 = $0z;\n    t\n"),
  };
  // Row i's text is texts[i]; the expected findings trace each name to its nearest binding before
  // the place, such as the u32 `shadow` beating the bool one declared 3,000 lines earlier.
  FindingCase cases[] = {
      {"an unknown name at the end of the longest body", texts[0].c_str(), "E0425",
       "cannot find value `value_5000` in this scope"},
      {"the name declared at its start", texts[1].c_str(), nullptr, nullptr},
      {"the nearest of two shadowing bindings", texts[2].c_str(), nullptr, nullptr},
      {"the nearest of two shadowing bindings, of another type", texts[3].c_str(), "E0308",
       "mismatched types\nexpected `u32`, found `bool`"},
      {"an item declared at the end of the block", texts[4].c_str(), nullptr, nullptr},
      {"a match arm's binding after a long body", texts[5].c_str(), "E0308",
       "mismatched types\nexpected `u32`, found `bool`"},
      {"a closure's parameter shadowing a binding of the body", texts[6].c_str(), "E0308",
       "mismatched types\nexpected `u32`, found `bool`"},
      {"a loop's binding shadowing a binding of the body", texts[7].c_str(), "E0308",
       "mismatched types\nexpected `u32`, found `bool`"},
      {"a let-else binding after a long body", texts[8].c_str(), "E0308",
       "mismatched types\nexpected `u32`, found `bool`"},
  };
  // A workspace of its own, one module per long body, loaded inside this test.
  CaseModules modules(cases, [](const FindingCase& c) { return std::string(c.text); });
  expect_findings(modules, cases);
}

}  // namespace
}  // namespace kovix::testing
