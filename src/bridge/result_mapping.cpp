/*
 * Moves the engine's answers about a component's generated Rust module back onto the component
 * text the user wrote. A location inside the module is placed by the generator's source spans
 * first, then by the line map, which on its own places only [logic] lines. A location in another
 * generated module is placed through the line-map file beside that module, and a location in an
 * ordinary file passes through as its file URI. Before mapping, definitions and references are
 * followed through the clone statements the generator writes for captured names, by asking again
 * at the clone's other side. The MapDefinitions, MapReferences, MapDeclaration and MarkInWorkspace
 * function objects apply these steps to each engine answer.
 */
#include "bridge/result_mapping.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>

#include "bridge/generated_paths.hpp"
#include "bridge/logic_columns.hpp"
#include "codegen/logic.hpp"
#include "codegen/names.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

namespace {

// What the user calls the component's props struct.
constexpr std::string_view kUserPropsName = "Props";

// Every byte from 0x80 up counts as part of a name, so any non-ASCII character in UTF-8 extends an
// identifier; the whole-word checks below rely on this.
bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool same_path(const fs::path& a, const fs::path& b) { return path_components(a) == path_components(b); }

// The location moved onto the component, or none when it has no place there.
std::optional<lsp::Range> map_into_component(const EngineLocation& location, std::string_view generated_text,
                                             const codegen::LineMap& line_map,
                                             const std::vector<codegen::SourceSpan>& spans,
                                             std::string_view component_text) {
  // Spans give byte-exact placement, so they are tried first; the line map is the fallback.
  const std::uint64_t start = location.start_offset;
  for (const codegen::SourceSpan& span : spans) {
    const std::uint64_t span_end = std::uint64_t{span.generated_offset} + span.length;
    // A span is half-open: with generated_offset 100 and length 5 it holds starts 100 to 104.
    if (span.generated_offset <= start && start < span_end) {
      // A location running past the span's end is cut at the span's end.
      const std::uint64_t end = std::min<std::uint64_t>(location.end_offset, span_end);
      // Example: a span from generated 100 to source 40, and a location 103..106, give component
      // offsets 43..46.
      const std::uint64_t from = std::uint64_t{span.source_offset} + (start - span.generated_offset);
      // max keeps `to` at or after `from` when the engine's end offset lies before its start.
      const std::uint64_t to =
          std::uint64_t{span.source_offset} + (std::max(end, start) - span.generated_offset);
      return lsp::Range{lsp::offset_to_position(component_text, from),
                        lsp::offset_to_position(component_text, to)};
    }
  }
  // The fallback goes by the start line of the range, not by the offsets.
  const std::uint32_t g = location.range.start.line;
  if (g >= line_map.size() || !line_map[g]) return std::nullopt;
  const std::uint32_t l = *line_map[g];
  // Outside [logic], a generated line is not placed column by column, so the location has no
  // place.
  if (component::section_at_line(component_text, l) != component::Section::Logic) return std::nullopt;
  return logic_range_to_component(generated_text, g, component_text, l, location.range, false);
}

// The line-map file beside a generated module: null or a u32 per generated line. None when the
// file is unreadable or any element is something else.
std::optional<codegen::LineMap> read_line_map_file(const fs::path& module_path) {
  fs::path map_path = module_path;
  // replace_extension turns "x.rs" into "x.rs.map".
  map_path.replace_extension("rs.map");
  auto text = read_text_file(map_path);
  if (!text.ok()) return std::nullopt;
  // Parsing with exceptions off yields a discarded value on bad JSON, which is not an array and so
  // gives none.
  nlohmann::json value = nlohmann::json::parse(text.value(), nullptr, false);
  if (!value.is_array()) return std::nullopt;
  codegen::LineMap map;
  map.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (element.is_null()) {
      // A null element marks a generated line with no component line.
      map.emplace_back();
    } else if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 0xFFFFFFFFu) {
      map.emplace_back(static_cast<std::uint32_t>(element.get<std::uint64_t>()));
    } else {
      return std::nullopt;
    }
  }
  return map;
}

// Whether the component shows at `range` exactly the module's bytes of the engine's range.
bool holds_same_text(const EngineLocation& location, std::string_view generated_text, const lsp::Range& range,
                     std::string_view component_text) {
  // Offsets out of order or past the module's end cannot match anything.
  if (location.start_offset > location.end_offset || location.end_offset > generated_text.size())
    return false;
  const std::string_view expected =
      generated_text.substr(location.start_offset, location.end_offset - location.start_offset);
  const std::optional<std::size_t> from = lsp::position_to_offset(component_text, range.start);
  const std::optional<std::size_t> to = lsp::position_to_offset(component_text, range.end);
  // A position outside the component text, or an inverted range, fails the comparison.
  if (!from || !to || *to < *from) return false;
  const std::string_view shown = component_text.substr(*from, *to - *from);
  // A renamed clone of a captured name stands for the user's name.
  const std::string_view suffix = codegen::kMovedNameSuffix;
  // The expected text must be longer than the suffix, so a bare suffix never matches an empty
  // shown range.
  return shown == expected || (expected.size() > suffix.size() && expected.ends_with(suffix) &&
                               expected.substr(0, expected.size() - suffix.size()) == shown);
}

// The name of the props struct's declaration when the target is the generator's own binding of
// the component's props: the function's parameter, or its shared handle.
std::optional<EngineLocation> props_struct_for(const EngineLocation& target,
                                               std::string_view generated_text) {
  // Only a target whose text is exactly the props parameter's name is redirected.
  if (target.start_offset > target.end_offset || target.end_offset > generated_text.size() ||
      generated_text.substr(target.start_offset, target.end_offset - target.start_offset) !=
          codegen::kPropsParameter)
    return std::nullopt;
  const std::string parameter = "(" + std::string(codegen::kPropsParameter) + ": ";
  const std::size_t at = generated_text.find(parameter);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t type_at = at + parameter.size();
  std::size_t type_end = type_at;
  while (type_end < generated_text.size() && is_ident_char(generated_text[type_end])) ++type_end;
  if (type_end == type_at) return std::nullopt;
  constexpr std::string_view kStruct = "struct ";
  const std::string declaration =
      std::string(kStruct) + std::string(generated_text.substr(type_at, type_end - type_at));
  // Each "struct <Type>" is checked as a whole word, so with type Foo a "struct FooBar" or
  // "mystruct Foo" is skipped and the search moves on by one byte.
  for (std::size_t found = generated_text.find(declaration); found != std::string_view::npos;
       found = generated_text.find(declaration, found + 1)) {
    const std::size_t end = found + declaration.size();
    if ((found > 0 && is_ident_char(generated_text[found - 1])) ||
        (end < generated_text.size() && is_ident_char(generated_text[end])))
      continue;
    const std::size_t name = found + kStruct.size();
    // Both offsets and range are set on the type's name, so map_into_component can use spans or
    // the line map.
    EngineLocation location{
        target.path, {}, static_cast<std::uint32_t>(name), static_cast<std::uint32_t>(end)};
    location.range = {lsp::offset_to_position(generated_text, name),
                      lsp::offset_to_position(generated_text, end)};
    return location;
  }
  return std::nullopt;
}

}  // namespace

// A module at "<root's build path>/a/b.rs" maps to "<root>/src/a/b.rsx".
std::optional<fs::path> component_of_module(const fs::path& module_path) {
  auto split = split_build_path(module_path);
  if (!split) return std::nullopt;
  const std::string& relative = split->second.native();
  // A relative path that is not valid UTF-8 or does not end in ".rs" has no component.
  if (!is_valid_utf8(relative) || !relative.ends_with(".rs")) return std::nullopt;
  const std::string stem = relative.substr(0, relative.size() - 3);
  return split->first / "src" / (stem + ".rsx");
}

// Places definition targets on the component, or elsewhere through line-map files, dropping those
// with no place.
std::vector<lsp::Location> map_definition_targets(
    std::vector<EngineLocation> targets, const fs::path& generated_path, std::string_view generated_text,
    const codegen::LineMap& line_map, const std::vector<codegen::SourceSpan>& spans,
    std::string_view component_text, std::string_view component_uri) {
  std::vector<lsp::Location> out;
  for (EngineLocation& target : targets) {
    // Targets outside this component's module, generated or not, are placed by map_with_line_maps.
    if (!is_generated_rs(target.path) || !same_path(target.path, generated_path)) {
      std::vector<lsp::Location> mapped = map_with_line_maps({std::move(target)});
      out.insert(out.end(), mapped.begin(), mapped.end());
      continue;
    }
    // The engine's targets carry ranges only; offsets are recomputed from the module text, with
    // unresolvable positions clamped to its size and values capped at the 32-bit maximum.
    const auto offset = [&](const lsp::Position& p) {
      return static_cast<std::uint32_t>(std::min<std::size_t>(
          lsp::position_to_offset(generated_text, p).value_or(generated_text.size()), 0xFFFFFFFFu));
    };
    target.start_offset = offset(target.range.start);
    // The end offset is never before the start.
    target.end_offset = std::max(target.start_offset, offset(target.range.end));
    std::optional<lsp::Range> range =
        map_into_component(target, generated_text, line_map, spans, component_text);
    const std::uint32_t g = target.range.start.line;
    // A mapped line that neither spans nor [logic] columns can place still gives a zero-width
    // point at column 0.
    if (!range && g < line_map.size() && line_map[g]) {
      const lsp::Position start{*line_map[g], 0};
      range = lsp::Range{start, start};
    }
    if (!range) {
      // A line the generator made up holds nothing the user wrote; the `props` it binds there
      // stands for the props the user declared.
      if (std::optional<EngineLocation> props = props_struct_for(target, generated_text))
        range = map_into_component(*props, generated_text, line_map, spans, component_text);
    }
    // A target placed by none of these steps is dropped.
    if (!range) continue;
    out.push_back({std::string(component_uri), *range});
  }
  return out;
}

namespace {

// "let <name><suffix> = <name>.clone();" with [start, end) on its binding or its source.
std::optional<MovedClone> clone_statement_at(std::string_view text, std::uint32_t start, std::uint32_t end,
                                             std::string_view suffix) {
  // An empty or inverted range, or one past the text, is no clone.
  if (start >= end || end > text.size()) return std::nullopt;
  const std::string_view word = text.substr(start, end - start);
  // The word is tried first as the binding (name plus suffix), then as the source name.
  for (bool binding : {true, false}) {
    if (binding && !word.ends_with(suffix)) continue;
    const std::string_view name = binding ? word.substr(0, word.size() - suffix.size()) : word;
    if (name.empty()) continue;
    const std::string head = "let " + std::string(name) + std::string(suffix) + " = ";
    const std::string tail = std::string(name) + ".clone();";
    // The statement starts four bytes before the binding, or the head's length before the source.
    const std::size_t before = binding ? 4 : head.size();
    if (start < before) continue;
    const std::size_t head_at = start - before;
    if (text.substr(head_at, head.size()) != head || text.substr(head_at + head.size(), tail.size()) != tail)
      continue;
    // An identifier character right before "let" means the match is inside a longer word.
    if (head_at > 0 && is_ident_char(text[head_at - 1])) continue;
    // The clone's binding offset is just after "let ", and its source offset is just after the
    // head, at the source name.
    return MovedClone{static_cast<std::uint32_t>(head_at + 4),
                      static_cast<std::uint32_t>(head_at + head.size())};
  }
  return std::nullopt;
}

}  // namespace

// Finds the clone statement that [start, end) names; a clone with the moved-name suffix is the
// generator's wherever it stands.
std::optional<MovedClone> generated_clone_at(std::string_view generated_text,
                                             const codegen::LineMap& line_map,
                                             const std::vector<codegen::SourceSpan>& spans,
                                             std::string_view component_text, std::uint32_t start,
                                             std::uint32_t end) {
  if (auto moved = clone_statement_at(generated_text, start, end, codegen::kMovedNameSuffix)) return moved;
  // A clone under the same name is the generator's only outside the user's code: not in a span,
  // not on a [logic] line (where the user may have written it).
  for (const codegen::SourceSpan& span : spans) {
    // A start inside any span is code the user wrote, so a same-name clone there is the user's
    // own.
    if (span.generated_offset <= start && start < std::uint64_t{span.generated_offset} + span.length)
      return std::nullopt;
  }
  const std::uint32_t line = lsp::offset_to_position(generated_text, start).line;
  // A start on a line mapped into [logic] may likewise be the user's, so it is no generated clone.
  if (line < line_map.size() && line_map[line] &&
      component::section_at_line(component_text, *line_map[line]) == component::Section::Logic)
    return std::nullopt;
  return clone_statement_at(generated_text, start, end, "");
}

// Rewrites module text for the user: the props type, as a whole word, becomes "Props" (with props
// type T, "p: T" gives "p: Props"), and the moved-name suffix is dropped where it ends an
// identifier.
std::string with_user_names(std::string_view text, std::string_view props_type) {
  const std::string_view suffix = codegen::kMovedNameSuffix;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  auto whole_word = [&](std::size_t start, std::size_t size) {
    return (start == 0 || !is_ident_char(text[start - 1])) &&
           (start + size >= text.size() || !is_ident_char(text[start + size]));
  };
  while (pos < text.size()) {
    // An empty props type turns the rename off.
    if (!props_type.empty() && text.substr(pos).starts_with(props_type) &&
        whole_word(pos, props_type.size())) {
      out += kUserPropsName;
      pos += props_type.size();
      continue;
    }
    // The suffix is dropped only after an identifier character and when no identifier character
    // follows, so a standalone suffix is kept.
    if (text.substr(pos).starts_with(suffix) && pos > 0 && is_ident_char(text[pos - 1]) &&
        (pos + suffix.size() >= text.size() || !is_ident_char(text[pos + suffix.size()]))) {
      pos += suffix.size();
      continue;
    }
    out += text[pos++];
  }
  return out;
}

// Places engine locations for references; exact_text also requires the component to show exactly
// the module's bytes at the placement.
MappedLocations map_generated_locations(std::vector<EngineLocation> locations, const fs::path& generated_path,
                                        std::string_view generated_text, const codegen::LineMap& line_map,
                                        const std::vector<codegen::SourceSpan>& spans,
                                        std::string_view component_text, std::string_view component_uri,
                                        bool exact_text) {
  MappedLocations out;
  // The key holds the URI, start line, start and end characters; two placements differing only in
  // end line count as one.
  std::set<std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint32_t>> seen;
  for (EngineLocation& location : locations) {
    lsp::Location mapped;
    if (is_generated_rs(location.path)) {
      std::optional<lsp::Range> range;
      if (same_path(location.path, generated_path)) {
        range = map_into_component(location, generated_text, line_map, spans, component_text);
      }
      // A placement showing other text than the engine's range is treated as not placed at all.
      if (range && exact_text && !holds_same_text(location, generated_text, *range, component_text)) {
        range.reset();
      }
      if (!range) {
        // Every unplaced generated location is counted, but only those in other modules are kept
        // in in_other_modules.
        ++out.unmapped;
        if (!same_path(location.path, generated_path)) out.in_other_modules.push_back(std::move(location));
        continue;
      }
      mapped = lsp::Location{std::string(component_uri), *range};
    } else {
      std::optional<std::string> uri = lsp::path_to_uri(location.path);
      // A non-generated path with no URI is dropped without being counted.
      if (!uri) continue;
      mapped = lsp::Location{std::move(*uri), location.range};
    }
    auto key = std::tuple{mapped.uri, mapped.range.start.line, mapped.range.start.character,
                          mapped.range.end.character};
    if (!seen.insert(std::move(key)).second) continue;
    out.locations.push_back(std::move(mapped));
    // forms stays index-parallel to locations, so duplicates are skipped in both.
    out.forms.push_back(location.form);
  }
  return out;
}

// Places each location in another generated module at column 0 of its mapped component line, read
// from the module's .rs.map file; ordinary files pass through as URIs.
std::vector<lsp::Location> map_with_line_maps(std::vector<EngineLocation> locations) {
  std::vector<lsp::Location> out;
  for (EngineLocation& location : locations) {
    if (!is_generated_rs(location.path)) {
      if (auto uri = lsp::path_to_uri(location.path)) out.push_back({std::move(*uri), location.range});
      continue;
    }
    std::optional<fs::path> component = component_of_module(location.path);
    // Locations whose component or line-map file cannot be found are dropped.
    if (!component) continue;
    std::optional<codegen::LineMap> line_map = read_line_map_file(location.path);
    if (!line_map) continue;
    // A target on a line the generator made up (the component function itself) is the component
    // as a whole: its first line.
    const std::uint32_t g = location.range.start.line;
    const std::uint32_t line = g < line_map->size() && (*line_map)[g] ? *(*line_map)[g] : 0;
    std::optional<std::string> uri = lsp::path_to_uri(*component);
    if (!uri) continue;
    const lsp::Position start{line, 0};
    out.push_back({std::move(*uri), {start, start}});
  }
  return out;
}

namespace {

// Clones of clones (a view block inside a loop) are followed this many levels deep.
constexpr int kCloneLevels = 4;

}  // namespace

std::vector<EngineLocation> follow_definition_clones(std::vector<EngineLocation> targets,
                                                     const GeneratedComponent& generated,
                                                     std::string_view component_text,
                                                     const AskAgain& ask_again) {
  // The clone of a captured name is defined where the user's name is.
  for (int level = 0; level < kCloneLevels; ++level) {
    std::vector<EngineLocation> followed;
    bool any = false;
    for (EngineLocation& target : targets) {
      std::optional<MovedClone> clone;
      // Only targets in this component's module can be clones, compared here with == on the paths.
      if (target.path == generated.path) {
        const auto start =
            lsp::position_to_offset32(generated.text, target.range.start.line, target.range.start.character);
        const auto end =
            lsp::position_to_offset32(generated.text, target.range.end.line, target.range.end.character);
        // Positions outside the module text leave the target as it is.
        if (start && end) {
          clone = generated_clone_at(generated.text, generated.line_map, generated.spans, component_text,
                                     *start, *end);
        }
      }
      if (!clone) {
        followed.push_back(std::move(target));
        continue;
      }
      any = true;
      // A clone target is replaced by whatever asking at its source gives; none drops it.
      if (std::optional<std::vector<EngineLocation>> source = ask_again(clone->source)) {
        followed.insert(followed.end(), source->begin(), source->end());
      }
    }
    targets = std::move(followed);
    // The loop ends once a level finds no clone; after kCloneLevels levels any clone targets still
    // found are kept as they are.
    if (!any) break;
  }
  return targets;
}

// Grows the references with those of each clone's other side, then removes the clone statements'
// own sides.
std::vector<EngineLocation> follow_reference_clones(std::vector<EngineLocation> found,
                                                    const GeneratedComponent& generated,
                                                    std::string_view component_text,
                                                    const AskAgain& ask_again) {
  auto clone_of = [&](const EngineLocation& l) {
    return l.path == generated.path ? generated_clone_at(generated.text, generated.line_map, generated.spans,
                                                         component_text, l.start_offset, l.end_offset)
                                    : std::nullopt;
  };
  // Each offset is asked at most once, so two clones pointing at each other cannot loop.
  std::vector<std::uint32_t> asked;
  for (int level = 0; level < kCloneLevels; ++level) {
    std::vector<std::uint32_t> other_sides;
    for (const EngineLocation& l : found) {
      std::optional<MovedClone> clone = clone_of(l);
      if (!clone) continue;
      // A reference on the binding leads to the source, and any other side leads to the binding.
      const std::uint32_t other = l.start_offset == clone->binding ? clone->source : clone->binding;
      if (std::find(asked.begin(), asked.end(), other) != asked.end()) continue;
      asked.push_back(other);
      other_sides.push_back(other);
    }
    // No new side to ask at ends the search before kCloneLevels levels.
    if (other_sides.empty()) break;
    for (std::uint32_t offset : other_sides) {
      if (std::optional<std::vector<EngineLocation>> more = ask_again(offset))
        found.insert(found.end(), more->begin(), more->end());
    }
  }
  // No location left in the result lies on a side of a generator clone statement.
  std::erase_if(found, [&](const EngineLocation& l) { return clone_of(l).has_value(); });
  return found;
}

std::optional<std::vector<lsp::Location>> MapDefinitions::operator()(
    std::optional<std::vector<EngineLocation>> targets,
    const Asked<std::optional<std::vector<EngineLocation>>>& asked) const {
  // No engine answer stays no answer.
  if (!targets) return std::nullopt;
  const GeneratedComponent& generated = asked.generated;
  return map_definition_targets(
      follow_definition_clones(std::move(*targets), generated, asked.component_text, asked.ask_at),
      generated.path, generated.text, generated.line_map, generated.spans, asked.component_text,
      component_uri);
}

std::optional<MappedLocations> MapReferences::operator()(
    std::optional<std::vector<EngineLocation>> found,
    const Asked<std::optional<std::vector<EngineLocation>>>& asked) const {
  const bool rename = purpose == ReferencesFor::kRename;
  // A rename tells a name the engine knows nothing of from an engine it could not ask.
  if (!found) return rename ? std::optional<MappedLocations>(MappedLocations{}) : std::nullopt;
  const GeneratedComponent& generated = asked.generated;
  std::vector<EngineLocation> all =
      follow_reference_clones(std::move(*found), generated, asked.component_text, asked.ask_at);
  std::uint64_t outside = 0;
  // Only a rename removes and counts references outside the workspace, before mapping, so they are
  // not also counted as unmapped.
  if (rename) {
    outside = static_cast<std::uint64_t>(
        std::erase_if(all, [&](const EngineLocation& l) { return !asked.in_workspace(l.path); }));
  }
  MappedLocations mapped =
      map_generated_locations(std::move(all), generated.path, generated.text, generated.line_map,
                              generated.spans, asked.component_text, component_uri, rename);
  mapped.outside_workspace = outside;
  return mapped;
}

std::optional<DeclaredIn> MapDeclaration::operator()(
    std::optional<EngineLocation> found, const Asked<std::optional<EngineLocation>>& asked) const {
  if (!found) return std::nullopt;
  // A declaration in a path outside the workspace counts as declared in a library.
  return asked.in_workspace(found->path) ? DeclaredIn::kWorkspace : DeclaredIn::kLibrary;
}

std::optional<MarkInWorkspace::Found> MarkInWorkspace::operator()(Found found,
                                                                  const Asked<Found>& asked) const {
  // Both lists of the pair get the flag, each location checked on its own path.
  for (std::vector<EngineLocation>* locations : {&found.first, &found.second}) {
    for (EngineLocation& location : *locations) location.in_workspace = asked.in_workspace(location.path);
  }
  return found;
}

namespace {

// The lines of a text as lsp::line_text numbers them, in one walk (a long [logic] has a hint on
// every line).
std::vector<std::string_view> text_lines(std::string_view text) {
  // A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}, and empty text gives no
  // lines.
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    out.push_back(text.substr(start, (lf == std::string_view::npos ? text.size() : lf) - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

}  // namespace

std::vector<lsp::InlayHint> place_inlay_hints(const std::vector<EngineInlayHint>& hints,
                                              const codegen::LineMap& line_map,
                                              std::string_view generated_text,
                                              std::string_view component_text) {
  std::vector<lsp::InlayHint> out;
  // The sections and both texts' lines are computed once for all hints, not once per hint.
  const std::vector<component::Section> sections = component::line_sections(component_text);
  const std::vector<std::string_view> generated_lines = text_lines(generated_text);
  const std::vector<std::string_view> component_lines = text_lines(component_text);
  for (const EngineInlayHint& hint : hints) {
    // Hints on generated lines with no component line are dropped.
    if (hint.line >= line_map.size() || !line_map[hint.line]) continue;
    const std::uint32_t component_line = *line_map[hint.line];
    // A line past the last is in the last section, as section_at_line has it.
    if (sections.empty() ||
        sections[std::min<std::size_t>(component_line, sections.size() - 1)] != component::Section::Logic)
      continue;
    // The column is moved between the two lines' texts; when that fails, or the generated line is
    // missing, the engine's column is kept.
    std::optional<std::uint32_t> character;
    if (hint.line < generated_lines.size())
      character = logic_character_to_component(
          generated_lines[hint.line], 0,
          component_line < component_lines.size() ? component_lines[component_line] : std::string_view{}, 0,
          hint.character);
    lsp::InlayHint placed;
    placed.position = {component_line, character.value_or(hint.character)};
    placed.label = hint.label;
    // The engine's kind number is taken over as the protocol's kind.
    if (hint.kind) placed.kind = static_cast<lsp::InlayHintKind>(*hint.kind);
    placed.padding_left = hint.padding_left;
    placed.padding_right = hint.padding_right;
    out.push_back(std::move(placed));
  }
  return out;
}

// Completions whose labels are generated names are removed, so only names the user can write are
// offered.
std::vector<lsp::CompletionItem> user_completions(std::vector<lsp::CompletionItem> items) {
  std::erase_if(items,
                [](const lsp::CompletionItem& item) { return codegen::is_generated_name(item.label); });
  return items;
}

}  // namespace kovix::bridge
