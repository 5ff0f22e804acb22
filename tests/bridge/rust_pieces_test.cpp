/*
 * Tests the Rust-aware word searches over component text. Each case marks the expected hits with
 * double brackets. Annotations gives the text without its marks and the marked ranges, and the
 * spans a search finds are turned into the same kind of range so the two can be compared. Words
 * must be found in [logic], in view Rust code and in preview bodies, but not in comments, plain
 * strings, style lines or longer words. Module paths must match the module and the item as whole
 * words.
 */
#include "bridge/rust_pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/annotations.hpp"

namespace kovix::bridge {
namespace {

using testing::Annotations;
using testing::TestRange;

// Turns each span's start and end offsets into positions through the annotations, keeping the
// spans' order, so the list compares directly with the marked ranges; no spans give an empty list.
std::vector<TestRange> as_ranges(const Annotations& a, const std::vector<component::TextSpan>& spans) {
  std::vector<TestRange> out;
  for (const component::TextSpan& span : spans) {
    out.push_back({a.position_of(span.offset), a.position_of(span.offset + span.length)});
  }
  return out;
}

TEST(RustWordOccurrences, TheRustCodeTheAuthorWrote) {
  struct Case {
    const char* name;
    const char* word;
    const char* text;  // every occurrence marked
  };
  const Case cases[] = {
      {"[logic] lines, attributes, handlers and view let lines; not the text of an element", "total",
       "[logic]\nlet [[total]] = 1;\nlet label = format!(\"{}\", [[total]]);\n\n[view]\n"
       "col gap:[[total]] on_press(|| add([[total]], 1))\n    let more = [[total]] + 1\n    text "
       "\"{total}\"\n"},
      {"comments, plain strings, escaped braces and longer words are no use; inline format arguments are",
       "n",
       "[logic]\nlet [[n]] = 1; // n\nlet s = \"n\";\nlet t = format!(\"{[[n]]} {[[n]]:?} {{n}}\");\nlet nn "
       "= n_1 + "
       "'n' as i32;\n\n[view]\ncol\n"},
      {"headers and [style] lines hold no Rust", "gap",
       "[logic]\nlet [[gap]] = 4.0;\n\n[style]\ngap: 4\n\n[view]\ncol gap:[[gap]]\n"},
      {"preview bodies are Rust code too", "size", "[view]\ncol\n\n[preview \"Big\"]\ncol gap:[[size]]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotations a(c.text);
    // Whole lists are compared, so a missed, extra or misordered occurrence fails the case.
    EXPECT_EQ(as_ranges(a, rust_word_occurrences(a.code(), c.word)), a.ranges());
  }
}

TEST(UncoveredOccurrences, CountsTheUsesNoEditCovers) {
  const std::string text =
      "[logic]\nlet total = 1;\nlet label = format!(\"{}\", total);\n\n[view]\ncol gap:total\n";
  const lsp::Range declaration{{1, 4}, {1, 9}};
  const lsp::Range in_macro{{2, 26}, {2, 31}};
  const lsp::Range in_view{{5, 8}, {5, 13}};
  struct Case {
    const char* name;
    std::vector<lsp::Range> edits;
    std::size_t uncovered;
  };
  const Case cases[] = {
      {"every use edited", {declaration, in_macro, in_view}, 0},
      {"the use inside a macro call left behind", {declaration, in_view}, 1},
      {"an edit wider than the name covers it", {declaration, {{2, 0}, {2, 40}}, in_view}, 0},
      {"no edit", {}, 3},
      {"edits elsewhere cover nothing", {{{0, 0}, {0, 7}}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(uncovered_occurrences(text, "total", c.edits), c.uncovered);
  }
}

TEST(ModulePathOccurrences, PathsThroughTheModuleToTheItem) {
  Annotations a(
      "[logic]\nlet c = crate::[[Card::card]]();\nlet p: [[Card::CardProps]] = make();\nlet q = "
      "MyCard::card();\n"
      "let r = Card::cards();\nlet s = \"Card::card\"; // Card::card\n\n[view]\ncol on_press(|| "
      "[[Card::card]]())\n");
  // MyCard::card and Card::cards are not matches because both parts must be whole words, and the
  // string and comment copies are skipped; indices 0 and 2 are the two Card::card marks in text
  // order.
  EXPECT_EQ(as_ranges(a, module_path_occurrences(a.code(), "Card", "card")),
            (std::vector<TestRange>{a.ranges()[0], a.ranges()[2]}));
  EXPECT_EQ(as_ranges(a, module_path_occurrences(a.code(), "Card", "CardProps")),
            (std::vector<TestRange>{a.ranges()[1]}));
}

}  // namespace
}  // namespace kovix::bridge
