#include "server/handlers/document_highlight.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/handlers/references.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

std::vector<lsp::DocumentHighlight> highlights_of(const std::vector<lsp::Range>& ranges) {
  std::vector<lsp::DocumentHighlight> out;
  out.reserve(ranges.size());
  for (const lsp::Range& range : ranges) out.push_back({range, lsp::DocumentHighlightKind::Text});
  return out;
}

}  // namespace

asio::awaitable<HandlerResult> handle_document_highlight(std::shared_ptr<Backend> backend,
                                                         lsp::DocumentHighlightParams params) {
  const std::string& uri = params.text_document_position_params.text_document.uri;
  const lsp::Position at = params.text_document_position_params.position;
  std::optional<SharedText> latest = co_await shared_latest_text(*backend, uri);
  if (!latest) co_return null_answer();

  if (auto ranges = kept_markup_occurrences(*latest, at)) co_return answer_json(highlights_of(*ranges));

  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if (!path) co_return null_answer();
  std::optional<std::string> theme = theme_of(settings_for(path));
  std::optional<bridge::MappedLocations> engine = co_await bridge::ask_engine(
      engine_access(*backend), {std::move(*path), *latest->text, std::move(theme), at},
      bridge::questions::references_in_file, bridge::MapReferences{uri});
  if (!engine) co_return null_answer();
  std::vector<lsp::Range> here;
  for (const lsp::Location& location : engine->locations) {
    if (location.uri == uri) here.push_back(location.range);
  }
  co_return answer_json(highlights_of(here));
}

}  // namespace kovix::server
