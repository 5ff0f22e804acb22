// Declarative macros: rules matched in order against a call's token trees, fragments and
// repetitions captured, the transcriber's tokens written back as Rust text with the origin of each.

#include "rust_engine/def/macro_expand.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rust_engine/syntax/syntax.hpp"

namespace kovix::testing {
namespace {

using rust_engine::ExpandLimits;
using rust_engine::ExpansionOrigin;
using rust_engine::MacroExpansion;
using rust_engine::MacroRules;

// Body and call are parsed as if they sat at different file offsets, so each origin's source shows
// which side it came from. The base is subtracted again to index the text.
constexpr std::uint32_t kBodyBase = 100;
constexpr std::uint32_t kCallBase = 5000;
// A Case whose expected text is kNone must fail to expand.
constexpr const char* kNone = nullptr;

// Drops leading and trailing white space and turns each run inside the text into a single space,
// so a layout can be compared token by token. For example, "  a \n b " becomes "a b".
std::string collapse(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Every origin names bytes of the expansion, in order, and maps them to the same text in the
// definition or the call (a `$crate` is written as the caller asked, not as it stands, and a doc
// comment's `doc = "..."` has only the comment to point at).
void expect_origins_map_back(const MacroExpansion& expansion, std::string_view body, std::string_view call,
                             std::string_view dollar_crate, const std::string& name) {
  // Origins must come sorted and must not overlap: each one starts at or after the end of the one
  // before it.
  std::uint32_t last_end = 0;
  for (const ExpansionOrigin& origin : expansion.origins) {
    ASSERT_LE(last_end, origin.start) << name;
    ASSERT_LE(origin.start, origin.end) << name;
    ASSERT_LE(origin.end, expansion.text.size()) << name;
    last_end = origin.end;
    const std::string_view written =
        std::string_view(expansion.text).substr(origin.start, origin.end - origin.start);
    // The origin's `from` picks which text and which base its source is measured against.
    const bool from_call = origin.from == ExpansionOrigin::From::kCall;
    const std::string_view file = from_call ? call : body;
    const std::uint32_t base = from_call ? kCallBase : kBodyBase;
    // Checked first because source and base are unsigned, and subtracting a larger base would wrap
    // around.
    ASSERT_GE(origin.source, base) << name;
    // substr clamps at the end of the file, so an origin running past the end gives a shorter
    // slice and fails the comparison instead of reading out of bounds.
    const std::string_view there = file.substr(origin.source - base, written.size());
    // A written `crate` or `::dep` whose source reads `$crate` passes, because the transcriber
    // replaces that token.
    if (written == dollar_crate && file.substr(origin.source - base).starts_with("$crate")) continue;
    // The attribute a doc comment stands for, written out in part, points at the comment.
    const std::string_view rest = file.substr(origin.source - base);
    if (written != there && (rest.starts_with("//") || rest.starts_with("/*"))) continue;
    EXPECT_EQ(written, there) << name << ": `" << written << "` at " << origin.start;
  }
}

// One expansion case: the macro_rules! body after the name, the call's delimited arguments, and
// the expected text with white space collapsed.
struct Case {
  const char* name;
  const char* body;
  const char* call;
  const char* expected;  // white space collapsed; kNone: the call does not expand
  // Left at -1, the rule index is not checked.
  int rule = -1;         // the rule that matched, when it matters
  // The text that `$crate` is written as. Only the "another crate" case overrides it.
  const char* dollar_crate = "crate";
};

// Grouped as fragments, repetitions, rule order, transcriber specials and malformed calls. Every
// case also runs the origin check, so the positions must be right as well as the text.
const Case kCases[] = {
    // Fragments.
    {"ident", "{ ($name:ident) => { fn $name() {} } }", "(hello)", "fn hello() {}"},
    {"ident takes a keyword but not `_`", "{ ($k:ident) => { $k } }", "(_)", kNone},
    {"raw ident", "{ ($name:ident) => { let $name = 1; } }", "(r#type)", "let r#type = 1;"},
    {"lifetime", "{ ($l:lifetime) => { struct S<$l>(&$l str); } }", "('a)", "struct S<'a>(&'a str);"},
    {"literal with a minus", "{ ($x:literal) => { const X: i32 = $x; } }", "(-5)", "const X: i32 = -5;"},
    {"literal strings and bools", "{ ($($x:literal)*) => { [$($x),*] } }",
     "(\"s\" b'c' true 1.5e3f64 r#\"r\"#)", "[\"s\", b'c', true, 1.5e3f64, r#\"r\"#]"},
    {"literal is no ident", "{ ($x:literal) => { $x } }", "(foo)", kNone},
    {"tt keeps groups", "{ ($($t:tt)*) => { $($t)* } }", "(a + (b * c) [d])", "a + (b * c)[d]"},
    {"block", "{ ($b:block) => { fn f() -> i32 $b } }", "({ let x = 1; x })",
     "fn f() -> i32 { let x = 1; x }"},
    {"block needs braces", "{ ($b:block) => { $b } }", "((1))", kNone},
    {"expr ends at a top-level comma", "{ ($a:expr, $b:expr) => { $a + $b } }", "(f(1, 2), g[0].h)",
     "f(1, 2) + g[0].h"},
    {"expr keeps a closure's commas", "{ ($a:expr, $b:expr) => { ($a, $b) } }", "(|x, y| x + y, 2)",
     "(|x, y| x + y, 2)"},
    {"expr keeps a turbofish's commas", "{ ($a:expr, $b:expr) => { ($a; $b) } }",
     "(HashMap::<u8, u16>::new(), 2)", "(HashMap::<u8, u16>::new(); 2)"},
    {"expr ends at =>", "{ ($($k:expr => $v:expr),*) => { $(m.insert($k, $v);)* } }",
     "(1 => \"a\", 2 => \"b\")", "m.insert(1, \"a\"); m.insert(2, \"b\");"},
    {"exprs side by side", "{ ($($n:expr)+) => { $([0u8; $n];)+ } }",
     "(0 N f(x) -2 S { a: 1 } if a {} else {} x)",
     "[0u8; 0]; [0u8; N]; [0u8; f(x) - 2]; [0u8; S { a: 1 }]; [0u8; if a {} else {}]; [0u8; x];"},
    {"expr_2021", "{ ($e:expr_2021) => { $e } }", "(if a { 1 } else { 2 })", "if a { 1 } else { 2 }"},
    {"ty with nested generics", "{ ($t:ty, $u:ty) => { type A = $t; type B = $u; } }",
     "(HashMap<String, Vec<u8>>, &'static [u8])",
     "type A = HashMap<String, Vec<u8>>; type B = &'static [u8];"},
    {"ty ends at =>", "{ ($t:ty => $e:expr) => { let _: $t = $e; } }", "(Option<fn(u8) -> u8> => None)",
     "let _: Option<fn(u8) -> u8> = None;"},
    {"ty ends at as", "{ ($t:ty as $u:ty) => { impl From<$t> for $u {} } }", "(u8 as u32)",
     "impl From<u8> for u32 {}"},
    {"path", "{ ($p:path) => { impl $p for S {} } }", "(std::fmt::Debug)", "impl std::fmt::Debug for S {}"},
    {"pat takes top-level alternatives", "{ ($p:pat => $e:expr) => { match x { $p => $e, _ => 0 } } }",
     "(Some(1) | Some(2) => 1)", "match x { Some(1) | Some(2) => 1, _ => 0 }"},
    {"pat_param ends at |", "{ ($($p:pat_param)|+) => { matches!(x, $($p)|+) } }", "(A | B(_) | C { .. })",
     "matches!(x, A | B(_) | C { .. })"},
    {"pat ends at if", "{ ($p:pat if $g:expr) => { if let $p = v { $g } else { false } } }",
     "(Some(n) if n > 2)", "if let Some(n) = v { n > 2 } else { false }"},
    {"stmt", "{ ($($s:stmt);* $(;)?) => { fn f() { $($s;)* } } }", "(let x = 1; x + 1; fn g() {};)",
     "fn f() { let x = 1; x + 1; fn g() {}; }"},
    {"item", "{ ($($i:item)*) => { mod m { $($i)* } } }",
     "(#[inline] pub fn a() -> u8 { 1 } struct S; impl S { fn b(&self) {} } use std::fmt::{self, Debug}; m! "
     "{ x })",
     "mod m { #[inline] pub fn a() -> u8 { 1 } struct S; impl S { fn b(&self) {} } use std::fmt::{self, "
     "Debug}; "
     "m! { x } }"},
    {"vis restricted", "{ ($v:vis fn $n:ident) => { $v fn $n() {} } }", "(pub(crate) fn a)",
     "pub(crate) fn a() {}"},
    {"vis empty", "{ ($v:vis fn $n:ident) => { $v fn $n() {} } }", "(fn b)", "fn b() {}"},
    {"vis before a tuple type", "{ ($v:vis $t:ty) => { $v struct S($t); } }", "(pub (u8, u16))",
     "pub struct S((u8, u16));"},
    {"meta", "{ ($(#[$m:meta])* x) => { $(#[$m])* struct X; } }",
     "(#[derive(Debug, Clone)] #[cfg(feature = \"std\")] #[doc = \"x\"] #[path::to::attr] x)",
     "#[derive(Debug, Clone)] #[cfg(feature = \"std\")] #[doc = \"x\"] #[path::to::attr] struct X;"},

    // Repetitions.
    {"separator and a trailing one", "{ ($($x:expr),* $(,)?) => { [$($x),*] } }", "(1, 2, 3,)", "[1, 2, 3]"},
    {"no separator", "{ ($($i:ident)*) => { $(let $i = 0;)* } }", "(a b c)",
     "let a = 0; let b = 0; let c = 0;"},
    {"zero iterations", "{ ($($i:ident)*) => { [$($i),*] } }", "()", "[]"},
    {"optional present", "{ ($a:ident $(= $d:expr)?) => { let $a $(= $d)?; } }", "(x = 5)", "let x = 5;"},
    {"optional absent", "{ ($a:ident $(= $d:expr)?) => { let $a $(= $d)?; } }", "(x)", "let x;"},
    {"one or more needs one", "{ ($($a:ident)+) => { $($a)+ } }", "()", kNone},
    {"nested", "{ ($($name:ident: [$($v:expr),*]);*) => { $(const $name: &[i32] = &[$($v),*];)* } }",
     "(A: [1, 2]; B: []; C: [3])",
     "const A: &[i32] = &[1, 2]; const B: &[i32] = &[]; const C: &[i32] = &[3];"},
    {"outer capture inside a repetition", "{ ($t:ident; $($f:ident)*) => { $(impl $f for $t {})* } }",
     "(S; A B)", "impl A for S {} impl B for S {}"},
    {"repetition gives back for what follows", "{ ($($a:ident)* end) => { [$($a),*] } }", "(a b end)",
     "[a, b]"},
    {"mismatched repetition counts", "{ ($($a:ident),* ; $($b:ident),*) => { $(($a, $b))* } }", "(x, y; z)",
     kNone},
    {"lockstep repetition", "{ ($($a:ident),* ; $($b:ident),*) => { $(($a, $b))* } }", "(x, y; z, w)",
     "(x, z) (y, w)"},
    {"variable still repeating", "{ ($($a:ident)*) => { $a } }", "(x)", kNone},
    {"separator that is a word", "{ ($($c:ident)else+) => { $($c)|+ } }", "(a else b else c)", "a | b | c"},

    // Rules.
    {"first matching rule: empty", "{ () => { 0 }; ($x:ident) => { 1 }; ($($t:tt)*) => { 2 } }", "()", "0",
     0},
    {"first matching rule: ident", "{ () => { 0 }; ($x:ident) => { 1 }; ($($t:tt)*) => { 2 } }", "[a]", "1",
     1},
    {"first matching rule: rest", "{ () => { 0 }; ($x:ident) => { 1 }; ($($t:tt)*) => { 2 } }", "{a b}", "2",
     2},
    {"an earlier rule wins over a closer one", "{ ($x:expr) => { e }; ($x:ident) => { i } }", "(a)", "e", 0},
    {"no rule matches", "{ (a) => { 1 }; (b) => { 2 } }", "(c)", kNone},
    {"literal tokens and groups", "{ (@inner [$x:ident] => $y:tt) => { $x($y) } }", "(@inner [f] => 1)",
     "f(1)"},
    {"group delimiters must agree", "{ ([$x:ident]) => { $x } }", "((a))", kNone},
    {"parenthesised rules", "( ($x:ident) => ( $x + 1 ) );", "(a)", "a + 1"},

    // Transcriber specials.
    {"$crate in this crate", "{ () => { $crate::inner!(1) } }", "()", "crate::inner!(1)"},
    {"$crate of another crate", "{ () => { $crate::inner!(1) } }", "()", "::dep::inner!(1)", -1, "::dep"},
    {"$$ writes a dollar", "{ () => { macro_rules! inner { ($$x:expr) => { $$x } } } }", "()",
     "macro_rules! inner { ($x: expr) => { $x } }"},
    {"a metavariable expression fails", "{ ($($x:ident)*) => { ${count(x)} } }", "(a b)", kNone},
    {"an unknown variable is written as it stands", "{ () => { $x } }", "()", "$x"},
    {"a doc comment in the transcriber", "{ () => { /// Made here.\n fn made() {} } }", "()",
     "/// Made here. fn made() {}"},

    // Malformed calls.
    {"unbalanced call", "{ ($($t:tt)*) => {} }", "(a b", kNone},
    {"mismatched delimiters in a call", "{ ($($t:tt)*) => {} }", "(a ]", kNone},
    {"unterminated string in a call", "{ ($($t:tt)*) => {} }", "(\"abc)", kNone},
    {"unterminated comment in a call", "{ ($($t:tt)*) => {} }", "(a /* b)", kNone},
    {"call without delimiters", "{ ($($t:tt)*) => {} }", "a b", kNone},
    {"call with text after it", "{ ($($t:tt)*) => {} }", "(a) b", kNone},
    {"comments are skipped", "{ ($($t:tt)*) => { $($t)* } }",
     "(a // one\n /* two /* nested */ */ b //// four\n)", "a b"},
    {"empty and plain block comments", "{ ($($t:tt)*) => { $($t)* } }", "(/*!*/ /**/ /***/ x)", "/*!*/ x"},
    {"doc comments are attributes to meta", "{ ($(#[$m:meta])* $(#![$i:meta])* x) => { $($m)* $($i)* } }",
     "(/// outer\n//! inner\nx)", "doc = \" outer\" doc = \" inner\""},
};

// Each case is parsed at kBodyBase and expanded at kCallBase, so every origin can be traced back
// by expect_origins_map_back.
TEST(MacroExpand, Cases) {
  for (const Case& c : kCases) {
    auto rules = MacroRules::parse(c.body, kBodyBase);
    ASSERT_TRUE(rules) << c.name;
    auto expansion = rules->expand(c.call, kCallBase, c.dollar_crate);
    if (!c.expected) {
      // The message dereferences the expansion, but gtest builds the message only when the
      // expectation fails, and that is exactly when an expansion exists.
      EXPECT_FALSE(expansion) << c.name << ": " << expansion->text;
      continue;
    }
    ASSERT_TRUE(expansion) << c.name;
    EXPECT_EQ(collapse(expansion->text), c.expected) << c.name << "\n" << expansion->text;
    if (c.rule >= 0) EXPECT_EQ(expansion->rule, static_cast<std::uint32_t>(c.rule)) << c.name;
    // Origins are checked only for cases that expand, since a failed expansion has none.
    expect_origins_map_back(*expansion, c.body, c.call, c.dollar_crate, c.name);
  }
}

// Each text in the list is a definition that must fail to parse: missing or extra parts after a
// rule, unbalanced delimiters, unterminated literals or comments, an empty text, or a matcher
// without delimiters.
TEST(MacroExpand, MalformedDefinitionsDoNotParse) {
  const char* bodies[] = {
      "{ (a) => }",
      "{ (a) }",
      "{ (a) => {} ",
      "{ (a) => {b) }",
      "{ (a) => {} junk }",
      "{ (a) => {} (b) }",
      "\"unterminated",
      "(/* open",
      "",
      "{ (a) => {} } trailing",
      "{ a => {} }",
      "{ (\"a) => {} }",
      "{ ('\\) => {} }",
      "}",
  };
  for (const char* body : bodies) EXPECT_FALSE(MacroRules::parse(body, 0)) << body;
  // `{}` is a valid definition with zero rules, and it refuses every call.
  auto empty = MacroRules::parse("{}", 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rule_count(), 0u);
  EXPECT_FALSE(empty->expand("()", 0, "crate"));
  // A rule that does not read (a fragment without its kind) never matches; the rules after it still do.
  auto rules = MacroRules::parse("{ ($x) => { bad }; ($x:ident) => { good } }", 0);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->rule_count(), 2u);
  // The first rule reads but never matches, so "(a)" falls through to rule 1.
  auto expansion = rules->expand("(a)", 0, "crate");
  ASSERT_TRUE(expansion);
  EXPECT_EQ(expansion->text, "good");
  EXPECT_EQ(expansion->rule, 1u);
}

// Output is compared byte for byte. Doc comments, attributes and top-level items or statements end
// their line; text inside braces stays on one line, with spaces around binary operators and none
// before `(`, `,` or `;`.
TEST(MacroExpand, PrintsAsARustProgrammerWrites) {
  struct Printed {
    const char* body;
    const char* call;
    const char* text;  // exact
  };
  // The last four cases feed punctuation and literals to adjacent metavariables. For example, `-$a
  // -$b .$b` with `-` and `.` must print "- - -. . .", never "--" or "..".
  const Printed cases[] = {
      {"{ ($(#[$m:meta])* $v:vis struct $n:ident;) => { $(#[$m])* $v struct $n; } }",
       "(/// Docs here.\n/// More.\n#[derive(Clone)]\npub struct S;)",
       "/// Docs here.\n/// More.\n#[derive(Clone)]\npub struct S;"},
      {"{ ($(#[$m:meta])* fn $n:ident) => { $(#[$m])* fn $n() {} } }", "(/** Block docs. */ fn f)",
       "/** Block docs. */\nfn f() {}"},
      // Captured token by token, a doc comment still comes out whole; cut apart, it is an attribute.
      {"{ ($($t:tt)*) => { mod m { $($t)* } } }", "(//! Inner.\n/// Outer.\nfn f() {})",
       "mod m {\n//! Inner.\n/// Outer.\nfn f() {} }"},
      {"{ (# $a:tt) => { #[allow(x)] $a } }", "(/// Cut.\n)", "#[allow(x)]\n[doc = \" Cut.\"]"},
      {"{ ($($t:tt)*) => { $($t)* } }",
       "(fn f(a: &mut Vec<u8>, b: &[u8]) -> Option<&'a str> { a.push(-b[0]); None })",
       "fn f(a: &mut Vec<u8>, b: &[u8]) -> Option<&'a str> { a.push(-b[0]); None }"},
      {"{ ($($t:tt)*) => { $($t)* } }", "(let x = !y && *z || -w - -v; let r = 0..n; println!(\"{}\", x?);)",
       "let x = !y && *z || -w - -v;\nlet r = 0..n;\nprintln!(\"{}\", x?);"},
      {"{ ($($t:tt)*) => { $($t)* } }", "(impl<T: ?Sized> Tr for Box<T> where T: Fn(u8) {} struct A;)",
       "impl<T: ?Sized> Tr for Box<T> where T: Fn(u8) {}\nstruct A;"},
      {"{ ($($t:tt)*) => { $($t)* } }", "(#![allow(x)] #[inline] fn f() { v.iter().map(|x| x + 1) })",
       "#![allow(x)]\n#[inline]\nfn f() { v.iter().map(|x| x + 1) }"},
      // Tokens the transcriber puts side by side stay apart: no `--`, `..` or `'a'`.
      {"{ ($a:tt $b:tt) => { -$a -$b .$b } }", "(- .)", "- - -. . ."},
      {"{ ($l:lifetime $c:literal) => { $l$c $c$c } }", "('a 'b')", "'a 'b' 'b' 'b'"},
      {"{ ($a:ident $b:literal) => { $a$b $b$a } }", "(r \"s\")", "r \"s\" \"s\" r"},
      {"{ ($a:tt) => { $a= <$a- $a/ } }", "(<)", "< = < < - </"},
  };
  // Unlike Cases, there is no collapse: the exact text, line breaks included, is compared, and the
  // origins are then checked as well.
  for (const Printed& c : cases) {
    auto rules = MacroRules::parse(c.body, kBodyBase);
    ASSERT_TRUE(rules) << c.body;
    auto expansion = rules->expand(c.call, kCallBase, "crate");
    ASSERT_TRUE(expansion) << c.call;
    EXPECT_EQ(expansion->text, c.text) << c.call;
    expect_origins_map_back(*expansion, c.body, c.call, "crate", c.call);
  }
}

// The bases 40 and 300 stand for the two files' offsets. Each source must be the token's byte in
// its own text plus that base.
TEST(MacroExpand, OriginsNameTheCallAndTheDefinition) {
  // The definition sits at byte 40 of its file and the call at byte 300 of another.
  const std::string body = "{ ($name:ident, $t:ty) => { fn $name() -> $t { 0 } } }";
  const std::string call = "(answer, u32)";
  auto rules = MacroRules::parse(body, 40);
  ASSERT_TRUE(rules);
  auto expansion = rules->expand(call, 300, "crate");
  ASSERT_TRUE(expansion);
  ASSERT_EQ(expansion->text, "fn answer() -> u32 { 0 }");
  // Finds the first occurrence of the written text and returns the origin that covers its first
  // byte. "0" is unique in "fn answer() -> u32 { 0 }", so it finds the body's literal.
  auto origin_at = [&](std::string_view written) {
    const auto at = static_cast<std::uint32_t>(expansion->text.find(written));
    for (const ExpansionOrigin& origin : expansion->origins) {
      if (origin.start <= at && at < origin.end) return origin;
    }
    ADD_FAILURE() << "no origin for " << written;
    return ExpansionOrigin{};
  };
  EXPECT_EQ(origin_at("answer").from, ExpansionOrigin::From::kCall);
  // `answer` sits at byte 1 of "(answer, u32)", so its source is 301.
  EXPECT_EQ(origin_at("answer").source, 300u + call.find("answer"));
  EXPECT_EQ(origin_at("u32").source, 300u + call.find("u32"));
  EXPECT_EQ(origin_at("fn").from, ExpansionOrigin::From::kDefinition);
  EXPECT_EQ(origin_at("fn").source, 40u + body.find("fn"));
  EXPECT_EQ(origin_at("0").source, 40u + body.find("0"));
  // The tokens are fn, answer, (, ), ->, u32, {, 0 and }: nine in all, one origin each.
  EXPECT_EQ(expansion->origins.size(), 9u) << "one per token written";
}

// The body is overwritten with '#' after parsing, then the parsed rules are copied and the
// original is dropped. The expansion must still write "kept", so the rules must not depend on the
// caller's buffer.
TEST(MacroExpand, RulesOutliveTheirText) {
  std::optional<MacroRules> rules;
  {
    std::string body = "{ ($x:ident) => { let $x = \"kept\"; } }";
    rules = MacroRules::parse(body, 0);
    body.assign(body.size(), '#');
  }
  ASSERT_TRUE(rules);
  const MacroRules copy = *rules;
  rules.reset();
  auto expansion = copy.expand("(v)", 0, "crate");
  ASSERT_TRUE(expansion);
  EXPECT_EQ(expansion->text, "let v = \"kept\";");
}

// Concatenates `piece` `times` times; 0 gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// The first limit caps output bytes (per the message below); the second caps match work. Each
// captured token is written eight times, so 100 `x` tokens become 800 `x` tokens. These need
// separating to stay apart, which comes to more than 1000 bytes.
TEST(MacroExpand, LimitsEndExpansionsEarly) {
  auto fan_out = MacroRules::parse("{ ($($t:tt)*) => { $($t $t $t $t $t $t $t $t)* } }", 0);
  ASSERT_TRUE(fan_out);
  const std::string small = "(" + repeated("x ", 100) + ")";
  EXPECT_TRUE(fan_out->expand(small, 0, "crate"));
  EXPECT_FALSE(fan_out->expand(small, 0, "crate", ExpandLimits{1000, 1'000'000})) << "past max_output_bytes";
  // 20,000 tokens written eight times each, at 8 letters apiece, already make 1,280,000 bytes,
  // more than 1 MiB (1,048,576).
  const std::string huge = "(" + repeated("abcdefgh ", 20'000) + ")";
  EXPECT_FALSE(fan_out->expand(huge, 0, "crate")) << "past the default 1 MiB";

  // Three greedy repetitions that must give back tokens for a `!` that never comes: cubic work.
  auto ambiguous = MacroRules::parse("{ ($($a:tt)* $($b:tt)* $($c:tt)* !) => {} }", 0);
  ASSERT_TRUE(ambiguous);
  EXPECT_FALSE(ambiguous->expand("(" + repeated("x ", 400) + ")", 0, "crate"));
  EXPECT_TRUE(ambiguous->expand("(x x x !)", 0, "crate"));
  // A cap of 5 steps is too small even for the four-token call, so a match that would succeed is
  // refused as well.
  EXPECT_FALSE(ambiguous->expand("(x x x !)", 0, "crate", ExpandLimits{1 << 20, 5}));

  // Nesting past the limit is refused rather than recursed into.
  auto tt = MacroRules::parse("{ ($($t:tt)*) => { $($t)* } }", 0);
  ASSERT_TRUE(tt);
  // 100,000 levels of nesting must fail without overflowing the stack, both as a call and inside a
  // definition.
  const std::string deep = repeated("(", 100'000) + repeated(")", 100'000);
  EXPECT_FALSE(tt->expand(deep, 0, "crate"));
  EXPECT_FALSE(MacroRules::parse("{ (" + deep + ") => {} }", 0));
  // Repetitions in a row recurse too: thousands of them end the match, not the stack.
  auto many = MacroRules::parse("{ (" + repeated("$($a:tt)* ", 5000) + ") => {} }", 0);
  ASSERT_TRUE(many);
  EXPECT_FALSE(many->expand("(x)", 0, "crate"));
  // 200 levels stay within the nesting limit and expand normally.
  const std::string fine = repeated("[", 200) + repeated("]", 200);
  EXPECT_TRUE(tt->expand("(" + fine + ")", 0, "crate"));
}

// The shape of core's cfg_if! macro: internal rules reached by recursion through `$crate`.
constexpr const char* kCfgIf = R"({
    (
        $(
            if #[cfg( $i_meta:meta )] { $( $i_tokens:tt )* }
        ) else+
        else { $( $e_tokens:tt )* }
    ) => {
        $crate::cfg_if! {
            @__items () ;
            $(
                (( $i_meta ) ( $( $i_tokens )* )) ,
            )+
            (() ( $( $e_tokens )* )) ,
        }
    };

    (
        if #[cfg( $i_meta:meta )] { $( $i_tokens:tt )* }
        $(
            else if #[cfg( $e_meta:meta )] { $( $e_tokens:tt )* }
        )*
    ) => {
        $crate::cfg_if! {
            @__items () ;
            (( $i_meta ) ( $( $i_tokens )* )) ,
            $(
                (( $e_meta ) ( $( $e_tokens )* )) ,
            )*
        }
    };

    // Collects the cfgs seen so far, so that each later branch can negate them.
    (@__items ( $( $_:meta , )* ) ; ) => {};
    (
        @__items ( $( $no:meta , )* ) ;
        (( $( $yes:meta )? ) ( $( $tokens:tt )* )) ,
        $( $rest:tt , )*
    ) => {
        #[cfg(all(
            $( $yes , )?
            not(any( $( $no ),* ))
        ))]
        $crate::cfg_if! { @__identity $( $tokens )* }

        $crate::cfg_if! {
            @__items ( $( $no , )* $( $yes , )? ) ;
            $( $rest , )*
        }
    };

    (@__identity $( $tokens:tt )* ) => {
        $( $tokens )*
    };
})";

// The call inside `crate::cfg_if! ...` at the start of an expansion's text.
std::string inner_call(const std::string& text) {
  // Takes the first open delimiter in the text and returns its whole token tree. If there is none,
  // or the tree is unbalanced, it returns an empty string. The first delimiter may belong to an
  // attribute, so callers cut the text first.
  const std::size_t open = text.find_first_of("({[");
  if (open == std::string::npos) return {};
  auto length = rust_engine::token_tree_length(std::string_view(text).substr(open));
  return length ? text.substr(open, *length) : std::string{};
}

// Each expansion's inner call is fed back by hand to step through the recursion. Rule indexes
// follow the definition: 0 with else, 1 without, 2 empty items, 3 items, 4 identity.
TEST(MacroExpand, CfgIfExpandsStepByStep) {
  auto rules = MacroRules::parse(kCfgIf, 0);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->rule_count(), 5u);
  const std::string call =
      "{ if #[cfg(unix)] { fn a() {} } else if #[cfg(feature = \"x\")] { fn b() {} } else { fn c() {} } }";
  auto first = rules->expand(call, 0, "crate");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rule, 0u);
  EXPECT_EQ(collapse(first->text),
            "crate::cfg_if! { @__items(); ((unix) (fn a() {})), ((feature = \"x\") (fn b() {})), (() (fn c() "
            "{})), }");

  // The first text starts with `crate::cfg_if!`, so its first delimiter is the `{` of the @__items
  // call, which matches rule 3.
  auto second = rules->expand(inner_call(first->text), 0, "crate");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->rule, 3u);
  EXPECT_EQ(collapse(second->text),
            "#[cfg(all(unix, not(any())))] crate::cfg_if! { @__identity fn a() {} } crate::cfg_if! { "
            "@__items(unix,); "
            "((feature = \"x\") (fn b() {})), (() (fn c() {})), }");

  // The second text opens with `#[cfg(...)]`, whose `[` would come first, so it is cut at the
  // first `crate::cfg_if!`, the @__identity call.
  const std::size_t identity = second->text.find("crate::cfg_if!");
  auto items = rules->expand(inner_call(second->text.substr(identity)), 0, "crate");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->text, "fn a() {}");

  auto without_else = rules->expand("{ if #[cfg(test)] { use x; } }", 0, "crate");
  ASSERT_TRUE(without_else);
  EXPECT_EQ(without_else->rule, 1u);
  EXPECT_EQ(collapse(without_else->text), "crate::cfg_if! { @__items(); ((test) (use x;)), }");
  // With no branches left, rule 2 matches and writes nothing.
  auto done = rules->expand("{ @__items (unix, test,) ; }", 0, "crate");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->text, "");
}

// The shape of core's integer-method macros: named arguments, literals and types put into
// documented methods.
TEST(MacroExpand, IntegerMethodMacroShape) {
  // Named arguments, two doc comments and a `#[doc = concat!(...)]` attribute. The concat! and
  // stringify! calls inside the transcriber are written out with their arguments substituted, not
  // expanded.
  constexpr const char* kUintImpl = R"({
    (Self = $SelfT:ty, ActualT = $ActualT:ident, BITS = $BITS:literal, MAX = $MaxV:expr $(,)?) => {
        /// The size of this integer type in bits.
        #[doc = concat!("assert_eq!(", stringify!($SelfT), "::BITS, ", stringify!($BITS), ");")]
        pub const BITS: u32 = $BITS;

        /// Returns the number of ones in the binary representation of `self`.
        #[inline(always)]
        pub const fn count_ones(self) -> u32 {
            intrinsics::ctpop(self as $ActualT) as u32
        }

        pub const fn checked_add(self, rhs: Self) -> Option<Self> {
            let (a, b) = self.overflowing_add(rhs);
            if b { None } else { Some(a) }
        }

        pub const fn max_value() -> Self { $MaxV }
    };
})";
  auto rules = MacroRules::parse(kUintImpl, 0);
  ASSERT_TRUE(rules);
  auto expansion = rules->expand("{ Self = u16, ActualT = u16, BITS = 16, MAX = !0, }", 0, "crate");
  ASSERT_TRUE(expansion);
  EXPECT_EQ(
      expansion->text,
      "/// The size of this integer type in bits.\n"
      "#[doc = concat!(\"assert_eq!(\", stringify!(u16), \"::BITS, \", stringify!(16), \");\")]\n"
      "pub const BITS: u32 = 16;\n"
      "/// Returns the number of ones in the binary representation of `self`.\n"
      "#[inline(always)]\n"
      "pub const fn count_ones(self) -> u32 { intrinsics::ctpop(self as u16) as u32 }\n"
      "pub const fn checked_add(self, rhs: Self) -> Option<Self> { let (a, b) = self.overflowing_add(rhs); "
      "if b { None } else { Some(a) } }\n"
      "pub const fn max_value() -> Self { !0 }");
  // The trailing comma is optional through `$(,)?`, so the only thing that fails here is
  // `sixteen`, an ident where a literal fragment is required.
  EXPECT_FALSE(rules->expand("{ Self = u16, ActualT = u16, BITS = sixteen, MAX = !0 }", 0, "crate"))
      << "BITS must be a literal";
}

// Debian's rust-src, where it is installed: the standard library's own macros and calls.
std::filesystem::path library_root() { return "/usr/lib/rustlib/src/rust/library"; }

// Read in binary mode, so byte offsets match the file on disk exactly.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The offset is where the body's opening delimiter sits in its file. Parsing the body at that base
// makes origin sources direct file offsets.
struct Definition {
  std::string name;
  std::uint32_t offset;
  std::string body;
};

// Every `macro_rules! name` outside comments and literals, with the token tree after the name.
std::vector<Definition> definitions_in(const std::string& text) {
  std::vector<Definition> found;
  std::size_t at = 0;
  while ((at = text.find("macro_rules!", at)) != std::string::npos) {
    const std::size_t line = text.rfind('\n', at);
    const std::string_view before = std::string_view(text).substr(line + 1, at - line - 1);
    // 12 is the length of "macro_rules!".
    at += 12;
    if (before.find("//") != std::string_view::npos) continue;  // in a comment or a doc example
    std::size_t name = text.find_first_not_of(" \t\n", at);
    std::size_t open = text.find_first_of("({[", name);
    // No name or delimiter after the keyword means the rest of the file has no definition, so the
    // scan stops.
    if (name == std::string::npos || open == std::string::npos) break;
    auto length = rust_engine::token_tree_length(std::string_view(text).substr(open));
    // A definition whose token tree does not balance is skipped, and the scan continues after its
    // keyword.
    if (!length) continue;
    std::string label = text.substr(name, open - name);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\n')) label.pop_back();
    found.push_back({label, static_cast<std::uint32_t>(open), text.substr(open, *length)});
  }
  return found;
}

// The first definition with that name wins. Gives nullopt if there is none, or if its body does
// not parse.
std::optional<MacroRules> definition_of(const std::string& text, std::string_view name) {
  for (const Definition& d : definitions_in(text)) {
    if (d.name == name) return MacroRules::parse(d.body, d.offset);
  }
  return std::nullopt;
}

// The call `name! {...}` whose text starts with `start`.
std::optional<std::pair<std::uint32_t, std::string>> call_in(const std::string& text,
                                                             std::string_view start) {
  // Only the first occurrence of `start` is used.
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t open = text.find_first_of("({[", at);
  auto length = rust_engine::token_tree_length(std::string_view(text).substr(open));
  if (!length) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(open), text.substr(open, *length)};
}

// ts_node_has_error also counts missing nodes, so this means the parser made no recovery anywhere
// in the text.
bool parses_cleanly(const std::string& text) {
  auto tree = rust_engine::SyntaxTree::parse(text);
  return tree.has_tree() && !ts_node_has_error(tree.root());
}

// Skipped, not failed, on machines without the rust-src sources. Every macro_rules! body in the
// listed files must parse, and more than 40 must be found.
TEST(MacroExpand, StandardLibraryMacros) {
  const auto core = library_root() / "core/src";
  if (!std::filesystem::exists(core / "num/uint_macros.rs"))
    GTEST_SKIP() << "no rust-src at " << library_root();
  std::size_t definitions = 0;
  for (const char* file : {"num/uint_macros.rs", "num/int_macros.rs", "num/mod.rs", "num/wrapping.rs",
                           "internal_macros.rs", "macros/mod.rs"}) {
    const std::string text = read_text(core / file);
    for (const Definition& d : definitions_in(text)) {
      EXPECT_TRUE(MacroRules::parse(d.body, d.offset)) << file << ": macro_rules! " << d.name;
      ++definitions;
    }
  }
  EXPECT_GT(definitions, 40u);

  const std::string uint_macros = read_text(core / "num/uint_macros.rs");
  const std::string num = read_text(core / "num/mod.rs");
  auto uint_impl = definition_of(uint_macros, "uint_impl");
  ASSERT_TRUE(uint_impl);
  auto call = call_in(num, "uint_impl! { u8,");
  ASSERT_TRUE(call);
  // The call is expanded at its own offset in num/mod.rs, so every origin can be checked against
  // the files directly below.
  auto expansion = uint_impl->expand(call->second, call->first, "crate");
  ASSERT_TRUE(expansion);
  EXPECT_NE(expansion->text.find("fn count_ones(self) -> u32"), std::string::npos);
  EXPECT_NE(expansion->text.find("fn pow(self, mut exp: u32) -> Self"), std::string::npos);
  EXPECT_NE(expansion->text.find("/// Returns the number of ones in the binary representation of `self`."),
            std::string::npos);
  // The methods are wrapped in an impl block, since they parse only as associated items.
  EXPECT_TRUE(parses_cleanly("impl u8 {\n" + expansion->text + "\n}"));
  for (const ExpansionOrigin& origin : expansion->origins) {
    const std::string_view written =
        std::string_view(expansion->text).substr(origin.start, origin.end - origin.start);
    const std::string& file = origin.from == ExpansionOrigin::From::kCall ? num : uint_macros;
    // `crate` stands for `$crate` in the definition, so it has no equal text to compare against.
    if (written == "crate") continue;
    ASSERT_EQ(written, std::string_view(file).substr(origin.source, written.size()));
  }

  // Every integer type's call expands into methods that parse.
  auto int_impl = definition_of(read_text(core / "num/int_macros.rs"), "int_impl");
  ASSERT_TRUE(int_impl);
  std::size_t calls = 0;
  // "int_impl! {" also matches inside "uint_impl! {"; a preceding 'u' picks the unsigned
  // definition. The step of 11 is the length of the pattern.
  for (std::size_t at = 0; (at = num.find("int_impl! {", at)) != std::string::npos; at += 11) {
    const bool unsigned_call = at > 0 && num[at - 1] == 'u';
    const std::size_t name_start = unsigned_call ? at - 1 : at;
    // The name must follow a space or a newline, so longer names ending in these letters, and a
    // name at the very start of the file, are skipped.
    if (name_start == 0 || (num[name_start - 1] != ' ' && num[name_start - 1] != '\n')) continue;
    auto each = call_in(num.substr(at), "int_impl! {");
    ASSERT_TRUE(each);
    // Expanded at offset 0, since the call is cut from a substring; here only parsing is checked,
    // not origins.
    auto methods = (unsigned_call ? *uint_impl : *int_impl).expand(each->second, 0, "crate");
    ASSERT_TRUE(methods) << each->second;
    EXPECT_TRUE(parses_cleanly("impl T {\n" + methods->text + "\n}")) << each->second;
    ++calls;
  }
  EXPECT_GE(calls, 12u);

  // An expansion's text is a call again: wrapping_impl! writes forward_ref_binop! calls.
  const std::string wrapping = read_text(core / "num/wrapping.rs");
  auto wrapping_impl = definition_of(wrapping, "wrapping_impl");
  auto forward = definition_of(read_text(core / "internal_macros.rs"), "forward_ref_binop");
  auto wrapping_call = call_in(wrapping, "wrapping_impl! { usize");
  ASSERT_TRUE(wrapping_impl && forward && wrapping_call);
  auto impls = wrapping_impl->expand(wrapping_call->second, wrapping_call->first, "crate");
  ASSERT_TRUE(impls);
  EXPECT_NE(impls->text.find("impl const Add for Wrapping<i128>"), std::string::npos);
  const std::size_t nested = impls->text.find("forward_ref_binop!");
  ASSERT_NE(nested, std::string::npos);
  // The forward_ref_binop! call is cut from the expansion text itself, showing that an expansion
  // can be read again as a call.
  auto nested_call = call_in(impls->text.substr(nested), "forward_ref_binop!");
  ASSERT_TRUE(nested_call);
  auto binop = forward->expand(nested_call->second, 0, "crate");
  ASSERT_TRUE(binop);
  // "Wrapping<usize> >" keeps the two closing angle brackets apart, so they are not printed as a
  // `>>` shift token.
  EXPECT_NE(binop->text.find("impl<'a> const Add<Wrapping<usize> > for &'a Wrapping<usize>"),
            std::string::npos)
      << binop->text;
}

}  // namespace
}  // namespace kovix::testing
