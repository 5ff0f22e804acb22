/*
 * Answers definition, completion, signature help, and hover requests by routing the position into
 * the Rust engine. `engine_query` picks `view_query` or `logic_query` from the section of the
 * request line. Each of these generates the module from the request's own text on the blocking
 * pool, maps the position into generated coordinates, finds the Cargo root, makes sure its
 * workspace is loaded or loading, and hands a bridge task to `with_engine`. Any step that cannot
 * produce a value ends the request with none. `references_query` only packages the backend's
 * engine handles and defers to the bridge.
 */
#include "server/query.hpp"

#include <utility>

#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

// A [view] position: through the source spans to a byte offset of the generated module.
template <typename Query>
asio::awaitable<std::optional<typename Query::Answer>> view_query(std::shared_ptr<Backend> backend,
                                                                  fs::path path, std::string text,
                                                                  std::optional<std::string> theme,
                                                                  lsp::Position position) {
  // A text that the generator cannot turn into a module gives no answer.
  std::optional<bridge::GeneratedComponent> generated = co_await bridge::generate_on_pool(path, text, theme);
  if (!generated) co_return std::nullopt;
  // The LSP position becomes a byte offset in the component text. A position outside the text
  // gives none.
  std::optional<std::uint32_t> offset = lsp::position_to_offset32(text, position.line, position.character);
  if (!offset) co_return std::nullopt;
  // A [view] offset that the source spans do not carry into the generated module gives no answer.
  std::optional<std::uint32_t> generated_offset = bridge::forward_view_offset(generated->spans, *offset);
  if (!generated_offset) co_return std::nullopt;
  // The Cargo root is looked up only after the position has mapped, so a position that maps
  // nowhere never starts a workspace load. Without a root, the engine has no workspace to ask.
  std::optional<fs::path> cargo_root = bridge::find_cargo_root(path);
  if (!cargo_root) co_return std::nullopt;
  // The workspace is requested before the query so that the engine can find the generated file.
  ensure_workspace(*backend, *cargo_root, generated->path);

  // The generated path and text are moved out because `generated` is not used after this point.
  bridge::ViewQueryInput input{std::move(generated->path),
                               std::move(generated->text),
                               backend->engine,
                               backend->reload_marker,
                               backend->client,
                               *generated_offset};
  // The lambda is mutable so that `input` can be moved into the bridge task instead of copied.
  co_return co_await with_engine(
      [input = std::move(input)]() mutable { return bridge::view_query_task<Query>(std::move(input)); });
}

// A [logic] position: through the line map to a line of the generated module.
template <typename Query>
asio::awaitable<std::optional<typename Query::Answer>> logic_query(std::shared_ptr<Backend> backend,
                                                                   fs::path path, std::string text,
                                                                   std::optional<std::string> theme,
                                                                   lsp::Position position) {
  std::optional<bridge::GeneratedComponent> generated = co_await bridge::generate_on_pool(path, text, theme);
  if (!generated) co_return std::nullopt;
  // Only the line goes through the line map. The character is carried over separately by
  // `forward_logic_character`, which is given just the character.
  std::optional<std::uint32_t> generated_line =
      bridge::forward_logic_line(generated->line_map, position.line);
  if (!generated_line) co_return std::nullopt;
  std::optional<fs::path> cargo_root = bridge::find_cargo_root(path);
  if (!cargo_root) co_return std::nullopt;
  ensure_workspace(*backend, *cargo_root, generated->path);

  bridge::LogicQueryInput input{std::move(generated->path),
                                std::move(generated->text),
                                backend->engine,
                                backend->reload_marker,
                                backend->client,
                                *generated_line,
                                bridge::forward_logic_character(position.character)};
  co_return co_await with_engine(
      [input = std::move(input)]() mutable { return bridge::logic_query_task<Query>(std::move(input)); });
}

}  // namespace

template <typename Query>
asio::awaitable<std::optional<typename Query::Answer>> engine_query(std::shared_ptr<Backend> backend,
                                                                    std::optional<fs::path> path,
                                                                    std::string text,
                                                                    std::optional<std::string> theme,
                                                                    lsp::Position position) {
  // A document without a file path is rejected before any generation takes place.
  if (!path) co_return std::nullopt;
  // The section is taken from the request's own text, so the routing matches the text that will be
  // generated.
  switch (features::section_at_line(text, position.line)) {
    case features::Section::View:
      co_return co_await view_query<Query>(std::move(backend), std::move(*path), std::move(text),
                                           std::move(theme), position);
    case features::Section::Logic:
      co_return co_await logic_query<Query>(std::move(backend), std::move(*path), std::move(text),
                                            std::move(theme), position);
    default:
      co_return std::nullopt;
  }
}

// The template is defined in this file, so only the query types instantiated here link. Any other
// Query fails at link time.
#define KOVIX_ROUTED_QUERY(Query)                                                                 \
  template asio::awaitable<std::optional<Query::Answer>> engine_query<Query>(                     \
      std::shared_ptr<Backend>, std::optional<fs::path>, std::string, std::optional<std::string>, \
      lsp::Position);

KOVIX_ROUTED_QUERY(DefinitionQuery)
KOVIX_ROUTED_QUERY(CompletionQuery)
KOVIX_ROUTED_QUERY(SignatureHelpQuery)
KOVIX_ROUTED_QUERY(HoverQuery)

#undef KOVIX_ROUTED_QUERY

asio::awaitable<std::optional<bridge::MappedLocations>> references_query(std::shared_ptr<Backend> backend,
                                                                         std::string uri, fs::path path,
                                                                         std::string text,
                                                                         std::optional<std::string> theme,
                                                                         lsp::Position position,
                                                                         bridge::ReferencesFor purpose) {
  // The backend's client, engine, and reload marker are copied into `EngineAccess`, so the bridge
  // query receives the handles it uses instead of the `Backend`.
  bridge::EngineAccess access{backend->client, backend->engine, backend->reload_marker};
  co_return co_await bridge::references_query(std::move(access), std::move(uri), std::move(path),
                                              std::move(text), std::move(theme), position, purpose);
}

}  // namespace kovix::server
