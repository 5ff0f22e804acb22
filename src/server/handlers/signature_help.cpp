#include "server/handlers/signature_help.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "bridge/engine_queries.hpp"
#include "bridge/rust_host.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_signature_help(std::shared_ptr<Backend> backend,
                                                     lsp::SignatureHelpParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  std::optional<EngineCopy> copied = co_await engine_copy(*backend, at.text_document.uri, path);
  if (!copied || !path) co_return null_answer();
  co_return answer_json(co_await bridge::ask_engine(
      engine_access(*backend),
      {std::move(*path), std::move(copied->text), std::move(copied->theme), at.position},
      bridge::questions::signature_help,
      [](std::optional<lsp::SignatureHelp> help, const auto&) { return help; }));
}

}  // namespace kovix::server
