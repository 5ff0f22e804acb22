#include "features/format_edits.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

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

// Myers' difference algorithm in linear space ("An O(ND) Difference Algorithm and Its
// Variations", 1986): the middle snake of the shortest edit script splits the problem in two,
// so the time is O((N + M) D) for D differing lines and the memory O(N + M).
class MyersDiff {
 public:
  using Match = std::pair<std::size_t, std::size_t>;

  MyersDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) : a_(a), b_(b) {}

  // The matched pairs (i, j) of a longest common subsequence, in order.
  std::vector<Match> matches() {
    std::vector<Match> out;
    compare(0, a_.size(), 0, b_.size(), out);
    return out;
  }

 private:
  void compare(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi,
               std::vector<Match>& out) {
    while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) out.emplace_back(a_lo++, b_lo++);
    std::size_t suffix = 0;
    while (a_lo < a_hi - suffix && b_lo < b_hi - suffix && a_[a_hi - suffix - 1] == b_[b_hi - suffix - 1]) {
      ++suffix;
    }
    if (a_lo < a_hi - suffix && b_lo < b_hi - suffix) {
      if (const auto split = middle_snake(a_lo, a_hi - suffix, b_lo, b_hi - suffix)) {
        compare(a_lo, split->first, b_lo, split->second, out);
        compare(split->first, a_hi - suffix, split->second, b_hi - suffix, out);
      }
    }
    for (std::size_t k = suffix; k > 0; --k) out.emplace_back(a_hi - k, b_hi - k);
  }

  // A point on a shortest edit script of a[a_lo, a_hi) and b[b_lo, b_hi), both non-empty, that
  // splits it into two shorter ones; none when the two share no element at all.
  std::optional<Match> middle_snake(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    const auto n = static_cast<std::ptrdiff_t>(a_hi - a_lo);
    const auto m = static_cast<std::ptrdiff_t>(b_hi - b_lo);
    const std::ptrdiff_t max_d = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max_d + 1;
    // forward_[offset + k]: the furthest x reached on diagonal k = x - y from the start;
    // backward_[offset + k]: the same from the end, x and y counted backwards.
    forward_.assign(static_cast<std::size_t>(2 * max_d + 3), -1);
    backward_.assign(static_cast<std::size_t>(2 * max_d + 3), -1);
    forward_[offset + 1] = 0;
    backward_[offset + 1] = 0;
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta % 2) != 0;
    auto a = [&](std::ptrdiff_t x) { return a_[a_lo + static_cast<std::size_t>(x)]; };
    auto b = [&](std::ptrdiff_t y) { return b_[b_lo + static_cast<std::size_t>(y)]; };
    // Diagonals that ran off the grid are not extended again.
    std::ptrdiff_t f_start = 0, f_end = 0, b_start = 0, b_end = 0;
    for (std::ptrdiff_t d = 0; d < max_d; ++d) {
      for (std::ptrdiff_t k = -d + f_start; k <= d - f_end; k += 2) {
        std::ptrdiff_t* v = &forward_[offset + k];
        std::ptrdiff_t x = (k == -d || (k != d && v[-1] < v[1])) ? v[1] : v[-1] + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a(x) == b(y)) ++x, ++y;
        *v = x;
        if (x > n) {
          f_end += 2;
        } else if (y > m) {
          f_start += 2;
        } else if (odd) {
          const std::ptrdiff_t back = offset + delta - k;
          if (back >= 0 && back < static_cast<std::ptrdiff_t>(backward_.size()) && backward_[back] != -1 &&
              x >= n - backward_[back]) {
            return Match{a_lo + static_cast<std::size_t>(x), b_lo + static_cast<std::size_t>(y)};
          }
        }
      }
      for (std::ptrdiff_t k = -d + b_start; k <= d - b_end; k += 2) {
        std::ptrdiff_t* v = &backward_[offset + k];
        std::ptrdiff_t x = (k == -d || (k != d && v[-1] < v[1])) ? v[1] : v[-1] + 1;
        std::ptrdiff_t y = x - k;
        while (x < n && y < m && a(n - x - 1) == b(m - y - 1)) ++x, ++y;
        *v = x;
        if (x > n) {
          b_end += 2;
        } else if (y > m) {
          b_start += 2;
        } else if (!odd) {
          const std::ptrdiff_t front = offset + delta - k;
          if (front >= 0 && front < static_cast<std::ptrdiff_t>(forward_.size()) && forward_[front] != -1) {
            const std::ptrdiff_t fx = forward_[front];
            const std::ptrdiff_t fy = fx - (front - offset);
            if (fx >= n - x)
              return Match{a_lo + static_cast<std::size_t>(fx), b_lo + static_cast<std::size_t>(fy)};
          }
        }
      }
    }
    return std::nullopt;
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
};

// Hunks from the matched lines of a longest common subsequence: what lies between two matches.
std::vector<LineHunk> hunks_between(const std::vector<MyersDiff::Match>& matches, std::size_t m,
                                    std::size_t p) {
  std::vector<LineHunk> hunks;
  std::size_t i = 0;
  std::size_t j = 0;
  auto gap_to = [&](std::size_t next_i, std::size_t next_j) {
    if (i < next_i || j < next_j) hunks.push_back({i, next_i, j, next_j});
  };
  for (const auto& [mi, mj] : matches) {
    gap_to(mi, mj);
    i = mi + 1;
    j = mj + 1;
  }
  gap_to(m, p);
  return hunks;
}

// Myers' hunks of two id sequences. A line that stands on one side only can never match, so
// it is left out first: a reformatted line shortens neither search, whatever its distance.
std::vector<LineHunk> myers_hunks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                  std::size_t id_count) {
  std::vector<std::uint8_t> sides(id_count, 0);
  for (std::uint32_t id : a) sides[id] |= 1;
  for (std::uint32_t id : b) sides[id] |= 2;
  std::vector<std::uint32_t> a_kept, b_kept;
  std::vector<std::size_t> a_index, b_index;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (sides[a[i]] == 3) a_kept.push_back(a[i]), a_index.push_back(i);
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (sides[b[j]] == 3) b_kept.push_back(b[j]), b_index.push_back(j);
  }
  std::vector<MyersDiff::Match> matches = MyersDiff(a_kept, b_kept).matches();
  for (auto& [i, j] : matches) {
    i = a_index[i];
    j = b_index[j];
  }
  return hunks_between(matches, a.size(), b.size());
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

  if (old_middle == 0 || new_middle == 0) return {{prefix, prefix + old_middle, prefix, prefix + new_middle}};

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

  const bool table_fits = (new_middle + 1) <= kLineDiffCellBudget / (old_middle + 1);
  std::vector<LineHunk> hunks = table_fits ? lcs_hunks(a, b) : myers_hunks(a, b, ids.size());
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
