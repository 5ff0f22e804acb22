#include "bridge/references_query.hpp"

#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

asio::awaitable<std::optional<MappedLocations>> references_query(EngineAccess engine, std::string uri,
                                                                 fs::path path, std::string text,
                                                                 std::optional<std::string> theme,
                                                                 lsp::Position position, ReferencesFor purpose) {
  const features::Section section = features::section_at_line(text, position.line);
  if (section != features::Section::Logic && section != features::Section::View) co_return std::nullopt;
  std::optional<GeneratedComponent> generated = co_await generate_on_pool(path, text, theme);
  if (!generated) co_return std::nullopt;

  std::optional<std::uint32_t> logic_line;
  std::optional<std::uint32_t> view_offset;
  if (section == features::Section::Logic) {
    logic_line = forward_logic_line(generated->line_map, position.line);
    if (!logic_line) co_return std::nullopt;
  } else {
    std::optional<std::uint32_t> offset = lsp::position_to_offset32(text, position.line, position.character);
    if (!offset) co_return std::nullopt;
    view_offset = forward_view_offset(generated->spans, *offset);
    if (!view_offset) co_return std::nullopt;
  }

  std::optional<fs::path> cargo_root = find_cargo_root(path);
  if (!cargo_root) co_return std::nullopt;
  ensure_workspace(engine.client, engine.engine, *engine.reload_marker, *cargo_root, generated->path);

  std::optional<std::vector<EngineLocation>> found;
  if (logic_line) {
    LogicQueryInput input{generated->path,
                          std::move(generated->text),
                          engine.engine,
                          engine.reload_marker,
                          engine.client,
                          *logic_line,
                          forward_logic_character(position.character)};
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
  const bool rename = purpose == ReferencesFor::kRename;
  std::uint64_t outside = 0;
  if (rename) {
    outside = static_cast<std::uint64_t>(std::erase_if(*found, [](const EngineLocation& l) { return !l.in_workspace; }));
  }
  MappedLocations mapped = map_generated_locations(std::move(*found), again->path, again->text, again->line_map,
                                                   again->spans, text, uri, rename);
  mapped.outside_workspace = outside;
  co_return mapped;
}

}  // namespace kovix::bridge
