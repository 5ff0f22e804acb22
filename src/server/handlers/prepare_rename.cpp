#include "server/handlers/prepare_rename.hpp"

#include <optional>
#include <string>

#include "bridge/rename.hpp"
#include "features/rename.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/handlers/rename.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  const lsp::Position at = params.position;
  std::optional<lsp::Range> range = features::prepare_rename_range(*text, at);
  // A Rust name the rename would refuse is refused here already, before the editor asks for the
  // new name; where the engine cannot be asked yet, the rename says why.
  if (range && !features::is_markup_name_at(*text, at)) {
    std::optional<bridge::RustRenameTarget> target =
        co_await bridge::rust_rename_target(rename_services(backend), params.text_document.uri, *text, at);
    if (target && !target->ok() && !target->error().engine_unavailable)
      co_return Err(std::move(target->error().error));
  }
  co_return answer_json(range);
}

}  // namespace kovix::server
