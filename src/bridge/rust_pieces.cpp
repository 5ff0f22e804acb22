/*
 * Finds the Rust text inside a component file and the places where a name occurs in it.
 * rust_pieces gathers the non-header lines of Logic sections plus the spans view_rust_spans
 * reports, sorted by offset. The occurrence functions scan each piece, skipping comments and
 * literals except for names that string literals capture as format arguments.
 * uncovered_occurrence_spans then sets the occurrences against a set of edit ranges to find those
 * no edit covers.
 */
#include "bridge/rust_pieces.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "support/rust_text.hpp"

namespace kovix::bridge {

namespace {

using component::TextSpan;

// Calls `word` with the start and end of every whole word of the piece outside literals and
// comments, and `literal` with the bounds of every string and raw string literal.
void scan_piece(std::string_view piece, const std::function<void(std::size_t, std::size_t)>& word,
                const std::function<void(std::size_t, std::size_t)>& literal) {
  std::size_t pos = 0;
  while (pos < piece.size()) {
    // rust_text_at returns the end of a literal or comment starting at pos, or pos itself when
    // none starts there.
    if (const support::RustTextSpan skipped = support::rust_text_at(piece, pos); skipped.end != pos) {
      // Byte and C strings are never format strings.
      if (piece[pos] == '"' || piece[pos] == 'r') literal(pos, skipped.end);
      pos = skipped.end;
      continue;
    }
    // A word starts only where the previous byte is not an identifier byte, so no match begins
    // inside a longer identifier.
    if (codegen::is_ident_byte(piece[pos]) && (pos == 0 || !codegen::is_ident_byte(piece[pos - 1]))) {
      std::size_t end = pos;
      while (end < piece.size() && codegen::is_ident_byte(piece[end])) ++end;
      word(pos, end);
      pos = end;
      continue;
    }
    // Any other byte moves the scan on by one.
    ++pos;
  }
}

}  // namespace

std::vector<TextSpan> rust_pieces(std::string_view component_text) {
  std::vector<TextSpan> out;
  const std::vector<std::string_view> lines = component::split_lines(component_text);
  const std::vector<component::Section> sections = component::line_sections(component_text);
  for (std::size_t i = 0; i < lines.size() && i < sections.size(); ++i) {
    // Only Logic lines count, and their header lines are left out.
    if (sections[i] != component::Section::Logic || component::header_at(lines[i], i)) continue;
    // The offset is the distance of the line's view from the start of the component text.
    out.push_back({static_cast<std::size_t>(lines[i].data() - component_text.data()), lines[i].size()});
  }
  // The view spans are added only when they can be found; otherwise the Logic lines stand alone.
  if (auto spans = component::view_rust_spans(component_text); spans.ok()) {
    out.insert(out.end(), spans.value().begin(), spans.value().end());
  }
  // Sorted by offset but not merged.
  std::sort(out.begin(), out.end(), [](const TextSpan& a, const TextSpan& b) { return a.offset < b.offset; });
  return out;
}

std::vector<TextSpan> rust_word_occurrences(std::string_view component_text, std::string_view word) {
  std::vector<TextSpan> out;
  if (word.empty()) return out;
  for (const TextSpan& span : rust_pieces(component_text)) {
    const std::string_view piece = component_text.substr(span.offset, span.length);
    scan_piece(
        piece,
        [&](std::size_t start, std::size_t end) {
          // The whole word must equal the name exactly, and the span it records is the name's
          // length.
          if (piece.substr(start, end - start) == word) out.push_back({span.offset + start, word.size()});
        },
        [&](std::size_t start, std::size_t end) {
          // The literal's offset in the component is passed in, so the capture ranges come back as
          // component offsets.
          const auto literal_start = static_cast<std::uint32_t>(span.offset + start);
          for (const rust_engine::Capture& capture :
               rust_engine::format_captures(piece.substr(start, end - start), literal_start)) {
            if (capture.name == word) out.push_back({capture.range.start, word.size()});
          }
        });
  }
  return out;
}

std::vector<TextSpan> uncovered_occurrence_spans(std::string_view component_text, std::string_view word,
                                                 const std::vector<lsp::Range>& edits) {
  std::vector<TextSpan> covered;
  covered.reserve(edits.size());
  for (const lsp::Range& range : edits) {
    std::optional<std::size_t> start = lsp::position_to_offset(component_text, range.start);
    std::optional<std::size_t> end = lsp::position_to_offset(component_text, range.end);
    // Edits whose ends do not map to offsets, or that run backwards, cover nothing.
    if (start && end && *start <= *end) covered.push_back({*start, *end - *start});
  }
  std::vector<TextSpan> uncovered;
  for (const TextSpan& occurrence : rust_word_occurrences(component_text, word)) {
    bool found = false;
    for (const TextSpan& edit : covered) {
      // An occurrence counts as covered only when it lies wholly inside one edit: an edit over
      // [10, 20) does not cover 4 bytes at 18, since they end at 22.
      found = found || (edit.offset <= occurrence.offset &&
                        occurrence.offset + occurrence.length <= edit.offset + edit.length);
    }
    if (!found) uncovered.push_back(occurrence);
  }
  return uncovered;
}

std::size_t uncovered_occurrences(std::string_view component_text, std::string_view word,
                                  const std::vector<lsp::Range>& edits) {
  // The count of occurrences that no edit covers.
  return uncovered_occurrence_spans(component_text, word, edits).size();
}

std::vector<TextSpan> module_path_occurrences(std::string_view component_text, std::string_view module,
                                              std::string_view item) {
  std::vector<TextSpan> out;
  // Both a module and an item are required; with either one empty there is nothing to find.
  if (module.empty() || item.empty()) return out;
  const std::string tail = "::" + std::string(item);
  for (const TextSpan& span : rust_pieces(component_text)) {
    const std::string_view piece = component_text.substr(span.offset, span.length);
    scan_piece(
        piece,
        [&](std::size_t start, std::size_t end) {
          // The module word must be followed directly by "::" and the item, so "m :: item" with
          // spaces does not match.
          if (piece.substr(start, end - start) != module || !piece.substr(end).starts_with(tail)) return;
          const std::size_t after = end + tail.size();
          // The item must end at a word boundary. For module "a" and item "b", "a::b(" gives a
          // 4-byte span at the module's start, while "a::bc" gives nothing.
          if (after < piece.size() && codegen::is_ident_byte(piece[after])) return;
          out.push_back({span.offset + start, after - start});
        },
        [](std::size_t, std::size_t) {});
  }
  return out;
}

}  // namespace kovix::bridge
