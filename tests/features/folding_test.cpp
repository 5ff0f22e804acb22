#include "features/folding.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/records.hpp"

namespace kovix::features {
namespace {

struct Fold {
  std::uint32_t start;
  std::uint32_t end;
  bool region;
  friend bool operator==(const Fold&, const Fold&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Fold& f) {
    return os << f.start << ".." << f.end << (f.region ? " region" : "");
  }
};

std::vector<Fold> folds(std::string_view text) {
  std::vector<Fold> out;
  for (const lsp::FoldingRange& r : folding_ranges(text)) {
    EXPECT_FALSE(r.start_character.has_value());
    EXPECT_FALSE(r.end_character.has_value());
    EXPECT_FALSE(r.collapsed_text.has_value());
    EXPECT_TRUE(!r.kind || *r.kind == lsp::FoldingRangeKind::Region);
    out.push_back({r.start_line, r.end_line, r.kind.has_value()});
  }
  return out;
}

struct Case {
  const char* name;
  const char* text;
  std::vector<Fold> expected;
};

TEST(FoldingRanges, Cases) {
  const Case cases[] = {
      {"empty text", "", {}},
      {"sections then blocks",
       "[logic]\nfn a() {\n    1\n}\n[view]\ncol\n    text \"a\"\n    text \"b\"\n",
       {{0, 3, true}, {4, 7, true}, {1, 2, false}, {5, 7, false}}},
      {"section fold stops at its last non-blank line",
       "[style]\na: 1\n\n\n[view]\ncol\n",
       {{0, 1, true}, {4, 5, true}}},
      {"header followed by a header gives no section fold", "[style]\n[view]\ncol\n", {{1, 2, true}}},
      {"header with only blank lines below", "[view]\n\n  \n", {}},
      {"blank line inside a block", "[view]\ncol\n    row\n\n    row\nbox\n", {{0, 5, true}, {1, 4, false}}},
      {"tab counts one byte",
       "[view]\ncol\n\trow\n\t\ttext\n\tbox\n",
       {{0, 4, true}, {1, 4, false}, {2, 3, false}}},
      {"equal indentation ends a block", "[view]\na\nb\n", {{0, 2, true}}},
      {"indentation folds start on header lines and run over them",
       "  [view]\n    col\n[preview \"A\"]\n    box\n",
       {{0, 1, true}, {2, 3, true}, {0, 1, false}, {2, 3, false}}},
      {"deep header does not stop an indentation fold",
       "col\n    a\n    [view]\n    b\n",
       {{2, 3, true}, {0, 3, false}}},
      {"preview sections fold",
       "[view]\ncol\n[preview \"A\"]\nbox\n[preview \"B\"]\nrow\n  text\n",
       {{0, 1, true}, {2, 3, true}, {4, 6, true}, {5, 6, false}}},
      {"carriage returns", "[view]\r\ncol\r\n    row\r\n", {{0, 2, true}, {1, 2, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(folds(c.text), c.expected) << c.name;
}

TEST(FoldingRanges, StaircaseOfDeepeningLines) {
  // Each line opens a block that runs to the end; the last one has nothing deeper.
  std::string text;
  for (int k = 0; k < 50; ++k) text += std::string(static_cast<std::size_t>(k), ' ') + "x\n";
  const auto result = folds(text);
  ASSERT_EQ(result.size(), 49u);
  for (std::uint32_t k = 0; k < 49; ++k) EXPECT_EQ(result[k], (Fold{k, 49, false}));
}

}  // namespace
}  // namespace kovix::features
