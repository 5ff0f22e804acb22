#include "features/folding.hpp"

#include <cstdint>

#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "support/unicode.hpp"

namespace kovix::features {

std::vector<lsp::FoldingRange> folding_ranges(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::size_t n = lines.size();
  std::vector<bool> blank(n);
  std::vector<std::size_t> indent(n);
  std::vector<std::size_t> headers;
  for (std::size_t k = 0; k < n; ++k) {
    blank[k] = trim(lines[k]).empty();
    indent[k] = indentation(lines[k]);
    if (is_header_line(header_text(lines[k], k))) headers.push_back(k);
  }

  std::vector<lsp::FoldingRange> folds;
  auto add = [&](std::size_t start, std::size_t end, std::optional<lsp::FoldingRangeKind> kind) {
    lsp::FoldingRange fold;
    fold.start_line = static_cast<std::uint32_t>(start);
    fold.end_line = static_cast<std::uint32_t>(end);
    fold.kind = kind;
    folds.push_back(fold);
  };

  // A section runs to its last non-blank line before the next header.
  for (std::size_t h = 0; h < headers.size(); ++h) {
    const std::size_t next = h + 1 < headers.size() ? headers[h + 1] : n;
    std::size_t end = next;
    while (end > headers[h] + 1 && blank[end - 1]) --end;
    if (end - 1 > headers[h]) add(headers[h], end - 1, lsp::FoldingRangeKind::Region);
  }

  // An indentation block runs from a non-blank line to the last deeper line before the next line
  // that is not deeper (blank lines pass, header lines do not stop it). One pass with a stack of
  // the lines whose blocks are still open, shallowest at the bottom.
  std::vector<std::size_t> block_end(n, 0);
  std::vector<std::size_t> open;
  std::size_t last_non_blank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (blank[k]) continue;
    while (!open.empty() && indent[open.back()] >= indent[k]) {
      block_end[open.back()] = last_non_blank;
      open.pop_back();
    }
    open.push_back(k);
    last_non_blank = k;
  }
  for (std::size_t line : open) block_end[line] = last_non_blank;
  for (std::size_t k = 0; k < n; ++k) {
    if (!blank[k] && block_end[k] > k) add(k, block_end[k], std::nullopt);
  }
  return folds;
}

}  // namespace kovix::features
