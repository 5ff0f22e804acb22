// The view tree: indentation, `if`/`else`, `for`, `match`, `let`, comments, child parameters,
// their errors and the nesting bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/parse_test_helpers.hpp"
#include "component/parser.hpp"

namespace kovix::component {
namespace {

using testing::expect_parse_error;
using testing::parse_ok;

// A compact picture of a tree: `tag(params)[children]`, `if cond{then}else{...}`,
// `for pattern in iterable{...}`, `match scrutinee{arm{...};arm{...}}`, `let`, `//`.
std::string outline(const ViewNodes& nodes);

std::string outline(const ViewNode& node) {
  std::string out;
  if (const auto* e = node.get_if<ViewElement>()) {
    out = e->tag;
    if (e->child_params) out += "(" + *e->child_params + ")";
    if (!e->children.empty()) out += "[" + outline(e->children) + "]";
  } else if (const auto* i = node.get_if<IfNode>()) {
    out = "if " + i->condition + "{" + outline(i->then_children) + "}";
    if (i->else_children) out += "else{" + outline(*i->else_children) + "}";
  } else if (const auto* f = node.get_if<ForNode>()) {
    out = "for " + f->pattern + " in " + f->iterable + "{" + outline(f->children) + "}";
  } else if (const auto* m = node.get_if<MatchNode>()) {
    out = "match " + m->scrutinee + "{";
    for (std::size_t a = 0; a < m->arms.size(); ++a) {
      if (a) out += ";";
      out += m->arms[a].pattern + "{" + outline(m->arms[a].children) + "}";
    }
    out += "}";
  } else if (node.is<LetNode>()) {
    out = "let";
  } else {
    out = "//";
  }
  return out;
}

std::string outline(const ViewNodes& nodes) {
  std::string out;
  for (const auto& node : nodes) {
    if (!out.empty()) out += " ";
    out += outline(node);
  }
  return out;
}

std::string view(std::string_view body) { return "[view]\n" + std::string(body); }

TEST(ViewTree, Shapes) {
  struct Case {
    const char* name;
    std::string body;
    std::string outline;
  };
  const std::vector<Case> cases = {
      {"siblings and children", "col\n    text \"a\"\n\n    text \"b\"\nrow\n", "col[text text] row"},
      {"tab is one column", "col\n\tchild\n grandchild_sibling\n", "col[child grandchild_sibling]"},
      {"child block set by first line", "a\n    b\n        c\n    d\n", "a[b[c] d]"},
      {"if else-if else", "if $open\n    text \"a\"\nelse if $busy\n    text \"b\"\nelse\n    text \"c\"\n",
       "if $open{text}else{if $busy{text}else{text}}"},
      {"plain else without children", "if x\n    a\nelse\n", "if x{a}else{}"},
      {"if without else", "if x\n    a\nrow\n", "if x{a} row"},
      {"else at another indentation is an element", "col\n    if x\n        a\nelse\n", "col[if x{a}] else"},
      {"else after blank lines", "if x\n\nelse\n    b\n", "if x{}else{b}"},
      {"a longer word is no else", "if x\nelsewise\n", "if x{} elsewise"},
      {"keyword must be a whole word", "if(x) box\nlet: a\nformat\nmatcher\nletter\n",
       "box a format matcher letter"},
      {"comment and let", "// note\nlet total = a + b\n/\n", "// let /"},
      {"comment and let take no children", "col\n    // c\n    let x = 1\n    row\n", "col[// let row]"},
      {"for body", "for item in items\n    text\n", "for item in items{text}"},
      {"match arms", "match state\n    Some(x) =>\n        text\n  None =>\nrow\n",
       "match state{Some(x) =>{text};None =>{}} row"},
      {"child parameters", "scroll\n    |viewport|\n    col\n", "scroll(viewport)[col]"},
      {"child parameters after blank line", "scroll\n\n    | a, b |\n\n    col\n", "scroll(a, b)[col]"},
      {"bar line without closing bar is a child", "scroll\n    |viewport\n", "scroll[|viewport]"},
      {"only the first deeper line holds parameters", "scroll\n    col\n    |x|\n", "scroll[col |x|]"},
      {"empty parameters", "list\n    ||\n", "list()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outline(parse_ok(view(c.body)).view), c.outline);
  }
}

TEST(ViewTree, IfOffsetsAndLines) {
  const std::string text = view("if  $open\n    a\nelse   if\t$busy\n    b\nelse\n    c\n");
  const ComponentFile file = parse_ok(text);
  const IfNode& outer = *file.view.at(0).get_if<IfNode>();
  EXPECT_EQ(outer.condition, "$open");
  EXPECT_EQ(outer.line, 2u);
  EXPECT_EQ(text.substr(outer.condition_offset, 5), "$open");
  ASSERT_TRUE(outer.else_children);
  ASSERT_EQ(outer.else_children->size(), 1u);
  const IfNode& inner = *outer.else_children->at(0).get_if<IfNode>();
  EXPECT_EQ(inner.condition, "$busy");
  EXPECT_EQ(inner.line, 4u);
  EXPECT_EQ(text.substr(inner.condition_offset, 5), "$busy");
  ASSERT_TRUE(inner.else_children);
  EXPECT_EQ(inner.else_children->size(), 1u);

  // A condition is needed: a bare `if` is an error on its own line, not code for the compiler.
  expect_parse_error(view("if\n"), "`if` needs a condition: write `if <condition>`", 2);
}

TEST(ViewTree, ForHeaders) {
  struct Case {
    const char* name;
    std::string header;
    std::string pattern;
    std::string iterable;
    std::optional<std::string> key = std::nullopt;
    std::optional<std::string> gap = std::nullopt;
    std::optional<std::string> row_height = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"key and gap", "item in items key item.id gap:8", "item", "items", "item.id", "8"},
      {"pattern keeps its white space", "(i,  row) in rows.iter().enumerate()", "(i,  row)",
       "rows.iter().enumerate()"},
      {"iterable keeps its white space", "x in s.split(\"  \")", "x", "s.split(\"  \")"},
      {"key keeps its white space", "x in xs key a  +  b", "x", "xs", "a  +  b"},
      {"virtual list", "row in rows virtual row_height:32", "row", "rows", std::nullopt, std::nullopt, "32"},
      {"virtual with gap and key", "r in rs key r.id gap:4 virtual row_height:", "r", "rs", "r.id", "4", ""},
      {"virtual as first rest word", "x in virtual row_height:32", "x", "virtual row_height:32"},
      {"gap needs two rest words", "x in gap:4", "x", "gap:4"},
      {"gap", "x in xs gap:4", "x", "xs", std::nullopt, "4"},
      {"empty gap", "x in xs gap:", "x", "xs", std::nullopt, ""},
      {"gap with path separator is no gap", "x in xs gap::a", "x", "xs gap::a"},
      {"key as last word", "x in xs key", "x", "xs key"},
      {"key as first rest word", "x in key y", "x", "key y"},
      {"first in splits", "a in b in c", "a", "b in c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentFile file = parse_ok(view("for " + c.header + "\n    text\n"));
    ASSERT_EQ(file.view.size(), 1u);
    const ForNode* f = file.view[0].get_if<ForNode>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pattern, c.pattern);
    EXPECT_EQ(f->iterable, c.iterable);
    EXPECT_EQ(f->key, c.key);
    EXPECT_EQ(f->gap, c.gap);
    EXPECT_EQ(f->row_height, c.row_height);
    EXPECT_EQ(f->line, 2u);
    EXPECT_EQ(f->children.size(), 1u);
  }
}

TEST(ViewTree, MatchHeaders) {
  struct Case {
    const char* name;
    std::string header;
    std::string scrutinee;
    std::optional<std::string> binding = std::nullopt;
    std::optional<std::string> key = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"binding and key", "state as s key s.id", "state", "s", "s.id"},
      {"as without name", "a as", "a as"},
      {"as not second to last", "a as b c", "a as b c"},
      {"scrutinee keeps its white space", "f(a,  b) as v", "f(a,  b)", "v"},
      {"key keeps its white space", "x key a  b", "x", std::nullopt, "a  b"},
      {"key first is part of scrutinee", "key x", "key x"},
      {"key last is part of scrutinee", "x key", "x key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = view("match  " + c.header + "\n    _ =>\n");
    const ComponentFile file = parse_ok(text);
    ASSERT_EQ(file.view.size(), 1u);
    const MatchNode* m = file.view[0].get_if<MatchNode>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->scrutinee, c.scrutinee);
    EXPECT_EQ(m->binding, c.binding);
    EXPECT_EQ(m->key, c.key);
    EXPECT_EQ(m->scrutinee_offset, 14u);
    ASSERT_EQ(m->arms.size(), 1u);
    EXPECT_EQ(m->arms[0].pattern, "_ =>");
    EXPECT_EQ(m->arms[0].line, 3u);
    EXPECT_EQ(text.substr(m->arms[0].pattern_offset, 4), "_ =>");
  }
}

TEST(ViewTree, LetAndCommentTexts) {
  const std::string text = view("  let total = a + b  \n  //  note \n");
  const ComponentFile file = parse_ok(text);
  ASSERT_EQ(file.view.size(), 2u);
  const LetNode* let = file.view[0].get_if<LetNode>();
  ASSERT_NE(let, nullptr);
  EXPECT_EQ(let->statement, "let total = a + b");
  EXPECT_EQ(let->offset, 9u);
  EXPECT_EQ(file.view[1].get_if<CommentNode>()->text, "//  note");
}

TEST(ViewTree, Errors) {
  const std::string for_usage =
      "expected `for <pattern> in <expr> [key <expr>] [gap:<expr>] [virtual row_height:<expr>]`, got `for ";
  const std::string if_usage = "`if` needs a condition: write `if <condition>`";
  struct Case {
    const char* name;
    std::string body;
    std::string message;
    std::size_t line;
  };
  const std::vector<Case> cases = {
      {"for without row_height", "for row in rows virtual height:32\n",
       for_usage + "row in rows virtual height:32`", 2},
      {"for without pattern", "for in rows\n", for_usage + "in rows`", 2},
      {"for without iterable", "col\n    for x in\n", for_usage + "x in`", 3},
      {"for alone", "for\n", for_usage + "`", 2},
      {"for without in", "for x y\n", for_usage + "x y`", 2},
      {"virtual as last word", "for x in xs virtual\n", for_usage + "x in xs virtual`", 2},
      {"words after virtual", "for x in xs virtual row_height:32 gap:4  key k\n",
       "unexpected `gap:4  key k` after `virtual row_height:32`: write `virtual row_height:<expr>` last on "
       "the `for` line",
       2},
      {"if without condition", "col\n    if\n        text \"a\"\n", if_usage, 3},
      {"if with blank condition", "if  \t\n    a\n", if_usage, 2},
      {"else if without condition", "if x\n    a\nelse if\n    b\n", if_usage, 4},
      {"for with an unclosed pattern", "for (a, in $count\n    text \"a\"\n", for_usage + "(a, in $count`",
       2},
      {"for with a pattern closed twice", "for a) in xs\n", for_usage + "a) in xs`", 2},
      {"match alone", "match\n", "expected `match <expr> [as <name>] [key <expr>]`, got `match `", 2},
      {"match without arms", "match x\nrow\n", "a `match` needs at least one arm", 2},
      {"words after else", "if x\n    a\nelse foo bar\n    b\n",
       "unexpected `foo bar` after `else`: write `else if <condition>` or `else` alone", 4},
      {"text after child parameters", "scroll\n    |v| col\n",
       "unexpected `col` after `|v|`: child parameters stand alone on their line", 3},
      {"error inside nested block", "col\n    row\n        text \"x\n", "unterminated string literal", 4},
      {"error inside else branch", "if x\nelse\n    for\n", for_usage + "`", 4},
      {"error inside match arm", "match x\n    _ =>\n        @c\n            \"t\n",
       "unterminated string literal", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_parse_error(view(c.body), c.message, c.line);
  }
}

// The texts of the Rust code spans of a text that must parse.
std::vector<std::string> rust_code(const std::string& text) {
  auto spans = view_rust_spans(text);
  if (!spans) {
    ADD_FAILURE() << "line " << spans.error().line << ": " << spans.error().message;
    return {};
  }
  std::vector<std::string> out;
  for (const TextSpan& span : *spans) out.push_back(text.substr(span.offset, span.length));
  return out;
}

TEST(ViewRustSpans, TheRustCodeOfTheViewAsWritten) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> code;
  };
  using Code = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"bare and parenthesized values, not names, tags, classes or quoted values",
       "button @c label:\"-\" on_press(|_| count.update(|n| *n -= step)) gap:8 wide w:r\"x\" t:t\"k\"\n",
       Code{"|_| count.update(|n| *n -= step)", "8"}},
      {"a parenthesized value without its padding", "box pad(  4 8 )\n", Code{"4 8"}},
      {"a transition is no Rust", "col pad:4 transition: opacity 200ms ease\n", Code{"4"}},
      {"the text literal is no Rust", "text \"{count}\" size:24\n", Code{"24"}},
      {"let lines whole", "col\n    let shown = format!(\"{}\", count.get())\n",
       Code{"let shown = format!(\"{}\", count.get())"}},
      {"if and else-if conditions", "if $count > 10\n    a\nelse   if  ready()\n    b\nelse\n    c\n",
       Code{"$count > 10", "ready()"}},
      {"for headers, the keywords left out",
       "for (i,  row) in rows.iter() key row.id gap:4 virtual row_height:h\n    a\n",
       Code{"(i,  row)", "rows.iter()", "row.id", "4", "h"}},
      {"a for without options", "for x in xs\n", Code{"x", "xs"}},
      {"match header and arm patterns",
       "match state as s key s.id\n    Some(v) =>\n        text pad:v\n    _ =>\n",
       Code{"state", "s", "s.id", "Some(v) =>", "v", "_ =>"}},
      {"preview bodies too", "col\n[preview \"P\"]\nbox w(x)\n", Code{"x"}},
      {"the literal of build and widget is Rust, trimmed, escapes as written",
       "build \" counter_view(count.clone())? \" pad:4\nbuild r\"f(x)\"\nbuild \"g(\\\"x\\\")\"\n"
       "widget \"my_button\"\nbuild t\"k\"\nbuild\ntext \"f(y)\"\n",
       Code{"counter_view(count.clone())?", "4", "f(x)", "g(\\\"x\\\")", "my_button"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rust_code(view(c.body)), c.code);
  }
  EXPECT_FALSE(view_rust_spans(view("text \"open\n")));
  // Offsets count the bytes before the view, carriage returns included.
  EXPECT_EQ(rust_code("[logic]\r\nlet a = 1;\r\n[view]\r\n\u00e9 w:x\r\n"), Code{"x"});
}

std::string nested(std::size_t levels, std::string_view line) {
  std::string body;
  for (std::size_t i = 0; i < levels; ++i) {
    body.append(i, ' ');
    body += line;
    body += '\n';
  }
  return view(body);
}

TEST(ViewTree, NestingIsBounded) {
  const std::string too_deep = "view is nested too deeply: at most 256 levels";
  EXPECT_TRUE(parse_component(nested(kMaxViewDepth, "col")));
  auto deep = parse_component(nested(kMaxViewDepth + 1, "col"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, too_deep);
  EXPECT_EQ(deep.error().line, kMaxViewDepth + 2);

  // Far deeper input ends in the same error, not in a stack overflow.
  auto very_deep = parse_component(nested(3000, "if x"));
  ASSERT_FALSE(very_deep);
  EXPECT_EQ(very_deep.error().message, too_deep);

  // An `else if` is no nesting: a flat chain far longer than the depth limit parses, with every
  // branch on its own line, offset and children.
  std::string chain = "[view]\nif a\n  text \"0\"\n";
  for (std::size_t i = 1; i <= kMaxElseIfBranches; ++i)
    chain += "else if b\n  text \"" + std::to_string(i) + "\"\n";
  chain += "else\n  text \"last\"\n";
  const auto flat = parse_component(chain);
  ASSERT_TRUE(flat) << flat.error().message;
  const IfNode* branch = flat->view.at(0).get_if<IfNode>();
  for (std::size_t i = 1; i <= kMaxElseIfBranches; ++i) {
    ASSERT_TRUE(branch && branch->else_children && branch->else_children->size() == 1u);
    branch = branch->else_children->front().get_if<IfNode>();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->line, 2 * i + 2);
    EXPECT_EQ(chain.substr(branch->condition_offset, 2), "b\n");
    EXPECT_EQ(testing::element(branch->then_children.at(0)).text, std::to_string(i));
  }
  ASSERT_TRUE(branch->else_children);
  EXPECT_EQ(testing::element(branch->else_children->at(0)).text, "last");

  // The chains of the branches around a line count too, so that the tree's own depth stays bounded.
  std::string long_chain_text = "[view]\nif a\n";
  for (int i = 0; i < 5000; ++i) long_chain_text += "else if b\n";
  auto long_chain = parse_component(long_chain_text);
  ASSERT_FALSE(long_chain);
  const std::string too_long =
      "`else if` chain is too long: at most 1024 branches, the chains around it included";
  EXPECT_EQ(long_chain.error().message, too_long);
  EXPECT_EQ(long_chain.error().line, kMaxElseIfBranches + 3);
  std::string stacked = "[view]\nif a\n";
  for (int i = 0; i < 600; ++i) stacked += "else if b\n";
  stacked += "  if c\n";
  for (int i = 0; i < 600; ++i) stacked += "  else if d\n";
  auto stacked_chains = parse_component(stacked);
  ASSERT_FALSE(stacked_chains);
  EXPECT_EQ(stacked_chains.error().message, too_long);
  EXPECT_EQ(stacked_chains.error().line, 2u + 600 + 1 + (kMaxElseIfBranches - 600) + 1);

  std::string arms = "[view]\n";
  for (std::size_t i = 0; i < 300; ++i) {
    arms.append(i, ' ');
    arms += i % 2 == 0 ? "match x\n" : "_ =>\n";
  }
  auto deep_arms = parse_component(arms);
  ASSERT_FALSE(deep_arms);
  EXPECT_EQ(deep_arms.error().message, too_deep);
}

}  // namespace
}  // namespace kovix::component
