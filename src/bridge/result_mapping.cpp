#include "bridge/result_mapping.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>

#include "bridge/generated_paths.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

namespace {

bool same_path(const fs::path& a, const fs::path& b) { return path_components(a) == path_components(b); }

std::uint32_t minus_or_zero(std::uint32_t value, std::uint32_t shift) {
  return value > shift ? value - shift : 0;
}

// The location moved onto the component, or none when it has no place there.
std::optional<lsp::Range> map_into_component(const EngineLocation& location, std::string_view generated_text,
                                             const codegen::LineMap& line_map,
                                             const std::vector<codegen::SourceSpan>& spans,
                                             std::string_view component_text) {
  const std::uint64_t start = location.start_offset;
  for (const codegen::SourceSpan& span : spans) {
    const std::uint64_t span_end = std::uint64_t{span.generated_offset} + span.length;
    if (span.generated_offset <= start && start < span_end) {
      const std::uint64_t end = std::min<std::uint64_t>(location.end_offset, span_end);
      const std::uint64_t from = std::uint64_t{span.source_offset} + (start - span.generated_offset);
      const std::uint64_t to =
          std::uint64_t{span.source_offset} + (std::max(end, start) - span.generated_offset);
      return lsp::Range{lsp::offset_to_position(component_text, from),
                        lsp::offset_to_position(component_text, to)};
    }
  }
  const std::uint32_t g = location.range.start.line;
  if (g >= line_map.size() || !line_map[g]) return std::nullopt;
  const std::uint32_t l = *line_map[g];
  if (features::section_at_line(component_text, l) != features::Section::Logic) return std::nullopt;
  std::optional<std::string_view> generated_line = lsp::line_text(generated_text, g);
  if (!generated_line) return std::nullopt;
  const std::uint32_t gi = leading_blanks(*generated_line);
  std::optional<std::string_view> component_line = lsp::line_text(component_text, l);
  std::uint32_t shift = gi;
  if (component_line && !component_line->empty()) {
    const std::uint32_t ci = leading_blanks(*component_line);
    shift = ci > gi ? 0 : gi - ci;
  }
  return lsp::Range{{l, minus_or_zero(location.range.start.character, shift)},
                    {l, minus_or_zero(location.range.end.character, shift)}};
}

// The line-map file beside a generated module: null or a u32 per generated line. None when the
// file is unreadable or any element is something else.
std::optional<codegen::LineMap> read_line_map_file(const fs::path& module_path) {
  fs::path map_path = module_path;
  map_path.replace_extension("rs.map");
  auto text = read_text_file(map_path);
  if (!text.ok()) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text.value(), nullptr, false);
  if (!value.is_array()) return std::nullopt;
  codegen::LineMap map;
  map.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (element.is_null()) {
      map.emplace_back();
    } else if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 0xFFFFFFFFu) {
      map.emplace_back(static_cast<std::uint32_t>(element.get<std::uint64_t>()));
    } else {
      return std::nullopt;
    }
  }
  return map;
}

// The component a generated module came from: ROOT/src/S.rsx for ROOT/.kovix/build/S.rs.
std::optional<fs::path> component_of_module(const fs::path& module_path) {
  auto split = split_build_path(module_path);
  if (!split) return std::nullopt;
  const std::string& relative = split->second.native();
  if (!is_valid_utf8(relative) || !relative.ends_with(".rs")) return std::nullopt;
  const std::string stem = relative.substr(0, relative.size() - 3);
  return split->first / "src" / (stem + ".rsx");
}

// Whether the component shows at `range` exactly the module's bytes of the engine's range.
bool holds_same_text(const EngineLocation& location, std::string_view generated_text, const lsp::Range& range,
                     std::string_view component_text) {
  if (location.start_offset > location.end_offset || location.end_offset > generated_text.size()) return false;
  const std::string_view expected =
      generated_text.substr(location.start_offset, location.end_offset - location.start_offset);
  const std::optional<std::size_t> from = lsp::position_to_offset(component_text, range.start);
  const std::optional<std::size_t> to = lsp::position_to_offset(component_text, range.end);
  if (!from || !to || *to < *from) return false;
  return component_text.substr(*from, *to - *from) == expected;
}

}  // namespace

std::uint32_t leading_blanks(std::string_view line) {
  std::uint32_t count = 0;
  while (count < line.size() && (line[count] == ' ' || line[count] == '\t')) ++count;
  return count;
}

MappedLocations map_generated_locations(std::vector<EngineLocation> locations, const fs::path& generated_path,
                                        std::string_view generated_text, const codegen::LineMap& line_map,
                                        const std::vector<codegen::SourceSpan>& spans,
                                        std::string_view component_text, std::string_view component_uri,
                                        bool exact_text) {
  MappedLocations out;
  std::set<std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint32_t>> seen;
  for (EngineLocation& location : locations) {
    lsp::Location mapped;
    if (is_generated_rs(location.path)) {
      std::optional<lsp::Range> range;
      if (same_path(location.path, generated_path)) {
        range = map_into_component(location, generated_text, line_map, spans, component_text);
      }
      if (range && exact_text && !holds_same_text(location, generated_text, *range, component_text)) {
        range.reset();
      }
      if (!range) {
        ++out.unmapped;
        continue;
      }
      mapped = lsp::Location{std::string(component_uri), *range};
    } else {
      std::optional<std::string> uri = lsp::path_to_uri(location.path);
      if (!uri) continue;
      mapped = lsp::Location{std::move(*uri), location.range};
    }
    auto key = std::tuple{mapped.uri, mapped.range.start.line, mapped.range.start.character,
                          mapped.range.end.character};
    if (!seen.insert(std::move(key)).second) continue;
    out.locations.push_back(std::move(mapped));
  }
  return out;
}

std::vector<lsp::Location> map_with_line_maps(std::vector<EngineLocation> locations) {
  std::vector<lsp::Location> out;
  for (EngineLocation& location : locations) {
    if (!is_generated_rs(location.path)) {
      if (auto uri = lsp::path_to_uri(location.path)) out.push_back({std::move(*uri), location.range});
      continue;
    }
    std::optional<fs::path> component = component_of_module(location.path);
    if (!component) continue;
    std::optional<codegen::LineMap> line_map = read_line_map_file(location.path);
    if (!line_map) continue;
    const std::uint32_t g = location.range.start.line;
    if (g >= line_map->size() || !(*line_map)[g]) continue;
    std::optional<std::string> uri = lsp::path_to_uri(*component);
    if (!uri) continue;
    const lsp::Position start{*(*line_map)[g], 0};
    out.push_back({std::move(*uri), {start, start}});
  }
  return out;
}

}  // namespace kovix::bridge
