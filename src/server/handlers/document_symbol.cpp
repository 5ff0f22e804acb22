#include "server/handlers/document_symbol.hpp"

#include <optional>

#include "features/symbols.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_document_symbol(std::shared_ptr<Backend> backend,
                                                      lsp::DocumentSymbolParams params) {
  std::optional<lsp::JsonText> symbols = co_await kept_on_last_parse(
      *backend, params.text_document.uri, KeptAnswer::kDocumentSymbols, [](const ParsedDocument& parsed) {
        return answer_json(features::document_symbols(parsed.component, parsed.text));
      });
  co_return symbols.value_or(null_answer());
}

}  // namespace kovix::server
