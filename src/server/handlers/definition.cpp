#include "server/handlers/definition.hpp"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "features/definition.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_definition(std::shared_ptr<Backend> backend,
                                                 lsp::GotoDefinitionParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  EngineCopy copied;
  {
    auto documents = co_await backend->documents->read();
    const ParsedDocument* parsed = documents->get_component(at.text_document.uri);
    if (parsed == nullptr) co_return null_answer();
    std::optional<component::ProjectSettings> settings = settings_for(path);
    std::optional<lsp::Location> markup =
        features::goto_definition(parsed->component, parsed->text, at.text_document.uri, at.position.line,
                                  at.position.character, settings ? &*settings : nullptr);
    if (markup) co_return answer_json(lsp::GotoDefinitionResponse(std::move(*markup)));
    copied = {parsed->text, theme_of(settings)};
  }
  if (!path) co_return null_answer();
  std::optional<std::vector<lsp::Location>> locations = co_await bridge::ask_engine(
      engine_access(*backend),
      {std::move(*path), std::move(copied.text), std::move(copied.theme), at.position},
      bridge::questions::definition, bridge::MapDefinitions{at.text_document.uri});
  if (!locations || locations->empty()) co_return null_answer();
  co_return answer_json(lsp::GotoDefinitionResponse(std::move(*locations)));
}

}  // namespace kovix::server
