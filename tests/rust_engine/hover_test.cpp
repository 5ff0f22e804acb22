// Hover: a ```rust block with the signature, then the doc comment.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "rust_engine/ide/render.hpp"

namespace kovix::testing {
namespace {

// Table-driven checks of hover output. Each Case pairs Rust source holding a $0 cursor with the
// exact markdown expected, or with nullptr when no hover may appear. The markdown is a fenced rust
// block holding the shown signature, then, only when doc text exists, a --- rule and that text.
// HoverTest runs both tables through the engine's hover and also requires the answer's range to
// touch the cursor. The DocMarkdown and ShownSignature tests call doc_markdown and shown_signature
// directly, so a rendering failure can be told apart from a failure to resolve the symbol.
struct Case {
  const char* name;
  const char* fixture;
  const char* markup;  // nullptr: no hover
};

// A signature split over lines is joined with single spaces, as "pub fn add(a: i32,\n    b: i32)"
// becomes one line. Doc lines join with newlines. Plain // comments, //// comments and attributes
// between /// lines are skipped without ending the run, and a blank starred line keeps its
// paragraph break, giving "One.\n\nTwo.". A renamed import shows the original item's name and
// docs, and a local shows its inferred type, or no type at all when inference cannot give one.
const Case kCases[] = {
    {"function with docs",
     "/// Adds.\n/// Twice.\npub fn add(a: i32,\n    b: i32) -> i32 { a + b }\nfn f() { ad$0d(1, 2); }",
     "```rust\npub fn add(a: i32, b: i32) -> i32\n```\n\n---\n\nAdds.\nTwice."},
    {"an ordinary comment among the doc lines",
     "// A file comment.\n/// Adds.\n// FIXME: not a doc line\n/// Twice.\n#[inline]\n//// Nor this.\npub fn "
     "add() {}\nfn f() { ad$0d(); }",
     "```rust\npub fn add()\n```\n\n---\n\nAdds.\nTwice."},
    {"struct", "/** A point. */\nstruct Point<T> { x: T }\nfn f(p: Point$0<i32>) {}",
     "```rust\nstruct Point<T>\n```\n\n---\n\nA point."},
    {"tuple struct", "struct Meters(pub f64);\nfn f(m: Meters$0) {}", "```rust\nstruct Meters(pub f64)\n```"},
    {"field", "struct P { /// The x.\n pub x: i32 }\nfn f(p: P) { p.x$0; }",
     "```rust\npub x: i32\n```\n\n---\n\nThe x."},
    {"docs around attributes",
     "/// First.\n#[cfg_attr(x, doc(alias = \"]\"))]\n/// Second.\n#[inline]\nfn f() {}\nfn g() { f$0(); }",
     "```rust\nfn f()\n```\n\n---\n\nFirst.\nSecond."},
    {"a plain comment among the docs is skipped",
     "/// Old.\n// A note.\n/// New.\nfn f() {}\nfn g() { f$0(); }",
     "```rust\nfn f()\n```\n\n---\n\nOld.\nNew."},
    {"block docs with stars", "/**\n * One.\n *\n * Two.\n */\nstruct S;\nfn f(s: S$0) {}",
     "```rust\nstruct S\n```\n\n---\n\nOne.\n\nTwo."},
    {"variant docs",
     "enum E {\n    /// The first.\n    A,\n    /// The second.\n    B,\n}\nfn f() { E::B$0; }",
     "```rust\nB\n```\n\n---\n\nThe second."},
    {"method among documented ones",
     "struct S;\nimpl S {\n    /// Goes.\n    fn go(&self) {}\n    /// Stops.\n    fn stop(&self) {}\n}\nfn "
     "f(s: S) { s.stop$0(); }",
     "```rust\nfn stop(&self)\n```\n\n---\n\nStops."},
    {"renamed import shows the original's docs",
     "mod m {\n    /// Counts.\n    pub fn count() {}\n}\nuse m::count as tally;\nfn f() { tally$0(); }",
     "```rust\npub fn count()\n```\n\n---\n\nCounts."},
    {"local with a literal type", "fn f() { let n = 4u8; n$0; }", "```rust\nlet n: u8\n```"},
    {"local with a struct type", "struct S; fn f() { let s = S; s$0; }", "```rust\nlet s: S\n```"},
    {"local of unknown type", "fn f() { let v = g(); v$0; }", "```rust\nlet v\n```"},
    {"parameter", "fn f(count: usize) { count$0; }", "```rust\ncount: usize\n```"},
    {"self", "struct S; impl S { fn m(&self) { self$0; } }", "```rust\nself: &S\n```"},
    {"method", "struct S; impl S { fn go(&mut self, n: u8) {} } fn f(mut s: S) { s.go$0(1); }",
     "```rust\nfn go(&mut self, n: u8)\n```"},
    {"enum variant", "enum E { Pair(u8, u8) } fn f() { E::Pair$0(1, 2); }", "```rust\nPair(u8, u8)\n```"},
    {"const", "const MAX: u32 = 10;\nfn f() { MAX$0; }", "```rust\nconst MAX: u32 = 10\n```"},
    {"module", "mod util {}\nuse util$0 as u;", "```rust\nmod util\n```"},
    {"macro", "macro_rules! m { () => {} }\nfn f() { m$0!(); }", "```rust\nmacro_rules! m\n```"},
    {"builtin type", "fn f(x: u32$0) {}", "```rust\nu32\n```"},
    {"unknown name", "fn f() { nothing$0(); }", nullptr},
    {"non-ASCII before the cursor", "fn f() { let ü = \"€😀\"; ü$0; }", "```rust\nlet ü: &str\n```"},
};

// Library code as the standard library writes it: attributes on items, on parameters and on
// generic parameters, and doc comments that end in link reference definitions.
const Case kLibraryCases[] = {
    {"attributes before and inside a function",
     "/// Gets.\n#[stable(feature = \"rust1\", since = \"1.0.0\")]\n#[rustc_const_unstable(feature = \"x\", "
     "issue = \"1\")]\n#[must_use]\n#[inline]\npub const fn get(#[rustc_no_mir] index: usize, #[allow(x)] "
     "len: usize) -> usize { index }\nfn f() { ge$0t(1, 2); }",
     "```rust\npub const fn get(index: usize, len: usize) -> usize\n```\n\n---\n\nGets."},
    {"an attribute on a generic parameter of a struct",
     "pub struct Vec<T, #[unstable(feature = \"allocator_api\", issue = \"32838\")] A: Alloc = Global> {\n"
     "    buf: T,\n}\nfn f(v: Vec$0<u8>) {}",
     "```rust\npub struct Vec<T, A: Alloc = Global>\n```"},
    {"an attribute holding brackets and strings in a tuple struct",
     "pub struct W(#[doc(alias = \"]\")] #[cfg_attr(x, rustc_y[\"a\"])] pub u8);\nfn f(w: W$0) {}",
     "```rust\npub struct W(pub u8)\n```"},
    {"a string that looks like an attribute is kept", "const TAG: &str = \"#[x]\";\nfn f() { TAG$0; }",
     "```rust\nconst TAG: &str = \"#[x]\"\n```"},
    {"link reference definitions are dropped and their links read as text",
     "/// Returns a reference to an element, see [`get`] and [the docs][docs].\n///\n/// [`get`]: "
     "../../std/vec/struct.Vec.html#method.get\n/// [docs]: Bar::baz\npub fn at() {}\nfn f() { a$0t(); }",
     "```rust\npub fn at()\n```\n\n---\n\nReturns a reference to an element, see `get` and the docs."},
    {"definitions between paragraphs",
     "/// See [`Vec`].\n///\n/// [`Vec`]: crate::Vec\n///\n/// More.\npub fn g() {}\nfn f() { g$0(); }",
     "```rust\npub fn g()\n```\n\n---\n\nSee `Vec`.\n\nMore."},
    {"inline links and undefined brackets stay",
     "/// [a](https://x.org), [b] and `[c]`.\n///\n/// [c]: C\npub fn g() {}\nfn f() { g$0(); }",
     "```rust\npub fn g()\n```\n\n---\n\n[a](https://x.org), [b] and `[c]`."},
    {"a trait method's where clause that only says Self: Sized",
     "pub trait Iter {\n    #[inline]\n    #[stable(feature = \"rust1\", since = \"1.0.0\")]\n"
     "    fn by_ref(&mut self) -> &mut Self\n    where\n        Self: Sized,\n    {\n        self\n    }\n}\n"
     "fn f<I: Iter>(i: &mut I) { i.by_ref$0(); }",
     "```rust\nfn by_ref(&mut self) -> &mut Self\n```"},
};

// Both tables share this one test body through the Case parameter.
class HoverTest : public ::testing::TestWithParam<Case> {};

TEST_P(HoverTest, ShowsSignatureThenDocs) {
  const Case& c = GetParam();
  EngineFixture fx(c.fixture);
  auto answer = fx.analysis().hover(fx.cursor());
  // The answer is a status holding an optional hover, so "no hover" must come back as an ok, empty
  // answer and never as an error, even for the nullptr rows.
  ASSERT_TRUE(answer.ok());
  // nullptr rows stop here, before the hover is dereferenced.
  if (!c.markup) {
    EXPECT_FALSE(answer->has_value()) << c.name;
    return;
  }
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(answer->has_value()) << c.name;
  EXPECT_EQ((*answer)->markup, c.markup) << c.name;
  // The range must touch the cursor offset, so a hover carrying the right text but reported at
  // another spot still fails.
  EXPECT_TRUE((*answer)->range.touches(fx.cursor().offset)) << c.name;
}

// Two instantiations, so failures are reported under the Symbols or the Library prefix.
INSTANTIATE_TEST_SUITE_P(Symbols, HoverTest, ::testing::ValuesIn(kCases));
INSTANTIATE_TEST_SUITE_P(Library, HoverTest, ::testing::ValuesIn(kLibraryCases));

// Fences with no language, or with only rustdoc-style attributes such as no_run,edition2021,
// become rust blocks. Inside them, a line starting with # after its indentation is dropped, a lone
// # line too, and ## shows as a single #. A fence in another language is left untouched, #
// headings outside fences stay, and an indented fence in a list keeps its indentation.
TEST(DocMarkdown, MarksRustExamplesAndDropsTheirHiddenLines) {
  struct DocCase {
    const char* name;
    const char* doc;
    const char* markdown;
  };
  const DocCase cases[] = {
      {"an example without a language", "Adds.\n\n```\nlet x = 1;\n```", "Adds.\n\n```rust\nlet x = 1;\n```"},
      {"hidden lines", "```\n# fn main() {\nlet x = 1;\n#\n# }\n```", "```rust\nlet x = 1;\n```"},
      {"a doubled hash shows one", "```\n##[derive(Debug)]\nstruct S;\n```",
       "```rust\n#[derive(Debug)]\nstruct S;\n```"},
      {"example attributes", "```no_run,edition2021\nrun();\n```", "```rust\nrun();\n```"},
      {"another language is left alone", "```text\n# not hidden\n```", "```text\n# not hidden\n```"},
      {"headings outside examples stay", "# Examples\n\n```\n# use std::io;\nio::stdin();\n```\n# Panics",
       "# Examples\n\n```rust\nio::stdin();\n```\n# Panics"},
      {"an indented example", "- item\n  ```\n  # hidden\n  shown();\n  ```",
       "- item\n  ```rust\n  shown();\n  ```"},
  };
  // The case name is streamed so a failing row can be identified inside the loop.
  for (const DocCase& c : cases) EXPECT_EQ(rust_engine::doc_markdown(c.doc), c.markdown) << c.name;
}

// Definition lines are removed, and a trailing blank line goes with them, so "Uses
// [`get`].\n\n[`get`]: …" ends as "Uses `get`.". Full, collapsed and shortcut references to a
// defined label become plain text, and labels match without regard to case, as [LABEL] defines
// [label][]. Footnotes, images, inline links, code spans, escaped brackets, undefined labels, text
// inside code fences and a label with no destination all stay as written.
TEST(DocMarkdown, DropsLinkReferenceDefinitions) {
  struct DocCase {
    const char* name;
    const char* doc;
    const char* markdown;
  };
  const DocCase cases[] = {
      {"trailing definitions", "Uses [`get`].\n\n[`get`]: ../../std/vec/struct.Vec.html#method.get",
       "Uses `get`."},
      {"a full reference and a collapsed one", "[text][Label] and [label][].\n\n[LABEL]: x",
       "text and label."},
      {"a definition with a title", "[a].\n[a]: <x y> \"Title\"", "a."},
      {"an indented definition in a list", "- [a]\n\n  [a]: x\n- next", "- a\n\n- next"},
      {"a definition inside a code block is code", "```text\n[a]: x\n```", "```text\n[a]: x\n```"},
      {"a footnote is text", "Note[^1].\n\n[^1]: The note.", "Note[^1].\n\n[^1]: The note."},
      {"a label alone is no definition", "[a]:\nrest", "[a]:\nrest"},
      {"an image and an inline link keep their brackets", "![a][a] [a](b)\n\n[a]: x", "![a][a] [a](b)"},
      {"brackets in a code span stay", "`v[i]` and [i]\n\n[i]: x", "`v[i]` and i"},
      {"an escaped bracket stays", "\\[a] [a]\n\n[a]: x", "\\[a] a"},
  };
  for (const DocCase& c : cases) EXPECT_EQ(rust_engine::doc_markdown(c.doc), c.markdown) << c.name;
}

// Outer #[…] and inner #![…] attributes are cut together with the space after them. Bracket
// matching steps over strings, raw strings and char literals, so "]" inside them does not end an
// attribute. A # inside a char literal or in r#where starts no attribute, and a lifetime such as
// 'a is not read as a char literal. Line breaks collapse to single spaces, and a trailing {, ; or
// comma is trimmed. A where clause goes only when Self: Sized is its sole bound on a function; a
// trait keeps its own, and a word merely containing "where" is untouched.
TEST(ShownSignature, LeavesOutAttributesAndSizedSelfBounds) {
  struct SigCase {
    const char* name;
    const char* source;
    const char* signature;
  };
  const SigCase cases[] = {
      {"an attribute on a parameter", "fn f(#[rustc_x] a: u8, #[allow(unused)]\n    b: u8) -> u8 {",
       "fn f(a: u8, b: u8) -> u8"},
      {"an inner attribute", "fn f() #![inline] ", "fn f()"},
      {"an attribute on a generic parameter", "unsafe impl<#[may_dangle] T, A: Alloc> Drop for Vec<T, A> ",
       "unsafe impl<T, A: Alloc> Drop for Vec<T, A>"},
      {"nested brackets and a closing bracket in a string", "fn f(#[a(b[\"]\"], c = ')')] x: u8)",
       "fn f(x: u8)"},
      {"a raw string in an attribute", "fn f(#[a(r#\"]\"#)] x: u8)", "fn f(x: u8)"},
      {"a lifetime next to an attribute", "fn f<'a>(#[a] x: &'a u8)", "fn f<'a>(x: &'a u8)"},
      {"a character literal", "const C: char = '#';", "const C: char = '#'"},
      {"a raw identifier is no attribute", "fn r#where(x: u8)", "fn r#where(x: u8)"},
      {"a sized self bound alone",
       "fn by_ref(&mut self) -> &mut Self\n    where\n        Self: Sized,\n    {",
       "fn by_ref(&mut self) -> &mut Self"},
      {"a sized self bound without a comma", "fn count(self) -> usize where Self: Sized;",
       "fn count(self) -> usize"},
      {"a sized self bound among others keeps the clause",
       "fn sum<S>(self) -> S\nwhere\n    Self: Sized,\n    S: Sum<Self::Item>,\n{",
       "fn sum<S>(self) -> S where Self: Sized, S: Sum<Self::Item>"},
      {"another bound on self", "fn f(&self) where Self: Clone,", "fn f(&self) where Self: Clone"},
      {"an unsized self bound stays", "fn f(&self) where Self: ?Sized", "fn f(&self) where Self: ?Sized"},
      {"a where clause of a struct", "pub struct S<T>(T)\nwhere\n    T: Copy,;",
       "pub struct S<T>(T) where T: Copy"},
      {"a trait's own sized bound stays", "pub trait Tr where Self: Sized {",
       "pub trait Tr where Self: Sized"},
      {"a name containing where", "fn somewhere(nowhere: u8) -> u8", "fn somewhere(nowhere: u8) -> u8"},
  };
  for (const SigCase& c : cases) EXPECT_EQ(rust_engine::shown_signature(c.source), c.signature) << c.name;
}

}  // namespace
}  // namespace kovix::testing
