#include "server/handlers/references.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "component/project_config.hpp"
#include "features/occurrences.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/project_index.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_references(std::shared_ptr<Backend> backend,
                                                 lsp::ReferenceParams params) {
  const std::string& uri = params.text_document_position.text_document.uri;
  const lsp::Position at = params.text_document_position.position;
  std::optional<SharedText> latest = co_await shared_latest_text(*backend, uri);
  if (!latest) co_return null_answer();
  const std::string& text = *latest->text;

  if (auto ranges = kept_markup_occurrences(*latest, at)) {
    std::vector<lsp::Location> locations;
    locations.reserve(ranges->size());
    for (const lsp::Range& range : *ranges) locations.push_back({uri, range});
    co_return answer_json(locations);
  }

  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if (auto element = features::element_at(text, at.line, at.character)) {
    if (!path) co_return null_answer();
    std::optional<fs::path> root = component::find_workspace_root(*path);
    if (!root) root = component::find_kovix_root(*path);
    if (!root) co_return null_answer();
    std::optional<std::vector<lsp::Location>> found = co_await with_project(
        backend->project, std::move(*root), FindComponent{element->tag}, project_log(*backend));
    if (!found || found->empty()) co_return null_answer();
    co_return answer_json(*found);
  }

  if (!path) co_return null_answer();
  std::optional<std::string> theme = theme_of(settings_for(path));
  std::optional<bridge::MappedLocations> engine =
      co_await bridge::ask_engine(engine_access(*backend), {std::move(*path), text, std::move(theme), at},
                                  bridge::questions::references, bridge::MapReferences{uri});
  if (!engine || engine->locations.empty()) co_return null_answer();
  co_return answer_json(engine->locations);
}

std::optional<std::vector<lsp::Range>> markup_occurrences(std::string_view text, lsp::Position at) {
  if (auto name = features::class_at(text, at.line, at.character))
    return features::class_occurrences(text, *name);
  if (auto name = features::signal_at(text, at.line, at.character))
    return features::name_occurrences(text, *name);
  return std::nullopt;
}

std::optional<std::vector<lsp::Range>> kept_markup_occurrences(const SharedText& latest, lsp::Position at) {
  if (std::optional<KeptAnswers::Occurrences> kept = latest.kept->occurrences_at(at)) return std::move(*kept);
  std::optional<std::vector<lsp::Range>> ranges = markup_occurrences(*latest.text, at);
  latest.kept->keep_occurrences(at, ranges);
  return ranges;
}

}  // namespace kovix::server
