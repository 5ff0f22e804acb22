#include "features/selection_range.hpp"

#include <memory>
#include <optional>

#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "protocol/text.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

bool is_blank(std::string_view line) { return trim(line).empty(); }

struct Layout {
  std::vector<std::string_view> lines;
  std::vector<bool> headers;

  explicit Layout(std::string_view text) : lines(split_lines(text)) {
    headers.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
      headers.push_back(is_header_line(header_text(lines[k], k)));
  }

  std::uint32_t length(std::size_t n) const { return static_cast<std::uint32_t>(utf16_length(lines[n])); }
  lsp::Position line_end(std::size_t n) const { return {static_cast<std::uint32_t>(n), length(n)}; }
};

// The last line of the block of line s: later non-blank lines deeper than s, up to the first
// header line or line not deeper; blank lines neither end nor extend it.
std::size_t block_end(const Layout& layout, std::size_t s) {
  const std::size_t indent = indentation(layout.lines[s]);
  std::size_t end = s;
  for (std::size_t k = s + 1; k < layout.lines.size(); ++k) {
    if (is_blank(layout.lines[k])) continue;
    if (layout.headers[k] || indentation(layout.lines[k]) <= indent) break;
    end = k;
  }
  return end;
}

// The nearest shallower non-blank line above s; none past a header line or the first line.
std::optional<std::size_t> parent_line(const Layout& layout, std::size_t s) {
  const std::size_t indent = indentation(layout.lines[s]);
  for (std::size_t k = s; k-- > 0;) {
    if (is_blank(layout.lines[k])) continue;
    if (layout.headers[k]) return std::nullopt;
    if (indentation(layout.lines[k]) < indent) return k;
  }
  return std::nullopt;
}

bool contains(const lsp::Range& outer, const lsp::Range& inner) {
  return !(inner.start < outer.start) && !(outer.end < inner.end);
}

// Candidates from the outermost inwards.
std::vector<lsp::Range> candidates(const Layout& layout, lsp::Position position) {
  std::vector<lsp::Range> ranges;
  const std::size_t n = layout.lines.size();
  const std::size_t at = position.line;

  ranges.push_back(n == 0 ? lsp::Range{} : lsp::Range{{0, 0}, layout.line_end(n - 1)});

  std::optional<std::size_t> header_before;
  std::optional<std::size_t> header_after;
  for (std::size_t k = 0; k < n; ++k) {
    if (!layout.headers[k]) continue;
    if (k <= at) {
      header_before = k;
    } else {
      header_after = k;
      break;
    }
  }
  if (header_before) {
    const std::size_t last = header_after ? *header_after - 1 : n - 1;
    ranges.push_back({{static_cast<std::uint32_t>(*header_before), 0}, layout.line_end(last)});
  }

  if (at >= n) return ranges;

  std::vector<std::size_t> block_starts{at};
  while (const auto parent = parent_line(layout, block_starts.back())) block_starts.push_back(*parent);
  for (std::size_t k = block_starts.size(); k-- > 0;) {
    const std::size_t s = block_starts[k];
    ranges.push_back({{static_cast<std::uint32_t>(s), 0}, layout.line_end(block_end(layout, s))});
  }

  const std::string_view line = layout.lines[at];
  if (!is_blank(line)) {
    const std::size_t first = line.size() - trim_start(line).size();
    ranges.push_back({{position.line, byte_to_column(line, first)}, layout.line_end(at)});
  }
  if (const auto word = lsp::word_at(line, position.character)) {
    ranges.push_back(lsp::line_range(position.line, line, word->offset, word->text.size()));
  }
  return ranges;
}

}  // namespace

std::vector<lsp::SelectionRange> selection_ranges(std::string_view text,
                                                  const std::vector<lsp::Position>& positions) {
  const Layout layout(text);
  std::vector<lsp::SelectionRange> answers;
  answers.reserve(positions.size());
  for (const lsp::Position& position : positions) {
    const std::vector<lsp::Range> ranges = candidates(layout, position);
    std::shared_ptr<lsp::SelectionRange> current = std::make_shared<lsp::SelectionRange>();
    current->range = ranges.front();
    for (std::size_t k = 1; k < ranges.size(); ++k) {
      if (ranges[k] == current->range || !contains(current->range, ranges[k])) continue;
      auto inner = std::make_shared<lsp::SelectionRange>();
      inner->range = ranges[k];
      inner->parent = std::move(current);
      current = std::move(inner);
    }
    answers.push_back(std::move(*current));
  }
  return answers;
}

}  // namespace kovix::features
