// The engine's ground layer: path normalisation of the virtual file system, the line index's
// UTF-16 columns, and the grammar check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_engine/line_index.hpp"
#include "rust_engine/syntax.hpp"
#include "rust_engine/vfs.hpp"

namespace kovix::rust_engine {
namespace {

TEST(Vfs, NormalisesPathsLexically) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: no normal form
  };
  const Case cases[] = {
      {"/a/b/c.rs", "/a/b/c.rs"},   {"/a/./b//c.rs", "/a/b/c.rs"}, {"/a/x/../b/c.rs", "/a/b/c.rs"},
      {"/a/b/", "/a/b"},            {"/../a", "/a"},               {"relative/c.rs", nullptr},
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
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // reparsed in turn from a parse of the first
  };
  const std::vector<Case> cases = {
      {"operators put before a chain just within the limit, one keeps it within",
       {near, near + " ", still_within, past}},
      {"an edit elsewhere", {near, near + " ", other_statement}},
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

}  // namespace
}  // namespace kovix::rust_engine
