// The engine's ground layer: path normalisation of the virtual file system, the line index's
// UTF-16 columns, and the grammar check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_engine/def/item_tree.hpp"
#include "rust_engine/syntax/line_index.hpp"
#include "rust_engine/syntax/syntax.hpp"
#include "rust_engine/syntax/vfs.hpp"

namespace kovix::rust_engine {
namespace {

TEST(Vfs, NormalisesPathsLexically) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: no normal form
  };
  const Case cases[] = {
      {"/a/b/c.rs", "/a/b/c.rs"},
      {"/a/./b//c.rs", "/a/b/c.rs"},
      {"/a/x/../b/c.rs", "/a/b/c.rs"},
      {"/a/b/", "/a/b"},
      {"/../a", "/a"},
      {"relative/c.rs", nullptr},
      {"/a/\xff.rs", nullptr},
  };
  for (const Case& c : cases) {
    auto n = Vfs::normalize(c.in);
    if (!c.out) {
      EXPECT_FALSE(n.has_value()) << c.in;
    } else {
      ASSERT_TRUE(n.has_value()) << c.in;
      EXPECT_EQ(n->string(), c.out) << c.in;
    }
  }
}

TEST(Vfs, OnePathOneId) {
  Vfs vfs;
  auto a = vfs.intern("/p/src/lib.rs");
  auto b = vfs.intern("/p/src/./lib.rs");
  auto c = vfs.intern("/p/src/main.rs");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(vfs.file_id("/p/x/../src/lib.rs"), a);
  EXPECT_FALSE(vfs.file_id("src/lib.rs").has_value());
  EXPECT_EQ(vfs.path(*c).string(), "/p/src/main.rs");
}

TEST(LineIndex, CountsUtf16UnitsPerCharacter) {
  // é (2 bytes, 1 unit), € (3 bytes, 1 unit), 😀 (4 bytes, 2 units), x: byte column 10 is character 5.
  std::string text = "first\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80xy\n";
  LineIndex index(text);
  EXPECT_EQ(index.line_count(), 3u);
  EXPECT_EQ(index.line_col(6 + 10), (LineCol{1, 10}));
  EXPECT_EQ(index.to_utf16(text, 6 + 10), (LineUtf16{1, 5}));
  EXPECT_EQ(index.to_utf16(text, 3), (LineUtf16{0, 3}));
  EXPECT_EQ(index.to_utf16(text, 1000), (LineUtf16{0, 0}));
  std::uint32_t offset = 0;
  ASSERT_TRUE(index.offset_of(text, LineUtf16{1, 5}, offset));
  EXPECT_EQ(offset, 16u);
  ASSERT_TRUE(index.offset_of(text, LineUtf16{1, 99}, offset));
  EXPECT_EQ(offset, 6u + 11u);  // the end of the line, before its break
  EXPECT_FALSE(index.offset_of(text, LineUtf16{3, 0}, offset));
}

TEST(Syntax, GrammarLoadsAndReparsesIncrementally) {
  ASSERT_TRUE(rust_language().ok()) << rust_language().error();
  SyntaxTree tree = SyntaxTree::parse("fn a() { 1 }\nfn b() {}\n");
  SyntaxTree edited = tree.reparse("fn a() { 12 }\nfn b() {}\n");
  EXPECT_EQ(edited.text(), "fn a() { 12 }\nfn b() {}\n");
  EXPECT_FALSE(ts_node_has_error(edited.root()));
  EXPECT_EQ(named_children(edited.root()).size(), 2u);
  // The old tree is untouched by the edit.
  EXPECT_EQ(text_of(named_children(tree.root())[1], tree.text()), "fn b() {}");
  EXPECT_EQ(text_of(named_children(edited.root())[1], edited.text()), "fn b() {}");
}

TEST(Syntax, BracketNestingIsCountedOutsideLiteralsAndComments) {
  const std::uint32_t n = kMaxBracketNesting;
  auto nest = [](std::uint32_t depth, std::string_view inner = "x") {
    return std::string(depth, '(') + std::string(inner) + std::string(depth, ')');
  };
  const std::string many = std::string(n + 10, '(');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint32_t> passed;
  } cases[] = {
      {"at the limit", nest(n), std::nullopt},
      {"one past it", nest(n + 1), n},
      {"mixed brackets", "fn f() " + std::string(n, '[') + "{" + std::string(n, ']') + "}", 7 + n},
      {"closed ones do not add up", nest(n) + nest(n) + nest(n), std::nullopt},
      {"a string", "\"" + many + "\" " + nest(2), std::nullopt},
      {"a string with escapes", "\"\\\"" + many + "\"", std::nullopt},
      {"a raw string", "r#\"\" " + many + "\"# ()", std::nullopt},
      {"a byte raw string", "br\"" + many + "\"", std::nullopt},
      {"a line comment", "// " + many + "\nfn f() {}", std::nullopt},
      {"a nested block comment", "/* /* */ " + many + " */ ()", std::nullopt},
      {"character literals", "let c = '('; let d = '\\u{28}'; let e = '\u00e9';" + nest(n), std::nullopt},
      {"a lifetime is no character literal", "fn f<'a>(x: &'a u8) " + nest(n + 1), 20 + n},
      {"an identifier ending in r is no raw string", "ar\"" + nest(n + 1) + "\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bracket_nesting_passed(c.text), c.passed);
  }
}

TEST(Syntax, TextsPastTheLimitsGetNoTree) {
  std::string chain = "fn f() { x";
  for (std::uint32_t i = 0; i < kMaxTreeDepth; ++i) chain += ".f()";
  chain += "; }";
  for (const std::string& text : {std::string(kMaxBracketNesting + 1, '('), chain}) {
    SyntaxTree tree = SyntaxTree::parse(text);
    EXPECT_FALSE(tree.has_tree());
    EXPECT_TRUE(tree.too_deep_at().has_value());
    EXPECT_EQ(tree.text(), text);
    // Back within the limits, and past them again, incrementally.
    SyntaxTree shallow = tree.reparse("fn f() {}");
    EXPECT_TRUE(shallow.has_tree());
    EXPECT_FALSE(shallow.too_deep_at().has_value());
    EXPECT_FALSE(shallow.reparse(text).has_tree());
  }
}

// After a reparse the depth limit is checked only below the nodes the parse made, with the heights
// the previous reparse kept for the rest: the answers must stay those of a full parse, also when a
// node taken over unchanged ends up deeper than before, past the limit.
TEST(Syntax, ReparsedTreesMeetTheDepthLimitAsFreshOnes) {
  // Each link of the chain is two levels (a call around a field access).
  std::string chain = "x";
  for (std::uint32_t i = 0; i < kMaxTreeDepth / 2 - 10; ++i) chain += ".f()";
  auto statement = [&](const std::string& before) {
    return "fn f() {\n    let _ = " + before + chain + ";\n}\n";
  };
  const std::string near = statement("");
  const std::string past = statement(std::string(30, '!'));
  const std::string still_within = statement("!");
  const std::string other_statement = near + "fn g() { let y = 1; }\n";
  // A long block of statements that begin with a name: a reparse takes each of them over into new
  // parents, and then the whole block into a deeper nesting.
  auto long_block = [&](int first, int nesting) {
    std::string body = "    s.push(" + std::to_string(first) + ");\n";
    for (int i = 0; i < 60; ++i)
      body += "    s.push(ChildSlot::stat(box_item(x" + std::to_string(i) + ")));\n";
    body += "    let _ = " + chain + ";\n";
    return "fn f() {\n" + std::string(nesting, '{') + body + std::string(nesting, '}') + "\n}\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // reparsed in turn from a parse of the first
  };
  const std::vector<Case> cases = {
      {"operators put before a chain just within the limit, one keeps it within",
       {near, near + " ", still_within, past}},
      {"an edit elsewhere", {near, near + " ", other_statement}},
      {"a long block edited at its start, then nested past the limit",
       {long_block(1, 0), long_block(2, 0), long_block(3, 0), long_block(3, 15), long_block(4, 15)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntaxTree tree = SyntaxTree::parse(c.texts.front());
    for (std::size_t i = 1; i < c.texts.size(); ++i) {
      SCOPED_TRACE(i);
      tree = tree.reparse(c.texts[i]);
      const SyntaxTree fresh = SyntaxTree::parse(c.texts[i]);
      EXPECT_EQ(tree.has_tree(), fresh.has_tree());
      EXPECT_EQ(tree.too_deep_at(), fresh.too_deep_at());
    }
  }
}

// Parses in a transient scope take their memory from the thread's region and leave it there: what
// is read from their trees must be what a parse of the thread's own parser gives, scope after scope
// on the same pages, and the thread's parser must work on afterwards.
TEST(Syntax, TransientParsesReadAsOrdinaryOnes) {
  std::string large = "//! A module.\n";
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    large += "/// Item " + n + ".\n#[cfg(feature = \"f" + n + "\")]\npub struct S" + n +
             " { pub a: u8, b: (u16, pub i32) }\n" + "impl S" + n +
             " { pub fn get(&self) -> u8 { let v = vec![self.a; 3]; v[0] } }\n" + "enum E" + n +
             " { A, #[cfg(unix)] B(u8), C { x: i64 } }\n";
  }
  std::string deep = "fn f() { x";
  for (std::uint32_t i = 0; i < kMaxTreeDepth; ++i) deep += ".f()";
  deep += "; }";
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"a large module", large},
      {"syntax errors", "fn broken( { struct ; impl X for { fn }\nmod m { use a::{b, c::*; }"},
      {"past the depth limit", deep},
      {"empty", ""},
  };
  auto read = [](const SyntaxTree& tree) {
    ItemTree items = build_item_tree(tree);
    std::string out = std::to_string(items.structure_hash) + (tree.has_tree() ? " tree" : " none");
    for (const Item& it : items.items) out += " " + it.name + "@" + std::to_string(it.doc.start);
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, text] : texts) {
      SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
      const std::string expected = read(SyntaxTree::parse(text));
      std::string transient;
      {
        TransientParseScope scope;
        transient = read(SyntaxTree::parse(text));
      }
      EXPECT_EQ(transient, expected);
    }
    if (round == 0) release_transient_parse_memory();
  }
  SyntaxTree after = SyntaxTree::parse("fn a() {}").reparse("fn ab() {}");
  EXPECT_EQ(build_item_tree(after).items.at(0).name, "ab");
}

}  // namespace
}  // namespace kovix::rust_engine
