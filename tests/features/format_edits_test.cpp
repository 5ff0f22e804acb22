#include "features/format_edits.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kovix::features {
namespace {

std::vector<std::string> cut(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Replays the hunks on the old lines; checks they are ordered and separated by equal lines.
std::string apply_hunks(const std::string& old_text, const std::string& new_text,
                        const std::vector<LineHunk>& hunks) {
  const auto a = cut(old_text);
  const auto b = cut(new_text);
  std::string out;
  std::size_t i = 0;
  std::size_t j = 0;
  bool first = true;
  for (const LineHunk& h : hunks) {
    if (first) {
      EXPECT_LE(i, h.old_start);
    } else {
      EXPECT_LT(i, h.old_start) << "hunks not separated by an unchanged line";
    }
    first = false;
    EXPECT_LE(h.old_start, h.old_end);
    EXPECT_LE(h.new_start, h.new_end);
    EXPECT_EQ(h.old_start - i, h.new_start - j) << "unchanged stretch differs in length";
    EXPECT_TRUE(h.old_start < h.old_end || h.new_start < h.new_end) << "empty hunk";
    for (; i < h.old_start; ++i, ++j) {
      EXPECT_EQ(a[i], b[j]);
      out += a[i];
    }
    for (std::size_t k = h.new_start; k < h.new_end; ++k) out += b[k];
    i = h.old_end;
    j = h.new_end;
  }
  for (; i < a.size(); ++i) out += a[i];
  return out;
}

struct HunkCase {
  const char* name;
  std::string old_text;
  std::string new_text;
  std::vector<LineHunk> hunks;
};

TEST(LineDiffHunks, Cases) {
  const std::vector<HunkCase> cases = {
      {"identical", "a\nb\n", "a\nb\n", {}},
      {"both empty", "", "", {}},
      {"one changed line", "a\nb\nc\n", "a\nB\nc\n", {{1, 2, 1, 2}}},
      {"pure insertion", "a\nc\n", "a\nb\nc\n", {{1, 1, 1, 2}}},
      {"pure deletion", "a\nb\nc\n", "a\nc\n", {{1, 2, 1, 1}}},
      {"two stretches", "a\nx\nb\ny\nc\n", "a\nX\nb\nY\nc\n", {{1, 2, 1, 2}, {3, 4, 3, 4}}},
      {"adjacent delete and insert form one hunk", "a\nb\nc\nd\n", "a\nB\nC\nd\n", {{1, 3, 1, 3}}},
      {"last line gains a line feed", "a\nb", "a\nb\n", {{1, 2, 1, 2}}},
      {"last line loses its line feed", "a\nb\n", "a\nb", {{1, 2, 1, 2}}},
      {"append after final line feed", "a\n", "a\nb\n", {{1, 1, 1, 2}}},
      {"stray final line removed", "a\n\n", "a\n", {{1, 2, 1, 1}}},
      {"from empty", "", "a\n", {{0, 0, 0, 1}}},
      {"to empty", "a\nb\n", "", {{0, 2, 0, 0}}},
      {"carriage return differs", "a\r\nb\n", "a\nb\n", {{0, 1, 0, 1}}},
      {"insertion at top", "b\n", "a\nb\n", {{0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_diff_hunks(c.old_text, c.new_text), c.hunks) << c.name;
    EXPECT_EQ(apply_hunks(c.old_text, c.new_text, line_diff_hunks(c.old_text, c.new_text)), c.new_text)
        << c.name;
  }
}

// Texts over a tiny alphabet of lines so that equal lines, repeats and moves are common.
std::string random_text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a", "b", "c", "  d", "", "é€😀", "x\r"};
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    text += pieces[pick(rng)];
    text += '\n';
  }
  if (!text.empty() && rng() % 3 == 0) text.pop_back();
  if (rng() % 5 == 0) text += pieces[pick(rng)];
  return text;
}

TEST(LineDiffHunks, ReplayGivesTheNewTextForGeneratedPairs) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const std::string old_text = random_text(rng);
    const std::string new_text = random_text(rng);
    ASSERT_EQ(apply_hunks(old_text, new_text, line_diff_hunks(old_text, new_text)), new_text)
        << "old: " << ::testing::PrintToString(old_text) << " new: " << ::testing::PrintToString(new_text);
  }
}

TEST(LineDiffHunks, LargeDifferingMiddleIsOneHunk) {
  // 8,000 distinct lines against 8,000 others: the table would exceed the cell budget.
  std::string old_text = "head\n";
  std::string new_text = "head\n";
  for (int k = 0; k < 8000; ++k) {
    old_text += "old " + std::to_string(k) + "\n";
    new_text += "new " + std::to_string(k) + "\n";
  }
  old_text += "tail\n";
  new_text += "tail\n";
  const auto hunks = line_diff_hunks(old_text, new_text);
  EXPECT_EQ(hunks, (std::vector<LineHunk>{{1, 8001, 1, 8001}}));
  EXPECT_EQ(apply_hunks(old_text, new_text, hunks), new_text);
}

TEST(LineDiffHunks, LongTextsWithFewChangesStayExact) {
  std::string old_text;
  std::string new_text;
  for (int k = 0; k < 20000; ++k) {
    const std::string line = "line " + std::to_string(k) + "\n";
    old_text += line;
    new_text += k == 9000 || k == 10500 ? "changed\n" : line;
  }
  EXPECT_EQ(line_diff_hunks(old_text, new_text),
            (std::vector<LineHunk>{{9000, 9001, 9000, 9001}, {10500, 10501, 10500, 10501}}));
}

}  // namespace
}  // namespace kovix::features
