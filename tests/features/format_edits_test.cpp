#include "features/format_edits.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "protocol/records.hpp"
#include "support/unicode.hpp"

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

// The length of a longest common subsequence of the lines, by the plain table.
std::size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;)
      next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    std::swap(row, next);
  }
  return row[0];
}

// Above the table's budget the hunks still keep a longest common subsequence: as many unchanged
// lines as the table would, for texts near each other and texts far apart alike.
TEST(LineDiffHunks, AboveTheTableBudgetTheDiffStaysMinimal) {
  std::mt19937 rng(5);
  static const std::vector<std::string> pieces = {"a\n", "b\n", "c\n", "\n", "  d\n", "e\r\n"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 12; ++round) {
    const std::size_t size = 1100 + rng() % 400;
    // Different first and last lines keep the whole text in the differing middle.
    std::string old_text = "head\nold first\n";
    std::string new_text = "head\nnew first\n";
    const int edits = round % 3 == 0 ? 1000 : static_cast<int>(rng() % 60);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < size; ++k) lines.push_back(pieces[pick(rng)]);
    for (const auto& line : lines) old_text += line;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % lines.size();
      if (rng() % 2) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), pieces[pick(rng)]);
      }
    }
    for (const auto& line : lines) new_text += line;
    old_text += "old last\ntail\n";
    new_text += "new last\ntail\n";
    const auto a = cut(old_text);
    const auto b = cut(new_text);
    ASSERT_GT((a.size() - 1) * (b.size() - 1), kLineDiffCellBudget);
    const auto hunks = line_diff_hunks(old_text, new_text);
    ASSERT_EQ(apply_hunks(old_text, new_text, hunks), new_text) << "round " << round;
    std::size_t changed_old = 0;
    for (const LineHunk& h : hunks) changed_old += h.old_end - h.old_start;
    EXPECT_EQ(a.size() - changed_old, lcs_length(a, b)) << "round " << round;
  }
}

TEST(LineDiffHunks, LargeDifferingMiddleIsOneHunk) {
  // 8,000 distinct lines against 8,000 others: no line can stay.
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
  // Far apart, so that the middle between them is far above the table's budget; and with blank
  // lines repeated all over, which match anywhere.
  old_text.clear();
  new_text.clear();
  for (int k = 0; k < 20000; ++k) {
    const std::string line = k % 3 == 0 ? "\n" : "line " + std::to_string(k) + "\n";
    old_text += line;
    new_text += k == 10 || k == 19990 ? "changed\n" : k == 500 ? "" : line;
  }
  EXPECT_EQ(line_diff_hunks(old_text, new_text),
            (std::vector<LineHunk>{{10, 11, 10, 11}, {500, 501, 500, 500}, {19990, 19991, 19989, 19990}}));
}

// A protocol position to a byte offset, as an editor applies it: lines end at '\n', columns
// count UTF-16 units.
std::size_t offset_of(const std::string& text, lsp::Position p) {
  std::size_t offset = 0;
  for (std::uint32_t line = 0; line < p.line; ++line) {
    const std::size_t nl = text.find('\n', offset);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "position past the last line";
      return text.size();
    }
    offset = nl + 1;
  }
  std::uint32_t units = 0;
  while (units < p.character && offset < text.size() && text[offset] != '\n') {
    const Utf8Char c = decode_utf8(text, offset);
    units += static_cast<std::uint32_t>(utf16_length(c.code_point));
    offset += c.length;
  }
  EXPECT_EQ(units, p.character) << "column not on a character boundary of its line";
  return offset;
}

std::string apply_edits(std::string text, const std::vector<lsp::TextEdit>& edits) {
  // Edits refer to the original text: apply them bottom-up.
  for (std::size_t k = edits.size(); k-- > 0;) {
    if (k + 1 < edits.size()) {
      EXPECT_LE(edits[k].range.end, edits[k + 1].range.start) << "edits overlap or are out of order";
    }
    const std::size_t start = offset_of(text, edits[k].range.start);
    const std::size_t end = offset_of(text, edits[k].range.end);
    text.replace(start, end - start, edits[k].new_text);
  }
  return text;
}

lsp::Range lines(std::uint32_t first, std::uint32_t last) { return {{first, 0}, {last, 0}}; }

struct EditCase {
  const char* name;
  std::string old_text;
  std::string new_text;
  lsp::Range range;
  std::vector<lsp::TextEdit> edits;
};

TEST(LineDiffEdits, Cases) {
  std::string ten_lines;
  for (int k = 0; k < 12; ++k) ten_lines += "l" + std::to_string(k) + "\n";
  std::string line_ten_changed = ten_lines;
  line_ten_changed.replace(line_ten_changed.find("l10\n"), 4, "L10\n");
  const std::vector<EditCase> cases = {
      {"identical texts", "a\nb\n", "a\nb\n", lines(0, 9), {}},
      {"change outside the range", ten_lines, line_ten_changed, lines(3, 5), {}},
      {"change inside the range",
       ten_lines,
       line_ten_changed,
       lines(10, 10),
       {{{{10, 0}, {11, 0}}, "L10\n"}}},
      {"only the lines of the range count",
       ten_lines,
       line_ten_changed,
       {{10, 3}, {10, 1}},
       {{{{10, 0}, {11, 0}}, "L10\n"}}},
      {"insertion at the range's first line",
       "0\n1\n2\n3\n4\n5\n",
       "0\n1\n2\n3\n4\nnew\n5\n",
       lines(5, 6),
       {{{{5, 0}, {5, 0}}, "new\n"}}},
      {"insertion after the range", "0\n1\n2\n3\n4\n5\n", "0\n1\n2\n3\n4\nnew\n5\n", lines(2, 4), {}},
      {"two stretches give two edits",
       "a\nx\nb\ny\nc\n",
       "a\nX\nb\nY\nc\n",
       lines(0, 4),
       {{{{1, 0}, {2, 0}}, "X\n"}, {{{3, 0}, {4, 0}}, "Y\n"}}},
      {"pure deletion has empty new text", "a\nb\nc\n", "a\nc\n", lines(1, 1), {{{{1, 0}, {2, 0}}, ""}}},
      {"last line without line feed runs to the end of the text",
       "a\nb  ",
       "a\nb\n",
       lines(1, 1),
       {{{{1, 0}, {1, 3}}, "b\n"}}},
      {"end of text counts UTF-16 units", "a\nx😀", "a\ny😀\n", lines(1, 1), {{{{1, 0}, {1, 3}}, "y😀\n"}}},
      {"a stray final blank line can be removed",
       "a\nb\n\n",
       "a\nb\n",
       lines(0, 3),
       {{{{2, 0}, {3, 0}}, ""}}},
      {"no phantom blank line is added", "a\nb", "a\nb\n", lines(0, 1), {{{{1, 0}, {1, 1}}, "b\n"}}},
      {"append at the end of the text", "a\n", "a\nb\n", lines(0, 1), {{{{1, 0}, {1, 0}}, "b\n"}}},
      {"carriage return makes lines differ", "a\r\nb\n", "a\nb\n", lines(0, 0), {{{{0, 0}, {1, 0}}, "a\n"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_diff_edits(c.old_text, c.new_text, c.range), c.edits) << c.name;
  }
}

TEST(LineDiffEdits, WholeRangeEditsGiveTheNewTextForGeneratedPairs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string old_text = random_text(rng);
    const std::string new_text = random_text(rng);
    const auto line_count = static_cast<std::uint32_t>(std::count(old_text.begin(), old_text.end(), '\n'));
    const auto edits = line_diff_edits(old_text, new_text, lines(0, line_count));
    ASSERT_EQ(apply_edits(old_text, edits), new_text)
        << "old: " << ::testing::PrintToString(old_text) << " new: " << ::testing::PrintToString(new_text);
  }
}

TEST(LineDiffEdits, EditsOfAnyRangeApplyCleanly) {
  // Whatever the range, the kept edits are some of the whole-range edits, ordered and apart.
  std::mt19937 rng(11);
  for (int round = 0; round < 1000; ++round) {
    const std::string old_text = random_text(rng);
    const std::string new_text = random_text(rng);
    const std::uint32_t first = rng() % 8;
    const std::uint32_t last = first + rng() % 8;
    const auto all = line_diff_edits(old_text, new_text, lines(0, 1000));
    const auto some = line_diff_edits(old_text, new_text, lines(first, last));
    for (const auto& edit : some) {
      EXPECT_NE(std::find(all.begin(), all.end(), edit), all.end());
    }
    apply_edits(old_text, some);
  }
}

}  // namespace
}  // namespace kovix::features
