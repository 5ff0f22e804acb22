// The library's sources read with the unstable syntax the grammar cannot take blanked: the bytes
// of each such construct turn to blanks, and nothing else changes.

#include "rust_engine/syntax/library_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rust_engine/syntax/syntax.hpp"

namespace kovix::rust_engine {
namespace {

// Checks library_text_for_parse against a table of snippets. Each unstable construct the grammar
// rejects (`~const`, `impl const`, `box` expressions, `auto trait`, attributes on parenthesized or
// tuple expressions) must come back as spaces of the same length. Everything else must come back
// unchanged, including the same words inside strings, comments, raw identifiers and macro
// fragments. has_error parses a text with SyntaxTree and reports an error when there is no tree or
// the root holds an error node; it is used to show both that each output parses and that each
// blanked input did not.
bool has_error(const std::string& text) {
  SyntaxTree tree = SyntaxTree::parse(text);
  // A missing tree counts as an error, so a failed parse cannot pass as clean output.
  return !tree.has_tree() || ts_node_has_error(tree.root());
}

// Walks the whole table in one test, naming the row in each message.
TEST(LibraryText, BlanksExactlyTheConstructsTheGrammarCannotTake) {
  struct Case {
    const char* name;
    const char* text;
    const char* blanked;  // the same length; nullptr: unchanged
  };
  // Each blanked text replaces exactly the construct's bytes with spaces and keeps newlines: `box`
  // on a line of its own becomes three spaces before the same newline.
  const Case cases[] = {
      {"a ~const bound", "fn f<T: ~const Clone>() {}", "fn f<T:        Clone>() {}"},
      {"~const bounds in a where clause", "const fn f<T>() where T: ~const Clone + ~const Drop {}",
       "const fn f<T>() where T:        Clone +        Drop {}"},
      {"impl const", "impl const Default for S {}", "impl       Default for S {}"},
      {"impl const after generics", "impl<T: ~const Clone, F: Fn() -> T> const From<T> for S<T> {}",
       "impl<T:        Clone, F: Fn() -> T>       From<T> for S<T> {}"},
      {"box before an expression", "fn f() { g(box x) }", "fn f() { g(    x) }"},
      {"box before a struct literal", "fn f() { let p = box Node { a: 1 }; }",
       "fn f() { let p =     Node { a: 1 }; }"},
      {"box on a line of its own", "fn f() -> Box<u8> {\n    box\n    1\n}",
       "fn f() -> Box<u8> {\n       \n    1\n}"},
      {"auto trait", "pub unsafe auto trait Send {}", "pub unsafe      trait Send {}"},
      {"an attribute on a parenthesized expression",
       "fn f() { (#[cfg_attr(not(bootstrap), rustc_box)]\n    Box::new(x))\n    .into() }",
       "fn f() { (                                      \n    Box::new(x))\n    .into() }"},
      {"attributes on a tuple's elements", "fn f() { (a, #[x] #[y(\"]\")] b) }",
       "fn f() { (a,                b) }"},
      {"an attribute on a returned parenthesized expression", "fn f() { return (#[a] x); }",
       "fn f() { return (     x); }"},
      // What the grammar reads, or what is no code, stays.
      {"attributes on call arguments", "fn f() { g(#[a] x, #[b] y); v.m(#[c] z) }", nullptr},
      {"attributes on tuple fields and variants", "struct S(#[a] pub T);\nenum E { Some(#[a] T) }", nullptr},
      {"attributes on parameters", "fn f(#[a] x: u8) {}", nullptr},
      {"attributes in a macro's matcher and transcriber",
       "macro_rules! m { ( #[$a:meta] $e:expr ) => { (#[$a] $e) }; }", nullptr},
      {"attributes in a macro call", "fn f() { m!((#[a] x)); }", nullptr},
      {"const generics of an impl", "impl<const N: usize> S<N> {}", nullptr},
      {"a const item after an impl", "impl S {}\nconst X: u8 = 1;", nullptr},
      {"a raw identifier box", "fn f(r#box: u8) -> u8 { r#box }", nullptr},
      {"box as a field and a macro fragment", "macro_rules! m { ($box:expr) => { $box }; }", nullptr},
      {"a string", "const S: &str = \"~const T, impl const X, box x, (#[a] y)\";", nullptr},
      {"a raw string", "const S: &str = r##\"box x \"# ~const\"##;", nullptr},
      {"a character literal", "const C: char = '\\''; const D: char = '~';", nullptr},
      {"comments", "// box x ~const T\n/* impl const X /* nested */ auto trait */ fn f() {}", nullptr},
      {"a doc comment", "/// `(#[rustc_box] Box::new(x))` and `box x`\nfn f() {}", nullptr},
  };
  for (const Case& c : cases) {
    std::string out = library_text_for_parse(c.text);
    // A nullptr row expects its input back byte for byte.
    const std::string want = c.blanked ? c.blanked : c.text;
    // Checks the row itself, not the function: blanking keeps every byte offset, so a row whose
    // two texts differ in length is inconsistent, and ASSERT stops there.
    ASSERT_EQ(std::string(c.text).size(), want.size()) << c.name << ": a case of the table";
    EXPECT_EQ(out, want) << c.name;
    // The output must parse cleanly whether or not anything was blanked.
    EXPECT_FALSE(has_error(out)) << c.name;
    // Each blanked construct is one the grammar does not read.
    if (c.blanked) EXPECT_TRUE(has_error(c.text)) << c.name;
  }
}

}  // namespace
}  // namespace kovix::rust_engine
