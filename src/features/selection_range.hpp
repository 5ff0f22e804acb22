#pragma once
// Selection ranges: from the identifier under the cursor to its line, the enclosing indentation
// blocks, the section and the whole document. Works on the layout of the text, so it answers
// while the text does not parse.

#include <string_view>
#include <vector>

#include "protocol/position.hpp"

namespace kovix::lsp {
struct SelectionRange;
}  // namespace kovix::lsp

namespace kovix::features {

// Exactly one chain per position, in the order of the positions.
std::vector<lsp::SelectionRange> selection_ranges(std::string_view text,
                                                  const std::vector<lsp::Position>& positions);

}  // namespace kovix::features
