#pragma once
// Engine answers in component coordinates. The engine names places in its own files: a generated
// module in a build directory, or an ordinary Rust file of the project.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "codegen/source_map.hpp"
#include "protocol/records.hpp"

namespace kovix::bridge {

struct MappedLocations {
  std::vector<lsp::Location> locations;
  // Locations inside generated modules that have no place in the component: in another
  // component's module, or on generated lines no span or [logic] line covers.
  std::uint64_t unmapped = 0;
  // Locations left out because they lie outside the workspace's own packages (rename only).
  std::uint64_t outside_workspace = 0;
};

// Precise mapping for references and rename, through the component's own fresh generation: spans
// first, then the line map for [logic] lines with the indentation difference taken off. Ordinary
// files keep their ranges. Locations that come out the same (URI, start, end character) are kept
// once. With `exact_text`, a location placed in the component must cover there exactly the text
// its range covers in the module, or it counts as unmapped: a rename never edits other text.
MappedLocations map_generated_locations(std::vector<EngineLocation> locations,
                                        const std::filesystem::path& generated_path,
                                        std::string_view generated_text, const codegen::LineMap& line_map,
                                        const std::vector<codegen::SourceSpan>& spans,
                                        std::string_view component_text, std::string_view component_uri,
                                        bool exact_text = false);

// Coarse mapping for go to definition: a place in any generated module becomes the start of the
// component line its line-map file (read from disk, beside the module) names. Targets that
// cannot be placed are dropped; ordinary files keep their ranges.
std::vector<lsp::Location> map_with_line_maps(std::vector<EngineLocation> locations);

// Leading spaces and tabs.
std::uint32_t leading_blanks(std::string_view line);

}  // namespace kovix::bridge
