#pragma once
// The edits of range formatting: a line diff of the current text against the formatted text,
// keeping the changed stretches that touch the requested lines.

#include <cstddef>
#include <string_view>
#include <vector>

#include "protocol/position.hpp"

namespace kovix::lsp {
struct TextEdit;
}  // namespace kovix::lsp

namespace kovix::features {

// Old lines [old_start, old_end) become new lines [new_start, new_end). Lines are the pieces of a
// text cut after each line feed, each keeping its line feed (the last may lack one); an empty text
// has no lines.
struct LineHunk {
  std::size_t old_start = 0;
  std::size_t old_end = 0;
  std::size_t new_start = 0;
  std::size_t new_end = 0;
  friend bool operator==(const LineHunk&, const LineHunk&) = default;
};

// Up to this many cells the differing middle (after the common leading and trailing lines) is
// compared with the full longest-common-subsequence table, whose walk prefers deletions on ties;
// above it, with Myers' O(ND) difference algorithm, which is fast when few lines differ. Both keep
// a longest common subsequence of lines, so the edits stay local at any size.
inline constexpr std::size_t kLineDiffCellBudget = std::size_t{1} << 20;

// The hunks turning `old_text` into `new_text`, top to bottom, separated by unchanged lines.
std::vector<LineHunk> line_diff_hunks(std::string_view old_text, std::string_view new_text);

// The edits of the hunks that touch lines range.start.line to range.end.line (both included;
// a pure insertion counts when its insertion line lies in that span), ordered from the top and
// not overlapping. Each edit replaces whole old lines with the new lines as cut.
std::vector<lsp::TextEdit> line_diff_edits(std::string_view old_text, std::string_view new_text,
                                           const lsp::Range& range);

}  // namespace kovix::features
