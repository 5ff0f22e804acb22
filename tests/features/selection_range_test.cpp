#include "features/selection_range.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/records.hpp"
#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

lsp::Range to_lsp(const kovix::testing::TestRange& r) {
  return {{r.start.line, r.start.character}, {r.end.line, r.end.character}};
}

// The chain from the innermost range outwards.
std::vector<lsp::Range> chain(const lsp::SelectionRange& selection) {
  std::vector<lsp::Range> ranges{selection.range};
  for (const lsp::SelectionRange* p = selection.parent.get(); p != nullptr; p = p->parent.get()) {
    ranges.push_back(p->range);
  }
  return ranges;
}

// Every [[...]] of a case is one link of the expected chain; nested markers close innermost
// first, which is the order of the chain. The cursor is ^ unless the case gives a position.
struct Case {
  const char* name;
  const char* annotated;
  std::optional<lsp::Position> position = std::nullopt;
};

TEST(SelectionRanges, Chains) {
  const Case cases[] = {
      {"identifier on an indented view line",
       "[[[logic]\nlet a = 1;\n[[[view]\n[[col\n[[    row\n[[        [[[[te^xt]] \"hi\"]]]]]]\n    "
       "box]]]]]]"},
      {"blank line: its own block, no line or word", "[[[view]\ncol\n[[^\n    row]]]]"},
      {"section ends before the next header, blank lines included",
       "[[[[[style]\n[[[[^a]]: 1]]\n]]\n[view]\ncol]]"},
      {"line range starts at the first non-blank character, trailing spaces included",
       "[[[view]\n[[col\n[[    [[[[b^ox]] fill:#fff  ]]]]]]]]"},
      {"cursor inside a preview body", "[[[view]\ncol\n[[[preview \"Main\"]\n[[c^ard]]]]]]"},
      {"before any header: document only, then the line", "[[[[a^b]]\n[view]\ncol]]"},
      {"line past the end: document and section only", "[[[view]\ncol]]\n", lsp::Position{9, 0}},
      {"empty text", "[[]]", lsp::Position{3, 4}},
      {"a tab counts one byte of indentation", "[[[view]\n[[col\n[[\t[[ro^w]]]]\n box]]]]"},
      {"line end counts UTF-16 units, no line feed at the end", "[[[view]\n[[[[te^xt]] \"😀\"]]]]"},
  };
  for (const auto& c : cases) {
    const Annotations a(c.annotated);
    lsp::Position position;
    if (c.position) {
      position = *c.position;
    } else {
      position = {a.point().line, a.point().character};
    }
    const auto answers = selection_ranges(a.code(), {position});
    ASSERT_EQ(answers.size(), 1u) << c.name;
    std::vector<lsp::Range> expected;
    for (const auto& r : a.ranges()) expected.push_back(to_lsp(r));
    EXPECT_EQ(chain(answers[0]), expected) << c.name;
  }
}

TEST(SelectionRanges, OneAnswerPerPositionInOrder) {
  const Annotations a("[logic]\nlet $a^x = 1;\n[view]\ncol\n    te$b^xt\n");
  const auto answers = selection_ranges(
      a.code(),
      {{a.point("b").line, a.point("b").character}, {a.point("a").line, a.point("a").character}, {40, 2}});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].range, (lsp::Range{{4, 4}, {4, 8}}));
  EXPECT_EQ(answers[1].range, (lsp::Range{{1, 4}, {1, 5}}));
  // Past the end: the section that runs to the end of the text, inside the document.
  EXPECT_EQ(answers[2].range, (lsp::Range{{2, 0}, {4, 8}}));
  ASSERT_NE(answers[2].parent, nullptr);
  EXPECT_EQ(answers[2].parent->range, (lsp::Range{{0, 0}, {4, 8}}));
  EXPECT_TRUE(selection_ranges("", {}).empty());
}

}  // namespace
}  // namespace kovix::features
