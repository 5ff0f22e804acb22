#pragma once
// Exact columns between a `[logic]` line of the component and the generated line written from
// it. The generator does not copy every line four columns deeper: `use` lines gain an attribute
// in front, the Props struct keeps its own indentation or is rebuilt, captured names are renamed
// (`count` becomes `count_rsx_mv`) and closures are wrapped in clone blocks. The two lines are
// lined up token by token, so that every identifier of the component line finds its copy in the
// generated line and back, whatever was inserted around it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"
#include "protocol/position.hpp"

namespace kovix::bridge {

// One token of the component line and its copy in the generated line; byte columns.
struct ColumnPiece {
  std::uint32_t component = 0;
  std::uint32_t component_length = 0;
  std::uint32_t generated = 0;
  std::uint32_t generated_length = 0;
  friend bool operator==(const ColumnPiece&, const ColumnPiece&) = default;
};

// The pieces of the component line found in the generated line, in order of both. Identifiers
// match when equal, or when the generated one is the component's renamed with a suffix or a
// prefix (`count` in `count_rsx_mv`, `Props` in `CardProps`).
std::vector<ColumnPiece> align_logic_line(std::string_view component_line, std::string_view generated_line);

// A byte column of one line moved to the other line through the pieces: inside a piece by its
// offset in the piece (cut to the copy's length), between pieces from the nearest piece before
// it (after it when there is none), unchanged without any piece. Where one piece ends and the
// next begins, the column of a range's end stays with the piece that ends there.
std::uint32_t component_to_generated_column(const std::vector<ColumnPiece>& pieces, std::uint32_t column,
                                            bool range_end = false);
std::uint32_t generated_to_component_column(const std::vector<ColumnPiece>& pieces, std::uint32_t column,
                                            bool range_end = false);

// Where a component position on a `[logic]` line lands in the module: the generated line that
// holds a copy of the token under the cursor among those the line map gives for that line (the
// first of them when none does), and the UTF-16 character there. None when no generated line
// comes from the component line.
std::optional<lsp::Position> forward_logic_position(const codegen::LineMap& line_map,
                                                    std::string_view generated_text,
                                                    std::string_view component_text, lsp::Position position);

// A range of generated line `generated_line` in component coordinates on `component_line`, the
// line the map gives for it. UTF-16 characters both ways. The range's end line is not used: its
// end character is read on the first line, or, with `later_end_is_line_end`, an end on a later
// line is the end of the first line.
std::optional<lsp::Range> logic_range_to_component(std::string_view generated_text,
                                                   std::uint32_t generated_line,
                                                   std::string_view component_text,
                                                   std::uint32_t component_line, const lsp::Range& range,
                                                   bool later_end_is_line_end);
// The same with both lines' texts at hand (without their line feeds).
std::optional<lsp::Range> logic_line_range_to_component(std::string_view generated_line_text,
                                                        std::uint32_t generated_line,
                                                        std::string_view component_line_text,
                                                        std::uint32_t component_line, const lsp::Range& range,
                                                        bool later_end_is_line_end);

// A UTF-16 character of generated line `generated_line` in component coordinates.
std::optional<std::uint32_t> logic_character_to_component(std::string_view generated_text,
                                                          std::uint32_t generated_line,
                                                          std::string_view component_text,
                                                          std::uint32_t component_line,
                                                          std::uint32_t character);

}  // namespace kovix::bridge
