#pragma once
// Folding ranges: one region per section, then one fold per indentation block. Works on the
// layout of the text, so it answers while the text does not parse.

#include <string_view>
#include <vector>

namespace kovix::lsp {
struct FoldingRange;
}  // namespace kovix::lsp

namespace kovix::features {

std::vector<lsp::FoldingRange> folding_ranges(std::string_view text);

}  // namespace kovix::features
