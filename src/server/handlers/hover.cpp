#include "server/handlers/hover.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bridge/engine_queries.hpp"
#include "bridge/generate.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "features/hover.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_hover(std::shared_ptr<Backend> backend, lsp::HoverParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  EngineCopy copied;
  std::optional<std::string> props_type;  // shown as the user's `Props`
  {
    auto documents = co_await backend->documents->read();
    const ParsedDocument* parsed = documents->get_component(at.text_document.uri);
    if (parsed == nullptr) co_return null_answer();
    // Read only when an answer needs them: a hover on a tag, the one asked while typing, reads
    // nothing around the document.
    std::optional<component::ProjectSettings> settings;
    bool settings_read = false;
    const auto read_settings = [&]() -> const component::ProjectSettings* {
      if (!settings_read) settings = settings_for(path);
      settings_read = true;
      return settings ? &*settings : nullptr;
    };
    std::optional<lsp::Hover> markup = features::hover(parsed->component, parsed->text, at.position.line,
                                                       at.position.character, read_settings);
    if (markup) co_return answer_json(*markup);
    read_settings();
    copied = {parsed->text, theme_of(settings)};
    if (path) props_type = bridge::own_props_type(*path, parsed->component);
  }
  if (!path) co_return null_answer();
  std::optional<lsp::Hover> hover = co_await bridge::ask_engine(
      engine_access(*backend),
      {std::move(*path), std::move(copied.text), std::move(copied.theme), at.position},
      bridge::questions::hover,
      [props_type = props_type.value_or("")](std::optional<lsp::Hover> found, const auto&) {
        if (found) {
          if (auto* markup = std::get_if<lsp::MarkupContent>(&found->contents))
            markup->value = bridge::with_user_names(markup->value, props_type);
        }
        return found;
      });
  co_return answer_json(std::move(hover));
}

}  // namespace kovix::server
