/*
 * Finds the references of the Rust name under a component position. The component is generated and
 * the position carried into the module, through the line map for [logic] or the spans for [view],
 * and the engine is asked there. The component is generated again and the answer followed across
 * clone bindings, so a captured name's references include those of its clone; clone lines are then
 * dropped. For a rename, locations outside the workspace are removed and counted, and the rest are
 * mapped back to component ranges.
 */
#include "bridge/references_query.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "bridge/logic_columns.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

asio::awaitable<std::optional<MappedLocations>> references_query(EngineAccess engine, std::string uri,
                                                                 fs::path path, std::string text,
                                                                 std::optional<std::string> theme,
                                                                 lsp::Position position, ReferencesFor purpose) {
  const component::Section section = component::section_at_line(text, position.line);
  if (section != component::Section::Logic && section != component::Section::View) co_return std::nullopt;
  std::optional<GeneratedComponent> generated = co_await generate_on_pool(path, text, theme);
  if (!generated) co_return std::nullopt;

  std::optional<lsp::Position> logic_position;
  std::optional<std::uint32_t> view_offset;
  if (section == component::Section::Logic) {
    logic_position = forward_logic_position(generated->line_map, generated->text, text, position);
    if (!logic_position) co_return std::nullopt;
  } else {
    std::optional<std::uint32_t> offset = lsp::position_to_offset32(text, position.line, position.character);
    if (!offset) co_return std::nullopt;
    view_offset = forward_view_offset(generated->spans, *offset);
    if (!view_offset) co_return std::nullopt;
  }

  std::optional<fs::path> cargo_root = find_cargo_root(path);
  if (!cargo_root) co_return std::nullopt;
  // The workspace is set up for this Cargo root and module before any question is asked.
  ensure_workspace(engine.client, engine.engine, *engine.reload_marker, *cargo_root, generated->path);

  std::optional<std::vector<EngineLocation>> found;
  if (logic_position) {
    // The generated text is moved into the question, which is one reason a fresh generation is
    // made afterwards to map the answer.
    LogicQueryInput input{generated->path,
                          std::move(generated->text),
                          engine.engine,
                          engine.reload_marker,
                          engine.client,
                          logic_position->line,
                          logic_position->character};
    found = co_await with_engine(
        [input = std::move(input)]() mutable { return logic_query_task<ReferencesQuery>(std::move(input)); });
  } else {
    ViewQueryInput input{generated->path, std::move(generated->text),
                         engine.engine,   engine.reload_marker,
                         engine.client,   *view_offset};
    found = co_await with_engine(
        [input = std::move(input)]() mutable { return view_query_task<ReferencesQuery>(std::move(input)); });
  }
  if (!found) co_return std::nullopt;

  std::optional<GeneratedComponent> again = co_await generate_on_pool(path, text, theme);
  if (!again) co_return std::nullopt;

  // A captured name and its clone are one name to the user: the references of the other side
  // of each clone are asked too, and the clone lines themselves are no place of the user's code.
  auto clone_of = [&](const EngineLocation& l) {
    return l.path == again->path ? generated_clone_at(again->text, again->line_map, again->spans, text,
                                                      l.start_offset, l.end_offset)
                                 : std::nullopt;
  };
  // Clones of clones (a view block inside a loop) are followed a few levels deep.
  constexpr int kCloneLevels = 4;
  std::vector<std::uint32_t> asked;
  for (int level = 0; level < kCloneLevels; ++level) {
    std::vector<std::uint32_t> other_sides;
    for (const EngineLocation& l : *found) {
      std::optional<MovedClone> clone = clone_of(l);
      if (!clone) continue;
      // Starting at the binding leads to asking about the source; any other start leads to asking
      // about the binding.
      const std::uint32_t other = l.start_offset == clone->binding ? clone->source : clone->binding;
      // `asked` spans all levels, so an offset is asked about at most once, and a level that finds
      // nothing new ends the loop early.
      if (std::find(asked.begin(), asked.end(), other) != asked.end()) continue;
      asked.push_back(other);
      other_sides.push_back(other);
    }
    if (other_sides.empty()) break;
    for (std::uint32_t offset : other_sides) {
      // The text is copied here, not moved, because later mapping still reads it.
      ViewQueryInput input{again->path, again->text, engine.engine, engine.reload_marker, engine.client, offset};
      std::optional<std::vector<EngineLocation>> more = co_await with_engine(
          [input = std::move(input)]() mutable { return view_query_task<ReferencesQuery>(std::move(input)); });
      // Answers of further questions are appended; a failed one is ignored instead of failing the
      // query.
      if (more) found->insert(found->end(), more->begin(), more->end());
    }
  }
  // Clone locations are dropped only after all levels, since they were needed to find the other
  // sides.
  std::erase_if(*found, [&](const EngineLocation& l) { return clone_of(l).has_value(); });
  const bool rename = purpose == ReferencesFor::kRename;
  std::uint64_t outside = 0;
  if (rename) {
    // erase_if gives how many it removed, which is reported as outside_workspace.
    outside = static_cast<std::uint64_t>(std::erase_if(*found, [](const EngineLocation& l) { return !l.in_workspace; }));
  }
  MappedLocations mapped = map_generated_locations(std::move(*found), again->path, again->text, again->line_map,
                                                   again->spans, text, uri, rename);
  mapped.outside_workspace = outside;
  co_return mapped;
}

}  // namespace kovix::bridge
