/*
 * Tests how names are found in raw markup text, line by line and without parsing. Per-line
 * scanners list `$` and `@` references. Cursor queries take a zero-based line and UTF-16 character
 * and return the class, component tag or signal under the cursor, along with its range. Occurrence
 * searches return every range of a class or name in document order. Sections decide what counts:
 * classes in `[style]`, view and preview lines; signals declared in `[logic]` and used there as
 * words, and in the view as `$name` or whole words of its Rust code. Header lines never hold a
 * name.
 */
#include "features/occurrences.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/annotations.hpp"

namespace kovix::testing {
// gtest uses this to print a `TestRange` in failure messages, as `line:char-line:char`.
void PrintTo(const TestRange& r, std::ostream* os) {
  *os << r.start.line << ":" << r.start.character << "-" << r.end.line << ":" << r.end.character;
}
}  // namespace kovix::testing

namespace kovix::features {
namespace {

using kovix::testing::Annotations;
using kovix::testing::TestPosition;
using kovix::testing::TestRange;

TestRange to_test(const lsp::Range& r) {
  return {{r.start.line, r.start.character}, {r.end.line, r.end.character}};
}

std::vector<TestRange> to_test(const std::vector<lsp::Range>& ranges) {
  std::vector<TestRange> out;
  for (const lsp::Range& r : ranges) out.push_back(to_test(r));
  return out;
}

// An absent range stays absent, so it fails against any marked range.
std::optional<TestRange> to_test(const std::optional<lsp::Range>& r) {
  if (!r) return std::nullopt;
  return to_test(*r);
}

TEST(LineReferences, ScanLeftToRightAndResumeAfterEachName) {
  using Refs = std::vector<LineReference>;
  // A `$` reference is reported at the column of the `$` itself: in `text $a.b`, the `$` is at 5
  // and the name stops at `.`. A `$` followed by a space, by another `$` or by the end of the line
  // names nothing, which is why `x$y$$z` gives 1 and 4.
  EXPECT_EQ(dollar_references("text $a.b $ c $"), (Refs{{5, "a"}}));
  EXPECT_EQ(dollar_references("x$y$$z"), (Refs{{1, "y"}, {4, "z"}}));
  // A class reference is reported at the column of its name, not of the `@`: `@@x` gives 2. `-`
  // belongs to a class name while `$` ends it, so `@a-$b` gives `a-`.
  EXPECT_EQ(class_references("@@x a@b-c @ @"), (Refs{{2, "x"}, {6, "b-c"}}));
  EXPECT_EQ(class_references("@a-$b"), (Refs{{1, "a-"}}));
}

// Cursor cases: ^ marks the cursor; [[...]] the expected range of the name, if any.
struct CursorCase {
  const char* name;
  std::string annotated;
  std::optional<std::string> expected;
};

// The range is checked only when a name is expected, because a case with no name marks no
// `[[...]]` range to compare.
void check_cursor_cases(const std::vector<CursorCase>& cases,
                        std::optional<std::string> (*name_at)(std::string_view, std::uint32_t, std::uint32_t),
                        std::optional<lsp::Range> (*range_at)(std::string_view, std::uint32_t,
                                                              std::uint32_t)) {
  for (const CursorCase& c : cases) {
    const Annotations a(c.annotated);
    const TestPosition p = a.point();
    EXPECT_EQ(name_at(a.code(), p.line, p.character), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(to_test(range_at(a.code(), p.line, p.character)), a.range()) << c.name;
    }
  }
}

TEST(ClassAt, OnTheSignInTheNameOrJustAfterIt) {
  const std::vector<CursorCase> cases = {
      {"on the at sign", "[view]\nbutton ^@[[card-primary]] x", "card-primary"},
      {"inside the name", "[view]\nbutton @[[card-pr^imary]] x", "card-primary"},
      {"just after the name", "[view]\nbutton @[[card-primary]]^ x", "card-primary"},
      {"one character further", "[view]\nbutton @card-primary ^x", std::nullopt},
      {"in the style section", "[style]\nprimary: #fff\n@[[title]]^", "title"},
      {"on a logic line", "[logic]\n// ^@card", std::nullopt},
      {"before any section", "^@card", std::nullopt},
      {"the second of two references", "[view]\nrow @a @[[b^]]", "b"},
      {"past the last line", "[view]\nrow @a\n^", std::nullopt},
  };
  // The cursor may sit on the `@`, inside the name or just after it; one character further, on a
  // `[logic]` line or before any section, there is no class.
  check_cursor_cases(cases, class_at, class_range_at);
}

TEST(ClassRangeAt, DoesNotTestTheSection) {
  const Annotations a("[logic]\n// @[[ca^rd]]");
  // Unlike `class_at`, this answers on a `[logic]` line.
  EXPECT_EQ(to_test(class_range_at(a.code(), a.point().line, a.point().character)), a.range());
}

TEST(ClassOccurrences, StyleAndViewLinesInDocumentOrder) {
  const Annotations a(
      "[logic]\n"
      "// @card is not counted here\n"
      "[style]\n"
      "@[[card]]\n"
      "  color: #fff\n"
      "@card-big\n"
      "[view]\n"
      "col @[[card]] @card-big @other\n"
      "  text \"x\" @[[card]]@[[card]]\n"
      "[preview \"P\"]\n"
      "  row @[[card]]\n");
  // `@card-big` is not a match because only whole names count. Two adjacent references,
  // `@card@card`, both count, and so does the preview section. The `[logic]` comment does not.
  EXPECT_EQ(to_test(class_occurrences(a.code(), "card")), a.ranges());
  EXPECT_TRUE(class_occurrences(a.code(), "missing").empty());
}

TEST(ClassOccurrences, ColumnsCountUtf16Units) {
  const Annotations a("[view]\ntext \"\xF0\x9F\x98\x80\" @[[c]]\n");
  // The emoji takes two UTF-16 units, so `@` sits at column 10 and `c` at 11 to 12, not at its
  // byte offset.
  EXPECT_EQ(to_test(class_occurrences(a.code(), "c")), a.ranges());
}

TEST(ElementAt, AComponentTagThatBeginsAViewLine) {
  const std::vector<CursorCase> cases = {
      {"on the tag", "[view]\ncol\n    [[Ca^rd]] title:\"x\"", "Card"},
      {"at the tag's start", "[view]\n  ^[[Card]]", "Card"},
      {"right after the tag", "[view]\n  [[Card]]^ x", "Card"},
      {"one character after it", "[view]\n  Card ^x", std::nullopt},
      {"not an identifier", "[view]\n  my-c^ard", std::nullopt},
      {"a built-in tag", "[view]\n  te^xt \"a\"", std::nullopt},
      {"if", "[view]\n  i^f ready", std::nullopt},
      {"match", "[view]\n  mat^ch value", std::nullopt},
      {"outside the view", "[style]\nCa^rd", std::nullopt},
      {"a blank line", "[view]\n ^ ", std::nullopt},
  };
  for (const CursorCase& c : cases) {
    const Annotations a(c.annotated);
    const TestPosition p = a.point();
    const auto element = element_at(a.code(), p.line, p.character);
    EXPECT_EQ(element ? std::optional(element->tag) : std::nullopt, c.expected) << c.name;
    if (c.expected) {
      // `start` is a byte column within the tag's line: the marked range's offset minus the offset
      // just past the preceding line feed. For `    Card` that gives 4.
      EXPECT_EQ(element->start, a.range_offsets().first - a.code().rfind('\n', a.range_offsets().first) - 1)
          << c.name;
      EXPECT_EQ(to_test(element_range_at(a.code(), p.line, p.character)), a.range()) << c.name;
    }
  }
}

// `total` is a memo declared with `mut` and a type, `count` is a signal, `x` is a plain `let`, and
// `total2` is a signal without a semicolon.
constexpr const char* kSignalLogic =
    "[logic]\n"
    "let mut total: i32 = memo(move || a + b);\n"
    "let count = signal(0);\n"
    "let x = 5;\n"
    "let total2 = signal(0)\n";

TEST(SignalAt, DeclaredSignalsAndMemosOnly) {
  const std::string logic = kSignalLogic;
  const std::vector<CursorCase> cases = {
      {"a memo in the view", (logic + "[view]\ntext $[[to^tal]]"), "total"},
      {"on the dollar sign", (logic + "[view]\ntext ^$[[total]]"), "total"},
      {"right after the name", (logic + "[view]\ntext $[[total]]^.get()"), "total"},
      {"one further", (logic + "[view]\ntext $total.^get()"), std::nullopt},
      {"a word in the logic", (logic + "fn f() { [[to^tal]].get() }"), "total"},
      {"the declaration itself", "[logic]\nlet [[cou^nt]] = signal(0);", "count"},
      {"a plain let", (logic + "[view]\ntext $^x"), std::nullopt},
      {"a prefix of a declared name", "[logic]\nlet total2 = signal(0)\n[view]\ntext $^total", std::nullopt},
      {"a bare word in the view", (logic + "[view]\ncou^nt"), std::nullopt},
      {"in the style section", (logic + "[style]\n^$count"), std::nullopt},
      {"a declaration outside the logic", "[style]\nlet count = signal(0)\n[view]\ntext $^count",
       std::nullopt},
  };
  check_cursor_cases(cases, signal_at, name_range_at);
}

TEST(NameRangeAt, NeedsNoDeclaration) {
  const Annotations logic("[logic]\nfoo([[ba^r]])");
  EXPECT_EQ(to_test(name_range_at(logic.code(), logic.point().line, logic.point().character)), logic.range());
  // In the view, any `$` reference has a range, even one with no declaration; in `[style]` nothing
  // does.
  const Annotations view("[view]\ntext ^$[[undeclared]]");
  EXPECT_EQ(to_test(name_range_at(view.code(), view.point().line, view.point().character)), view.range());
  const Annotations style("[style]\n^$x");
  EXPECT_EQ(name_range_at(style.code(), style.point().line, style.point().character), std::nullopt);
}

TEST(NameOccurrences, WholeWordsInLogicAndDollarReferencesInView) {
  const Annotations a(
      "let count = 1\n"  // before any section: not counted
      "[logic]\n"
      "let [[count]] = signal(0);\n"
      "[[count]].set([[count]].get() + 1); counter my_count count_2 _count\n"
      "[style]\n"
      "count: 4\n"
      "[view]\n"
      "text $[[count]] $counter\n"
      "  count\n"
      "button on_click:{move |_| [[count]]}\n"  // not counted: only $ references in the view
      "text $[[count]]$[[count]]\n");
  std::vector<TestRange> expected = a.ranges();
  // The view line with the closure holds a bare word, which is no occurrence.
  expected.erase(expected.begin() + 4);
  EXPECT_EQ(to_test(name_occurrences(a.code(), "count")), expected);
}

// The view's Rust code, as the generated module copies it, names signals without a "$".
TEST(NameOccurrences, WholeWordUsesInTheRustCodeOfTheView) {
  const Annotations a(
      "[logic]\n"
      "let [[count]] = signal(0);\n"
      "[view]\n"
      "col\n"
      "    button label:\"count\" on_press(|_| [[count]].update(|n| *n -= 1))\n"
      "    text \"{$[[count]]} count\" color:count_color\n"
      "    let shown = format!(\"{} count\", [[count]].get())\n"
      "    Badge label:shown count:[[count]]\n"
      "    if [[count]].get() > theme.count\n"
      "        for i in 0..[[count]].get() key item.count\n"
      "            text pad:(Self::count, [[count]])\n"
      "    else if $[[count]] < 0\n"
      "        box on_press(move |_| { let s = r#\"count\"#; let c = 'c'; [[count]].set(0) })\n"
      "        box f(|x: &'count str| x)\n"
      "[preview \"count\"]\n"
      "box w:[[count]]\n");
  // Whole words count in handlers, `let` lines, attribute values, conditions, ranges, tuples and a
  // preview section. Words inside strings, raw strings and a lifetime do not count, nor do member
  // or path tails (`theme.count`, `Self::count`), longer words (`count_color`) or an attribute
  // name (`count:`).
  EXPECT_EQ(to_test(name_occurrences(a.code(), "count")), a.ranges());
}

TEST(SignalAt, AUseInTheRustCodeOfTheView) {
  const std::string logic = "[logic]\nlet count = signal(0);\nlet plain = 1;\n[view]\n";
  const std::vector<CursorCase> cases = {
      {"in a handler", logic + "button on_press(|_| [[cou^nt]].set(1))", "count"},
      {"right after it", logic + "button on_press(|_| [[count]]^.set(1))", "count"},
      {"in a let line", logic + "let n = [[co^unt]].get()", "count"},
      {"in a condition", logic + "if [[^count]].get() > 1", "count"},
      {"a name that is no signal", logic + "button on_press(|_| pla^in)", std::nullopt},
      {"an attribute name", logic + "Badge cou^nt:1", std::nullopt},
      {"a tag", logic + "cou^nt", std::nullopt},
      {"inside a string of the code", logic + "let n = format!(\"cou^nt\")", std::nullopt},
      {"a quoted value", logic + "text label:\"cou^nt\"", std::nullopt},
      {"a member of another value", logic + "box w:theme.cou^nt", std::nullopt},
      {"a text that does not parse", logic + "text on_press(cou^nt) \"open", std::nullopt},
  };
  check_cursor_cases(cases, signal_at, name_range_at);
}

TEST(NameOccurrences, HeaderLinesAreNeverOccurrences) {
  // Signals and classes named like a section header or a word of a preview header.
  const Annotations a(
      "[logic]\n"
      "let [[logic]] = signal(0);\n"
      "let view = signal(1);\n"
      "  [logic]  \n"
      "let style = memo(move || [[logic]].get());\n"
      "[style]\n"
      "@preview: pad:1\n"
      "[view]\n"
      "text $[[logic]] $view @preview\n"
      "[preview \"logic\" $logic @preview]\n"
      "text $[[logic]]\n");
  EXPECT_EQ(to_test(name_occurrences(a.code(), "logic")), a.ranges());
  EXPECT_EQ(name_occurrences(a.code(), "view").size(), 2u);  // its declaration and $view
  EXPECT_EQ(name_occurrences(a.code(), "style").size(), 1u);
  EXPECT_EQ(class_occurrences(a.code(), "preview").size(), 2u);
  // On a header line no name is under the cursor.
  EXPECT_EQ(signal_at(a.code(), 0, 3), std::nullopt);
  EXPECT_EQ(name_range_at(a.code(), 3, 4), std::nullopt);
  EXPECT_EQ(signal_at(a.code(), 9, 20), std::nullopt);
  EXPECT_EQ(class_at(a.code(), 9, 28), std::nullopt);
  EXPECT_EQ(signal_at(a.code(), 1, 6), "logic");
  // Nor is a header line after a byte-order mark.
  EXPECT_EQ(name_occurrences("\xEF\xBB\xBF[logic]\nlet logic = signal(0);\n", "logic").size(), 1u);
}

TEST(NameOccurrences, EmptyNameAndRepeatedMatches) {
  EXPECT_TRUE(name_occurrences("[logic]\nlet a = 1;\n", "").empty());
  const Annotations a("[logic]\n[[aa]][[aa]] [[aa]]\n");
  // "aaaa" holds no whole word "aa"; only the separate one counts.
  EXPECT_EQ(to_test(name_occurrences(a.code(), "aa")), std::vector<TestRange>{a.ranges()[2]});
}

}  // namespace
}  // namespace kovix::features
