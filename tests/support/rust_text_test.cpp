/*
 * Tests the scanner that reports which Rust literal or comment starts at a byte position.
 * rust_text_at returns the span's end, its kind and whether it was closed, and
 * skip_literal_or_comment must return the same end. Each case is split into before, skipped and
 * after parts: the scan starts where before ends and must stop exactly after skipped. An empty
 * skipped part means nothing is recognised, and the end stays at the start. A second test walks a
 * whole line of code, skipping every span, and keeps only the brackets left outside.
 */
#include "support/rust_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kovix::support {
namespace {

using Kind = RustTextKind;

// The scan starts where `before` ends; `skipped` is what it must step over (empty for nothing).
struct Case {
  // The name is streamed with each failed expectation to identify the case.
  const char* name;
  std::string before;
  std::string skipped;
  std::string after;
  Kind kind;
  bool closed = true;
  // The defaults leave lifetimes off, so a quoted name without a closing quote is nothing, and
  // leave line comments on.
  RustTextOptions options = {};
};

// Each constant sets one option and leaves the rest at their defaults.
constexpr RustTextOptions kLifetimes{.lifetimes = true};
constexpr RustTextOptions kNoLineComments{.line_comments = false};

TEST(RustText, WhatStartsAtAPosition) {
  // With lifetimes off, a quote followed by a name and no closing quote is kNone rather than an
  // open character. A raw string closes only on a quote followed by as many hashes as opened it,
  // so r##"a"# "## runs to its last quote. An r or b that ends a word or begins one is no string
  // prefix.
  const Case cases[] = {
      // Comments.
      {"line comment stops at its line feed", "x ", "// a ) \"", "\ny", Kind::kComment},
      {"line comment at the end", "x ", "// a", "", Kind::kComment},
      {"block comment", "f(", "/* ) */", ")", Kind::kComment},
      {"nested block comments", "", "/* a /* ) */ b */", " c */", Kind::kComment},
      {"block comment over lines", "", "/* (\n) */", "x", Kind::kComment},
      {"unclosed block comment", "", "/* a /* b */", "", Kind::kComment, false},
      {"lone slash", "a ", "", "/ b", Kind::kNone},
      {"slash at the end", "a ", "", "/", Kind::kNone},
      {"line comment off", "f(", "", "// )", Kind::kNone, true, kNoLineComments},
      {"block comment with line comments off", "f(", "/* ) */", ")", Kind::kComment, true, kNoLineComments},
      // Strings.
      {"string", "", "\"ab\"", " x", Kind::kString},
      {"escaped quote", "", R"("\"")", ")", Kind::kString},
      {"escaped backslash", "", R"("a\\")", "\")", Kind::kString},
      {"multi-byte string", "", "\"\u2192)\"", ")", Kind::kString},
      {"unclosed string", "", "\"abc", "", Kind::kString, false},
      {"final backslash", "", "\"ab\\", "", Kind::kString, false},
      {"byte string", "(", "b\")\"", ")", Kind::kString},
      {"C string", "(", "c\")\"", ")", Kind::kString},
      // Raw strings.
      {"raw string keeps backslashes", "", R"(r"a\")", "b\"", Kind::kRawString},
      {"from the quote after r, a plain string", "r", R"("a\"b")", "", Kind::kString},
      {"raw string with hashes", "(", R"x(r#")"#)x", ")", Kind::kRawString},
      {"raw string closes only with its hashes", "", "r##\"a\"# \"##", "x", Kind::kRawString},
      {"byte raw string", "", "br#\"(\"#", ")", Kind::kRawString},
      {"C raw string", "", "cr\"(\"", ")", Kind::kRawString},
      {"unclosed raw string", "", "r#\"a\"", "", Kind::kRawString, false},
      {"r ending a word", "fo", "", "r\"x\"", Kind::kNone},
      {"raw identifier", "", "", "r#type", Kind::kNone},
      {"r alone", "", "", "r + 1", Kind::kNone},
      {"b starting a word", "", "", "break", Kind::kNone},
      // Character literals.
      {"one-byte character", "", "'('", ")", Kind::kCharacter},
      {"escaped apostrophe", "", R"('\'')", ")", Kind::kCharacter},
      {"escaped backslash character", "", R"('\\')", "'", Kind::kCharacter},
      {"unicode escape", "", R"('\u{1F600}')", "", Kind::kCharacter},
      {"two-byte character", "", "'\u00E9'", ")", Kind::kCharacter},
      {"three-byte character", "", "'\u2192'", ")", Kind::kCharacter},
      {"four-byte character", "", "'\U0001F600'", ")", Kind::kCharacter},
      {"byte character", "(", "b'('", ")", Kind::kCharacter},
      {"escaped letter", "", R"('\n')", " x", Kind::kCharacter},
      {"escape at the end", "", "", R"('\n)", Kind::kNone},
      {"name at the end", "", "", "'a", Kind::kNone},
      {"escape left open on its line", "", "", "'\\n\n'", Kind::kNone},
      {"quote at the end", "a ", "", "'", Kind::kNone},
      // Lifetimes and labels.
      {"lifetime read as a name by default", "&", "", "'a str", Kind::kNone},
      {"lifetime", "&", "'a", " str", Kind::kLifetime, true, kLifetimes},
      {"label", "", "'outer", ": loop", Kind::kLifetime, true, kLifetimes},
      {"lifetime before a comma", "<", "'a", ",'b>", Kind::kLifetime, true, kLifetimes},
      {"character literal with lifetimes on", "", "'a'", "a", Kind::kCharacter, true, kLifetimes},
      {"lone quote with lifetimes on", "", "'", " x", Kind::kLifetime, true, kLifetimes},
      // Nothing.
      {"plain byte", "a", "", "bc", Kind::kNone},
      {"at the end", "ab", "", "", Kind::kNone},
  };
  for (const Case& c : cases) {
    // The parts are concatenated, so the expected end is simply before.size() plus skipped.size().
    const std::string text = c.before + c.skipped + c.after;
    const RustTextSpan span = rust_text_at(text, c.before.size(), c.options);
    EXPECT_EQ(span.end, c.before.size() + c.skipped.size()) << c.name;
    EXPECT_EQ(span.kind, c.kind) << c.name;
    EXPECT_EQ(span.closed, c.closed) << c.name;
    // The shorthand must agree with rust_text_at's end in every case.
    EXPECT_EQ(skip_literal_or_comment(text, c.before.size(), c.options), span.end) << c.name;
  }
  // A start past the end of the text is returned as the end, here 9 in a two-byte text.
  EXPECT_EQ(rust_text_at("ab", 9).end, 9u);
}

// A walk that skips what the scanner skips sees exactly the brackets of the code.
TEST(RustText, BracketsOutsideLiteralsAndComments) {
  // Brackets inside the block comment, raw string, character literals, escaped strings, byte
  // string and line comment must all be skipped. That leaves only those of f's parameters, its
  // body, g's call and the loop: "(){(){}}".
  const std::string text =
      "fn f<'a>(x: &'a str) -> char { /* ) */ g(r#\")\"#, '(', '\\'', \"\\\")\", '\u00E9', \"\u2192(\"); "
      "'l: loop {} // }\n b\"(\" }";
  std::string brackets;
  for (std::size_t i = 0; i < text.size();) {
    // When nothing is recognised the scanner returns i itself, and the walk then examines that one
    // byte.
    if (std::size_t end = skip_literal_or_comment(text, i); end != i) {
      i = end;
      continue;
    }
    if (std::string_view("()[]{}").find(text[i]) != std::string_view::npos) brackets += text[i];
    ++i;
  }
  EXPECT_EQ(brackets, "(){(){}}");
}

}  // namespace
}  // namespace kovix::support
