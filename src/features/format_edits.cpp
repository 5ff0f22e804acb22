#include "features/format_edits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "protocol/records.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

// Pieces cut after each '\n', each keeping it; no empty piece after a final '\n'. Keeping the
// line feeds makes a last line without one differ from the same line with one, so applying the
// edits reproduces the new text byte for byte.
std::vector<std::string_view> cut_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Longest-common-subsequence hunks of two id sequences, with the walk's preferences: equal lines
// are always taken, an insertion only when it keeps a strictly longer subsequence, a deletion
// otherwise.
std::vector<LineHunk> lcs_hunks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  const std::size_t m = a.size();
  const std::size_t p = b.size();
  const std::size_t width = p + 1;
  // t[i * width + j]: length of the longest common subsequence of a[i..] and b[j..].
  std::vector<std::uint32_t> t((m + 1) * width, 0);
  for (std::size_t i = m; i-- > 0;) {
    std::uint32_t* row = &t[i * width];
    const std::uint32_t* below = row + width;
    for (std::size_t j = p; j-- > 0;) {
      row[j] = a[i] == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
  }

  std::vector<LineHunk> hunks;
  std::optional<LineHunk> open;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < m && j < p) {
    if (a[i] == b[j]) {
      if (open) hunks.push_back(*open);
      open.reset();
      ++i;
      ++j;
      continue;
    }
    if (!open) open = LineHunk{i, i, j, j};
    if (t[(i + 1) * width + j] < t[i * width + j + 1]) {
      open->new_end = ++j;
    } else {
      open->old_end = ++i;
    }
  }
  if (i < m || j < p) {
    LineHunk last = open ? *open : LineHunk{i, i, j, j};
    last.old_end = m;
    last.new_end = p;
    hunks.push_back(last);
  } else if (open) {
    hunks.push_back(*open);
  }
  return hunks;
}

// The protocol position where old line k starts; k == lines.size() is the end of the text.
lsp::Position line_start_position(const std::vector<std::string_view>& lines, std::size_t k) {
  if (k < lines.size() || lines.empty() || lines.back().ends_with('\n')) {
    return {static_cast<std::uint32_t>(k), 0};
  }
  return {static_cast<std::uint32_t>(k - 1), static_cast<std::uint32_t>(utf16_length(lines.back()))};
}

bool touches(const LineHunk& hunk, std::uint32_t first_line, std::uint32_t last_line) {
  if (hunk.old_start == hunk.old_end) {
    return first_line <= hunk.old_start && hunk.old_start <= last_line;
  }
  return last_line >= hunk.old_start && first_line < hunk.old_end;
}

std::vector<LineHunk> diff_lines(const std::vector<std::string_view>& old_lines,
                                 const std::vector<std::string_view>& new_lines) {
  const std::size_t m = old_lines.size();
  const std::size_t p = new_lines.size();

  // Common leading and trailing lines never belong to a hunk; trimming them keeps the table to
  // the changed middle, which is what range formatting usually leaves.
  std::size_t prefix = 0;
  while (prefix < m && prefix < p && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < m - prefix && suffix < p - prefix &&
         old_lines[m - 1 - suffix] == new_lines[p - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t old_middle = m - prefix - suffix;
  const std::size_t new_middle = p - prefix - suffix;
  if (old_middle == 0 && new_middle == 0) return {};

  const LineHunk whole{prefix, prefix + old_middle, prefix, prefix + new_middle};
  if (old_middle == 0 || new_middle == 0 || (new_middle + 1) > kLineDiffCellBudget / (old_middle + 1)) {
    return {whole};
  }

  // Compare lines as small integers: equal texts get equal ids.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(old_middle + new_middle);
  auto intern = [&](std::string_view line) {
    return ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  std::vector<std::uint32_t> a;
  std::vector<std::uint32_t> b;
  a.reserve(old_middle);
  b.reserve(new_middle);
  for (std::size_t k = prefix; k < prefix + old_middle; ++k) a.push_back(intern(old_lines[k]));
  for (std::size_t k = prefix; k < prefix + new_middle; ++k) b.push_back(intern(new_lines[k]));

  std::vector<LineHunk> hunks = lcs_hunks(a, b);
  for (LineHunk& h : hunks) {
    h.old_start += prefix;
    h.old_end += prefix;
    h.new_start += prefix;
    h.new_end += prefix;
  }
  return hunks;
}

}  // namespace

std::vector<LineHunk> line_diff_hunks(std::string_view old_text, std::string_view new_text) {
  return diff_lines(cut_lines(old_text), cut_lines(new_text));
}

std::vector<lsp::TextEdit> line_diff_edits(std::string_view old_text, std::string_view new_text,
                                           const lsp::Range& range) {
  const std::vector<std::string_view> old_lines = cut_lines(old_text);
  const std::vector<std::string_view> new_lines = cut_lines(new_text);
  std::vector<lsp::TextEdit> edits;
  for (const LineHunk& hunk : diff_lines(old_lines, new_lines)) {
    if (!touches(hunk, range.start.line, range.end.line)) continue;
    lsp::TextEdit edit;
    edit.range = {line_start_position(old_lines, hunk.old_start),
                  line_start_position(old_lines, hunk.old_end)};
    for (std::size_t k = hunk.new_start; k < hunk.new_end; ++k) edit.new_text += new_lines[k];
    edits.push_back(std::move(edit));
  }
  return edits;
}

}  // namespace kovix::features
