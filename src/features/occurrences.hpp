#pragma once
// The markup names under a cursor and their other occurrences in the same text, for references,
// highlights and rename: style classes ("@name" in `[style]` and `[view]`), signals and memos
// declared in `[logic]` (words in `[logic]`, "$name" in `[view]`), and component tags that begin
// a `[view]` line. Ranges are protocol ranges on one line; names are given without '@' or '$'.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/position.hpp"

namespace kovix::features {

struct LineReference {
  std::size_t offset = 0;  // byte index in the line: of the '$', or just after the '@'
  std::string_view name;
  friend bool operator==(const LineReference&, const LineReference&) = default;
};

// Every '$' followed by identifier characters, left to right.
std::vector<LineReference> dollar_references(std::string_view line);
// Every '@' followed by class-name characters, left to right.
std::vector<LineReference> class_references(std::string_view line);

// The style class referenced under the cursor on a `[style]` or `[view]` line: on its '@', in its
// name or just after it.
std::optional<std::string> class_at(std::string_view text, std::uint32_t line, std::uint32_t character);
// The range of that name, on any line.
std::optional<lsp::Range> class_range_at(std::string_view text, std::uint32_t line, std::uint32_t character);
// Every reference to the class on `[style]` and `[view]` lines, its definition included.
std::vector<lsp::Range> class_occurrences(std::string_view text, std::string_view name);

struct ElementTag {
  std::size_t start = 0;  // byte index in the line
  std::string tag;
  friend bool operator==(const ElementTag&, const ElementTag&) = default;
};

// The component tag under the cursor: the identifier that begins a `[view]` line, when it is no
// control-flow keyword and no built-in tag.
std::optional<ElementTag> element_at(std::string_view text, std::uint32_t line, std::uint32_t character);
std::optional<lsp::Range> element_range_at(std::string_view text, std::uint32_t line,
                                           std::uint32_t character);

// The `[logic]` word or `[view]` "$" reference under the cursor, when `[logic]` declares it with
// `let name = signal(...)` or `memo(...)`.
std::optional<std::string> signal_at(std::string_view text, std::uint32_t line, std::uint32_t character);
// The range of the `[logic]` word or `[view]` "$" reference under the cursor, declared or not.
std::optional<lsp::Range> name_range_at(std::string_view text, std::uint32_t line, std::uint32_t character);
// Whole-word occurrences on `[logic]` lines and "$" references on `[view]` lines.
std::vector<lsp::Range> name_occurrences(std::string_view text, std::string_view name);

}  // namespace kovix::features
