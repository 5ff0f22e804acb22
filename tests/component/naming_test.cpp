/*
 * Table-driven tests for the naming helpers: case conversion, prefixed constant names, the Rust
 * identifier check, whole-word search in code text, finding signal and memo bindings in logic, and
 * turning a path into one flat name. Each case names the single rule it pins down. In the word
 * tests, contains_word and add_whole_words are also checked to agree on every text.
 */
#include "component/naming.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kovix::component {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string want;
};

// Only ASCII letters and digits are kept, in lower case. A space, tab, '-', '.' or '_' separates
// words, runs of separators become one "_", and separators at either end are dropped. A leading
// digit gets "_" only when it is the first character of the input, so "9lives" gives "_9lives" but
// "-9lives" gives "9lives". A dropped character such as '$' does not cancel a pending separator.
TEST(Naming, SnakeCase) {
  const TextCase cases[] = {
      {"two words", "Hello World", "hello_world"},
      {"hyphen and dot", "my-comp.beta", "my_comp_beta"},
      {"separator runs and ends", "__a__b__", "a_b"},
      {"no split at case change", "MyComponent", "mycomponent"},
      {"acronym", "XMLParser", "xmlparser"},
      {"leading digit", "9lives", "_9lives"},
      {"digit after separator", "-9lives", "9lives"},
      {"lone digit", "7", "_7"},
      {"underscore digit", "_7", "7"},
      {"non-ascii dropped", "Café Bar", "caf_bar"},
      {"blanks around", "  Leading and trailing  ", "leading_and_trailing"},
      {"mixed separator run", "a - b", "a_b"},
      {"tab separates", "a\tb", "a_b"},
      {"line feed does not separate", "a\nb", "ab"},
      {"nbsp does not separate", "a\u00A0b", "ab"},
      {"dropped keeps pending separator", "a-$b", "a_b"},
      {"empty", "", ""},
      {"nothing kept", "-_. $", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(to_snake_case(c.input), c.want) << c.name;
}

// The first letter of each word is upper-cased and the rest is kept. A digit at the start of the
// result gets "_" even after separators, so "_7" stays "_7", unlike in snake case. A dropped
// character does not split a word, so "a$b" gives "Ab".
TEST(Naming, PascalCase) {
  const TextCase cases[] = {
      {"snake", "user_card", "UserCard"},
      {"blank", "hello world", "HelloWorld"},
      {"inner case kept", "myHTML", "MyHTML"},
      {"leading digit", "3d_view", "_3dView"},
      {"digit ends word start", "a_1b", "A1b"},
      {"separator then digit first", "-9lives", "_9lives"},
      {"dropped character does not split", "a$b", "Ab"},
      {"blank splits", "a b", "AB"},
      {"non-ascii dropped", "café", "Caf"},
      {"non-ascii first letter dropped", "élan vital", "LanVital"},
      {"lone digit", "7", "_7"},
      {"underscore digit", "_7", "_7"},
      {"hyphenated stem", "my-card.v2", "MyCardV2"},
      {"empty", "", ""},
      {"nothing kept", "__", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(to_pascal_case(c.input), c.want) << c.name;
}

TEST(Naming, PrefixedConstName) {
  EXPECT_EQ(prefixed_const_name("COLOR_", "primary-dark"), "COLOR_PRIMARY_DARK");
  EXPECT_EQ(prefixed_const_name("SIZE_", "Card Gap 2"), "SIZE_CARD_GAP_2");
  // The name is snake-cased and upper-cased, so "9x" becomes "_9X" after the prefix, giving
  // "RAW__9X".
  EXPECT_EQ(prefixed_const_name("RAW_", "9x"), "RAW__9X");
  EXPECT_EQ(prefixed_const_name("COLOR_", ""), "COLOR_");
  EXPECT_EQ(prefixed_const_name("lower-", "a"), "lower-A");  // the prefix is copied unchanged
}

TEST(Naming, RustIdentifier) {
  // A lone "_" and keywords such as "fn" pass; only ASCII letters, digits and "_" are accepted,
  // with no leading digit.
  for (const char* yes : {"_", "fn", "x1", "_private", "CamelCase", "a_b_9", "a1_B"}) {
    EXPECT_TRUE(is_rust_identifier(yes)) << yes;
  }
  for (const char* no : {"", "1x", "1a", "a-b", "\u00E9", "a\u00E9", "a b", " a", "a$"}) {
    EXPECT_FALSE(is_rust_identifier(no)) << "'" << no << "'";
  }
}

TEST(Naming, ContainsWord) {
  struct Case {
    const char* text;
    const char* word;
    bool want;
  };
  // A word must be bounded by bytes that cannot be part of an identifier. Text inside string
  // literals, raw strings, line comments and block comments is skipped. A quoted span counts as a
  // character literal only if it holds one character, and a lifetime such as 'a is not a literal.
  // Matching is case-sensitive.
  const Case cases[] = {
      {"count + 1", "count", true},
      {"'c' + count", "count", true},
      {"f(count)", "count", true},
      {"x.count", "count", true},
      {"count", "count", true},
      {"\u00E9count\u00E9", "count", true},  // non-ASCII bytes are boundaries
      {"counter + 1", "count", false},
      {"a_count", "count", false},
      {"count2", "count", false},
      {"let s = \"count\";", "count", false},
      {"let s = \"a\\\"count\";", "count", false},
      {"x // count", "count", false},
      {"x // c\ncount", "count", true},  // a line comment ends at its line
      {"x /* count */ y", "count", false},
      {"r\"count\"", "count", false},
      {"'a' 'count'", "count", true},  // several characters make no character literal
      {"Count", "count", false},
      {"", "count", false},
      {"\"unclosed count", "count", false},
      {"f::<'a>(count)", "count", true},  // a lifetime is not a literal
      {"a / count", "count", true},
      {"\xE2"
       "count",
       "count", true},  // a broken character is a boundary too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_word(c.text, c.word), c.want) << "'" << c.text << "' / " << c.word;
    // The words the text holds are exactly those contains_word finds.
    std::vector<std::string_view> words;
    add_whole_words(c.text, words);
    EXPECT_EQ(std::find(words.begin(), words.end(), c.word) != words.end(), c.want)
        << "words of '" << c.text << "'";
  }
  std::vector<std::string_view> words;
  add_whole_words("a.b(a, \"c\") + 'd' + e2 // f", words);
  // Words come in text order and keep duplicates. "c" in the string, "d" in the character literal
  // and "f" in the comment are not listed.
  EXPECT_EQ(words, (std::vector<std::string_view>{"a", "b", "a", "e2"}));
}

TEST(Naming, LogicSignals) {
  const std::string logic =
      "let count = signal(0);\n"
      "let mut total: i32 = memo(move || 1);\n"
      "let x = 5;\n"
      "let (a, b) = signal((1, 2));\n"
      "    let  nested = signal(String::new());\r\n"
      "let y = signal (0)\n"
      "let z = signal::<i32>(0)\n"
      "let\tw = signal(0)\n"
      "let v=signal(0)\n"
      "let u = memo(a) ; let t = signal(1)\n"
      "let s: Signal<i32> = x == signal(2)\n"
      "fn f() { let inner = memo(|| 2); }\n"
      "let mut  spaced = signal(1)\n";
  // Each entry holds the name, the zero-based line index and whether the binding is a memo. A line
  // qualifies only if it starts, after indentation, with "let" and a space, binds a plain name
  // with optional mut and type, and has signal( or memo( right after "=". So "signal (0)", the
  // turbofish form, a tab after let, a tuple pattern and an expression like "x == signal(2)" are
  // all rejected. Only the first let on a line counts, so "t" is missed while "u" is found.
  const std::vector<LogicSignal> want = {
      {"count", 0, false}, {"total", 1, true}, {"nested", 4, false},
      {"v", 8, false},     {"u", 9, true},     {"spaced", 12, false},
  };
  EXPECT_EQ(logic_signals(logic), want);
}

TEST(Naming, LogicSignalLines) {
  EXPECT_TRUE(logic_signals("").empty());
  EXPECT_TRUE(logic_signals("let").empty());
  EXPECT_TRUE(logic_signals("let =").empty());
  EXPECT_EQ(logic_signals("\n\r\nlet a = memo(x)"), (std::vector<LogicSignal>{{"a", 2, true}}));
  EXPECT_EQ(logic_signals("let a = signal(0)\n"), (std::vector<LogicSignal>{{"a", 0, false}}));
  // The trimmed left side "mut" has no blank after it, so it is the name itself.
  EXPECT_EQ(logic_signals("let mut = signal(0)"), (std::vector<LogicSignal>{{"mut", 0, false}}));
  EXPECT_EQ(logic_signals("let _ = signal(0)"), (std::vector<LogicSignal>{{"_", 0, false}}));
  // A name that is not an ASCII Rust identifier yields no binding.
  EXPECT_TRUE(logic_signals("let \u00E9 = signal(0)").empty());
}

TEST(Naming, PathToFlatName) {
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::filesystem::path base;
    std::string want;
  };
  // The path is taken relative to base, its last extension is removed, and its components are
  // joined with "_". "." and empty components are dropped, but ".." is kept. A path outside base
  // is used whole, and its root "/" becomes the first component, as in "/_q_card". Base is matched
  // by whole components, so "/p/srcx" is not under "/p/src". Bytes that are not valid UTF-8 become
  // U+FFFD.
  const Case cases[] = {
      {"nested", "/p/src/ui/card.rsx", "/p/src", "ui_card"},
      {"direct child", "/p/src/card.rsx", "/p/src", "card"},
      {"asset", "/p/assets/icons/home.png", "/p/assets", "icons_home"},
      {"base with trailing slash", "/p/src/ui/card.rsx", "/p/src/", "ui_card"},
      {"only the last extension", "/p/src/a.b.c", "/p/src", "a.b"},
      {"dot file keeps its name", "/p/src/ui/.env", "/p/src", "ui_.env"},
      {"no extension", "/p/src/ui/card", "/p/src", "ui_card"},
      {"equal to base", "/p/src", "/p/src", ""},
      {"not under base", "/q/card.rsx", "/p/src", "/_q_card"},
      {"prefix by components only", "/p/srcx/a.rsx", "/p/src", "/_p_srcx_a"},
      {"relative outside base", "ui/card.rsx", "/p", "ui_card"},
      {"parent component", "../x.rsx", "src", ".._x"},
      {"final parent component kept", "a/..", "", "a_.."},
      {"current dir inside is dropped", "/p/src/./ui//card.rsx", "/p/src", "ui_card"},
      {"invalid utf-8", "/p/src/\xFF/c\xFE.rsx", "/p/src", "\uFFFD_c\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_to_flat_name(c.path, c.base), c.want) << c.name;
}

}  // namespace
}  // namespace kovix::component
