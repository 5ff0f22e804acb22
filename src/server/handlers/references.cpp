#include "server/handlers/references.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "component/project_config.hpp"
#include "features/occurrences.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/handlers/rename.hpp"
#include "server/project_index.hpp"
#include "server/query.hpp"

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

asio::awaitable<HandlerResult> handle_references(std::shared_ptr<Backend> backend,
                                                 lsp::ReferenceParams params) {
  const std::string& uri = params.text_document_position.text_document.uri;
  const lsp::Position at = params.text_document_position.position;
  std::optional<std::string> text = co_await latest_text(*backend, uri);
  if (!text) co_return null_answer();

  if (auto ranges = markup_occurrences(*text, at)) {
    std::vector<lsp::Location> locations;
    locations.reserve(ranges->size());
    for (const lsp::Range& range : *ranges) locations.push_back({uri, range});
    co_return answer_json(locations);
  }

  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if (auto element = features::element_at(*text, at.line, at.character)) {
    if (!path) co_return null_answer();
    std::optional<fs::path> root = component::find_workspace_root(*path);
    if (!root) root = component::find_kovix_root(*path);
    if (!root) co_return null_answer();
    std::optional<std::vector<lsp::Location>> found =
        co_await with_project(backend->project, std::move(*root), FindComponent{element->tag});
    if (!found || found->empty()) co_return null_answer();
    co_return answer_json(*found);
  }

  if (!path) co_return null_answer();
  std::optional<bridge::MappedLocations> engine =
      co_await references_query(backend, uri, *path, std::move(*text), theme_of(settings_for(path)), at);
  if (!engine || engine->locations.empty()) co_return null_answer();
  co_return answer_json(engine->locations);
}

asio::awaitable<HandlerResult> handle_document_highlight(std::shared_ptr<Backend> backend,
                                                         lsp::DocumentHighlightParams params) {
  const std::string& uri = params.text_document_position_params.text_document.uri;
  const lsp::Position at = params.text_document_position_params.position;
  std::optional<std::string> text = co_await latest_text(*backend, uri);
  if (!text) co_return null_answer();

  if (auto ranges = markup_occurrences(*text, at)) co_return answer_json(highlights_of(*ranges));

  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if (!path) co_return null_answer();
  std::optional<bridge::MappedLocations> engine =
      co_await references_query(backend, uri, *path, std::move(*text), theme_of(settings_for(path)), at);
  if (!engine) co_return null_answer();
  std::vector<lsp::Range> here;
  for (const lsp::Location& location : engine->locations) {
    if (location.uri == uri) here.push_back(location.range);
  }
  co_return answer_json(highlights_of(here));
}

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  co_return answer_json(prepare_rename_range(*text, params.position));
}

asio::awaitable<HandlerResult> handle_rename_request(std::shared_ptr<Backend> backend,
                                                     lsp::RenameParams params) {
  co_return answer_json(co_await handle_rename(std::move(backend), std::move(params)));
}

std::optional<std::vector<lsp::Range>> markup_occurrences(std::string_view text, lsp::Position at) {
  if (auto name = features::class_at(text, at.line, at.character))
    return features::class_occurrences(text, *name);
  if (auto name = features::signal_at(text, at.line, at.character))
    return features::name_occurrences(text, *name);
  return std::nullopt;
}

std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position at) {
  if (features::class_at(text, at.line, at.character))
    return features::class_range_at(text, at.line, at.character);
  if (features::signal_at(text, at.line, at.character))
    return features::name_range_at(text, at.line, at.character);
  if (features::element_at(text, at.line, at.character)) {
    return features::element_range_at(text, at.line, at.character);
  }
  // A header line holds no Rust code, whatever the section it opens.
  const features::Section section = features::section_at_line(text, at.line);
  if (section != features::Section::Logic && section != features::Section::View) return std::nullopt;
  if (features::is_header_line_at(text, at.line)) return std::nullopt;
  std::optional<std::string_view> line = lsp::line_text(text, at.line);
  if (!line) return std::nullopt;
  // line_text keeps a carriage return before the line feed; a CRLF line ends before it.
  if (line->ends_with('\r')) line->remove_suffix(1);
  std::optional<lsp::Word> word = lsp::word_at(*line, at.character);
  if (!word) return std::nullopt;
  return lsp::line_range(at.line, *line, word->offset, word->text.size());
}

}  // namespace kovix::server
