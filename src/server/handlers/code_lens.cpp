#include "server/handlers/code_lens.hpp"

#include <optional>
#include <string>

#include "features/symbols.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_code_lens(std::shared_ptr<Backend> backend,
                                                lsp::CodeLensParams params) {
  const std::string& uri = params.text_document.uri;
  std::optional<lsp::JsonText> lenses =
      co_await on_last_parse_pooled(*backend, uri, [uri](const ParsedDocument& parsed) {
        return answer_json(features::preview_code_lenses(parsed.component, uri));
      });
  co_return lenses.value_or(null_answer());
}

}  // namespace kovix::server
