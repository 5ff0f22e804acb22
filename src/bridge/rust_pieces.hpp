#pragma once
// The Rust code a component's author wrote, as a rename must see it: the lines of [logic] and
// the Rust code of the view and the previews (view_rust_spans). A rename that leaves one of the
// old name's occurrences there unedited would leave the generated module broken.

#include <cstddef>
#include <string_view>
#include <vector>

#include "component/parser.hpp"
#include "protocol/records.hpp"

namespace kovix::bridge {

// The [logic] lines (header lines left out) and the view's Rust spans, in text order; each piece
// lies on one line. A text whose view does not parse gives its [logic] lines alone.
std::vector<component::TextSpan> rust_pieces(std::string_view component_text);

// Every whole-word occurrence of `word` in the Rust pieces, as byte spans of the component text.
// Comments and character literals hide nothing of interest; inside a string literal only a
// name a format string captures ("{word}", "{word:?}", "{:>word$}", as the engine reads them)
// counts, as it names the variable.
std::vector<component::TextSpan> rust_word_occurrences(std::string_view component_text,
                                                       std::string_view word);

// The word's occurrences that no range of `edits` (ranges of the component text) covers.
std::vector<component::TextSpan> uncovered_occurrence_spans(std::string_view component_text,
                                                            std::string_view word,
                                                            const std::vector<lsp::Range>& edits);
// How many there are.
std::size_t uncovered_occurrences(std::string_view component_text, std::string_view word,
                                  const std::vector<lsp::Range>& edits);

// The paths `module::item` in the Rust pieces (`crate::Card::card`, `Card::CardProps`): the
// module bounded before by a non-identifier character, the item after; the span covers both.
std::vector<component::TextSpan> module_path_occurrences(std::string_view component_text,
                                                         std::string_view module, std::string_view item);

}  // namespace kovix::bridge
