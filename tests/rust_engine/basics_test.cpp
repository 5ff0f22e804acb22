// The engine's ground layer: path normalisation of the virtual file system, the line index's
// UTF-16 columns, and the grammar check.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/def/item_tree.hpp"
#include "rust_engine/syntax/line_index.hpp"
#include "rust_engine/syntax/parent_memo.hpp"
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

// The grammar reads 2015-edition `try!(e)` as an error before `!(e)`: a tree whose only errors are
// those keeps every other node as written; any other error, or a missing token, does not.
TEST(Syntax, ErrorsThatAreTryGapsAloneAreTold) {
  const struct {
    const char* name;
    const char* text;
    bool only_gaps;
  } kCases[] = {
      {"no error", "fn f() -> u8 { 1 }", true},
      {"try! calls", "fn f() -> R { let x = try!(g()); h(try!(x), 1); Ok(()) }", true},
      {"try! beside another error", "fn f() { try!(g()); let = ; }", false},
      {"another error only", "fn f() { let = ; }", false},
      {"a missing token", "fn f() { g(1 }", false},
      {"an unclosed body", "fn f() { try!(g());", false},
  };
  for (const auto& c : kCases) {
    SyntaxTree tree = SyntaxTree::parse(c.text);
    ASSERT_TRUE(tree.has_tree()) << c.name;
    EXPECT_EQ(errors_are_try_gaps(tree.root(), tree.text()), c.only_gaps) << c.name;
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

// Every visible node of a tree, in order, with its kind, bytes and points: two trees with the same
// shape give the same text.
std::string shape_of(const SyntaxTree& tree) {
  if (!tree.has_tree()) return "no tree";
  std::string out;
  TSTreeCursor cursor = ts_tree_cursor_new(tree.root());
  for (std::uint32_t depth = 0;;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    TSPoint start = ts_node_start_point(node), end = ts_node_end_point(node);
    out += std::string(depth, ' ') + ts_node_type(node) + " " + std::to_string(ts_node_start_byte(node)) +
           "-" + std::to_string(ts_node_end_byte(node)) + " " + std::to_string(start.row) + ":" +
           std::to_string(start.column) + "-" + std::to_string(end.row) + ":" + std::to_string(end.column) +
           "\n";
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return out;
      }
      --depth;
    }
  }
}

// With a memo open, every node's parent is the one the tree gives, whichever node is asked first:
// in trees with errors, missing tokens, macro calls and nodes the grammar hides.
TEST(Syntax, ParentsFromTheMemoAreTheTreesOwn) {
  const char* texts[] = {
      "mod m { pub struct S<T: Clone>(T); impl<T> S<T> { fn f(&self) -> Option<&T> { Some(&self.0) } } }\n",
      "fn g(x: u8) -> u8 { let v = vec![x; 2]; match v[0] { 0 => 1, n if n > 3 => { n * 2 } _ => x } }\n",
      "fn broken( { let a = ; if a { b. } }\nstruct After { x: u8 }\n",
      "macro_rules! m { ($e:expr) => { $e + 1 }; }\nfn f() { m!(2); 'l: loop { break 'l; } }\n",
      "fn f() { let x = (1, [2, 3], S { a, ..d }); x.0.1 }",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SyntaxTree tree = SyntaxTree::parse(text);
    ASSERT_TRUE(tree.has_tree());
    std::vector<TSNode> nodes;
    std::vector<TSNode> todo{tree.root()};
    while (!todo.empty()) {
      TSNode n = todo.back();
      todo.pop_back();
      nodes.push_back(n);
      for (TSNode c : children(n)) todo.push_back(c);
    }
    for (bool deepest_first : {false, true}) {
      ParentMemo memo(tree.root());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        TSNode n = deepest_first ? nodes[nodes.size() - 1 - i] : nodes[i];
        TSNode expected = ts_node_parent(n);
        TSNode got = parent_of(n);
        ASSERT_EQ(is_null(got), is_null(expected)) << kind_name(n) << " at " << range_of(n).start;
        if (!is_null(got))
          EXPECT_TRUE(ts_node_eq(got, expected)) << kind_name(n) << " at " << range_of(n).start;
      }
    }
  }
}

// An edit inside one token that stays the same kind of token keeps the tree, its ranges moved, and
// is not parsed (the root then still carries the edit's mark); every other edit is parsed. Either
// way the tree must be the one a fresh parse of the new text gives, also as the start of the next
// reparse.
TEST(Syntax, EditsInsideATokenGiveTheTreeOfAParse) {
  std::string block = "fn view() {\n    let mut s = Vec::new();\n";
  for (int i = 0; i < 40; ++i) block += "    s.push(text(\"row " + std::to_string(i) + "\"));\n";
  block += "}\n";
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = block;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> texts;  // reparsed in turn; whether the tree is kept
  };
  const std::vector<Case> cases = {
      {"a letter typed, changed and deleted inside a name",
       {{"fn f() { let value = 1; }", false},
        {"fn f() { let vaXlue = 1; }", true},
        {"fn f() { let vaYlue = 1; }", true},
        {"fn f() { let value = 1; }", true}}},
      {"letters added at a name's end",
       {{"fn f() { let v = a; }", false},
        {"fn f() { let v = ab; }", true},
        {"fn f() { let v = ab_1; }", true}}},
      {"type, field and shorthand names",
       {{"struct P { x: Strin } fn f(p: P) -> u8 { p.fiel; P { xy } }", false},
        {"struct P { x: String } fn f(p: P) -> u8 { p.fiel; P { xy } }", true},
        {"struct P { x: String } fn f(p: P) -> u8 { p.field; P { xy } }", true},
        {"struct P { x: String } fn f(p: P) -> u8 { p.field; P { xyz } }", true}}},
      {"a name in a macro call's tokens",
       {{"fn f() { println!(\"{}\", valu); }", false}, {"fn f() { println!(\"{}\", value); }", true}}},
      {"a name grown into a keyword or a primitive type",
       {{"fn f() { let x: u = fo; }", false},
        {"fn f() { let x: u8 = fo; }", false},
        {"fn f() { let x: u8 = for; }", false}}},
      {"a name grown into the word of a macro definition",
       {{"macro_rule! m { () => {} }", false}, {"macro_rules! m { () => {} }", false}}},
      {"a name that a quote or a hash follows",
       {{"fn f() { let x = a#[b]; }", false}, {"fn f() { let x = ab#[b]; }", false}}},
      {"a name with other characters",
       {{"fn f() { let caf = 1; }", false},
        {"fn f() { let ca\xc3\xa9 = 1; }", false},
        {"fn f() { let r#type = 1; }", false},
        {"fn f() { let r#typed = 1; }", false}}},
      {"digits of a number, and a number made a float or given a suffix",
       {{"fn f() { let x = 10; }", false},
        {"fn f() { let x = 120; }", true},
        {"fn f() { let x = 1_20; }", true},
        {"fn f() { let x = 1_2.0; }", false},
        {"fn f() { let x = 1_2.05; }", false},
        {"fn f() { let x = 12u8; }", false},
        {"fn f() { let x = 123u8; }", false}}},
      {"characters of a string, a line break among them",
       {{"fn f() { let s = \"change 1\"; }", false},
        {"fn f() { let s = \"change 22\"; }", true},
        {"fn f() { let s = \"change \n22\"; }", true},
        {"fn f() { let s = \"chan\"ge \n22\"; }", false}}},
      {"a backslash or a quote typed in a string, and a raw string",
       {{"fn f() { let s = \"ab\"; let r = r\"ab\"; }", false},
        {"fn f() { let s = \"a\\b\"; let r = r\"ab\"; }", false},
        {"fn f() { let s = \"a\\b\"; let r = r\"a#b\"; }", false}}},
      {"a tree with an error elsewhere",
       {{"fn f( { let value = 1; }", false}, {"fn f( { let valuex = 1; }", false}}},
      {"a token of its own replaced", {{"fn f() { a + b }", false}, {"fn f() { a - b }", false}}},
      {"a long block of name-led statements, then a statement added",
       {{block, false},
        {with("row 17", "row 170"), true},
        {with("row 17", "row 1700"), true},
        {with("row 17\"));", "row 1700\")); s.clear();"), false},
        {with("row 17\"));", "row 1700\")); s.clears();"), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntaxTree tree = SyntaxTree::parse(c.texts.front().first);
    for (std::size_t i = 1; i < c.texts.size(); ++i) {
      SCOPED_TRACE(i);
      const SyntaxTree before = tree;
      tree = tree.reparse(c.texts[i].first);
      ASSERT_TRUE(tree.has_tree());
      EXPECT_EQ(shape_of(tree), shape_of(SyntaxTree::parse(c.texts[i].first)));
      EXPECT_EQ(ts_node_has_changes(tree.root()), c.texts[i].second);
      ASSERT_NE(tree.change(), nullptr);
      EXPECT_EQ(tree.change()->from, before.id());
      EXPECT_EQ(shape_of(before), shape_of(SyntaxTree::parse(c.texts[i - 1].first)));  // untouched
    }
  }
}

// Random keystrokes over a module of many kinds of tokens, each reparsed from the tree before it:
// every tree must be that of a fresh parse, and many of them kept without a parse.
TEST(Syntax, RandomKeystrokesGiveTheTreesOfFreshParses) {
  const std::string start = R"rs(//! Module docs.
#![allow(dead_code)]
use std::collections::HashMap as Map;
macro_rules! square { ($x:expr) => { $x * $x }; }
#[derive(Debug, Clone)]
pub struct Point<'a, T: Copy, const N: usize> { pub x: T, label: &'a str, raw: [u8; N] }
impl<'a, T: Copy + Into<f64>, const N: usize> Point<'a, T, N> {
    /// A doc comment.
    pub fn norm(&self) -> f64 { let v: f64 = self.x.into(); (v * v).sqrt() }
    fn label(&self) -> &'a str { self.label }
}
fn main() {
    let mut names = Map::new();
    names.insert("one", 1u8);
    let c = 'x'; let b = b'y'; let r = r#"raw "text""#; let f = 1.5e3; let h = 0xff_u32;
    let total: u64 = (0..10).map(|i| i * 2).sum();
    println!("total {} {:?} {}", total, names.get("one"), square!(3));
    'outer: for i in 0..3 { if i == 2 { break 'outer; } }
    let s = format!("{c}{b}{r}{f}{h}"); // trailing comment
    /* block */ let _ = s.len();
}
)rs";
  const std::string pool = "abxyz_019\"'\\#!. \n{}(),;:r";
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  std::string text = start;
  SyntaxTree tree = SyntaxTree::parse(text);
  int kept = 0;
  for (int step = 0; step < 600; ++step) {
    // Back to the start once the text has an error: the edits stay near real code.
    if (ts_node_has_error(tree.root())) {
      text = start;
      tree = tree.reparse(text);
    }
    const std::size_t at = next(static_cast<std::uint32_t>(text.size()));
    switch (next(6)) {
      case 0:
        text.insert(at, 1, pool[next(static_cast<std::uint32_t>(pool.size()))]);
        break;
      case 1:
        text.erase(at, 1 + next(2));
        break;
      case 2:
        text[at] = pool[next(static_cast<std::uint32_t>(pool.size()))];
        break;
      default:
        // A letter typed after a letter: the common keystroke.
        if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) text.insert(at, 1, 'q');
        break;
    }
    SCOPED_TRACE(text);
    tree = tree.reparse(text);
    const bool kept_now = tree.has_tree() && ts_node_has_changes(tree.root());
    kept += kept_now;
    // Where the text has an error, the parser's recovery may take another way over an old tree
    // than over none: such trees are not compared unless the tree was kept.
    const SyntaxTree fresh = SyntaxTree::parse(text);
    if (kept_now || !ts_node_has_error(fresh.root()))
      ASSERT_EQ(shape_of(tree), shape_of(fresh)) << "step " << step;
  }
  EXPECT_GT(kept, 60);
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

// A search parses a text with parts blanked by skipping them: every node, its offsets and its
// points (rows, and columns in bytes), must be what a parse of the whole blanked text gives. The
// parts between ⟨ and ⟩ are blanked, line breaks kept.
TEST(Syntax, BlankedPartsSkippedGiveTheTreeOfTheBlankedText) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"bodies and a macro call's arguments",
       "fn a() -> u8 {⟨ let x = 1; x + 2 ⟩}\nstruct S { f: u8 }\n"
       "impl S { fn get(&self) -> u8 {⟨\n    self.f\n⟩} }\nitems!(⟨ fn made() {} ⟩);\nconst K: u8 = 3;\n"},
      {"characters of several bytes before and inside the parts",
       "fn é() {⟨ let s = \"ünï\ncödé\"; ⟩}\nfn kept() -> char { 'ß' }\n/* ä */ fn last() {⟨ 1 ⟩}\n"},
      {"an error outside the parts, one at the end of the text",
       "fn broken( {⟨ x ⟩}\nstruct ; fn end() {⟨ y\n ⟩}"},
      {"parts side by side, one empty", "fn a() {⟨⟩}fn b() {⟨ 1 ⟩}\nfn c() -> [u8; 2] {⟨ [1, 2] ⟩}"},
      {"try! gaps outside the parts",
       "fn r() -> Result<u8, ()> { let v = try!(Ok(1)); Ok(v) }\nfn other() {⟨ try!(x); ⟩}\n"},
  };
  auto dump = [](const SyntaxTree& tree) {
    std::string out;
    TSTreeCursor cursor = ts_tree_cursor_new(tree.root());
    for (bool more = true; more;) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      const TSPoint start = ts_node_start_point(node), end = ts_node_end_point(node);
      out += std::string(ts_node_type(node)) + (ts_node_is_missing(node) ? "!" : "") + " " +
             std::to_string(ts_node_start_byte(node)) + "-" + std::to_string(ts_node_end_byte(node)) + " " +
             std::to_string(start.row) + ":" + std::to_string(start.column) + "-" + std::to_string(end.row) +
             ":" + std::to_string(end.column) + "\n";
      if (ts_tree_cursor_goto_first_child(&cursor)) continue;
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (!ts_tree_cursor_goto_parent(&cursor)) {
          more = false;
          break;
        }
      }
    }
    ts_tree_cursor_delete(&cursor);
    return out;
  };
  constexpr std::string_view kOpen = "⟨", kClose = "⟩";
  for (const auto& [name, marked] : cases) {
    SCOPED_TRACE(name);
    std::string text;
    std::vector<TextRange> parts;
    bool inside = false;
    for (std::size_t i = 0; i < marked.size();) {
      if (marked.substr(i, kOpen.size()) == kOpen || marked.substr(i, kClose.size()) == kClose) {
        inside = marked.substr(i, kOpen.size()) == kOpen;
        if (inside) {
          parts.push_back(TextRange{static_cast<std::uint32_t>(text.size()), 0});
        } else {
          parts.back().end = static_cast<std::uint32_t>(text.size());
        }
        i += kOpen.size();
        continue;
      }
      text += inside && marked[i] != '\n' ? ' ' : marked[i];
      ++i;
    }
    const SyntaxTree whole = SyntaxTree::parse(text);
    ASSERT_TRUE(whole.has_tree());
    const SyntaxTree skipped = SyntaxTree::parse_blanked(text, parts);
    ASSERT_TRUE(skipped.has_tree());
    EXPECT_EQ(skipped.text(), text);
    EXPECT_EQ(dump(skipped), dump(whole));
  }
}

}  // namespace
}  // namespace kovix::rust_engine
