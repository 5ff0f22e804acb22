#include "server/handlers/prepare_rename.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/rename.hpp"
#include "features/rename.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  const lsp::Position at = params.position;
  std::optional<lsp::Range> range = features::prepare_rename_range(*text, at);
  // A Rust name the engine finds declared in a library is refused here already, before the
  // editor asks for the new name.
  if (range && !features::is_markup_name_at(*text, at)) {
    if (std::optional<std::filesystem::path> path = lsp::uri_to_path(params.text_document.uri)) {
      std::optional<std::string> theme = theme_of(settings_for(path));
      if (auto refusal = co_await bridge::library_refusal(engine_access(*backend), *path, *text, theme, at))
        co_return Err(std::move(*refusal));
    }
  }
  co_return answer_json(range);
}

}  // namespace kovix::server
