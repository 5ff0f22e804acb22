#include "server/handlers/code_action.hpp"

#include <optional>
#include <string>
#include <vector>

#include "features/code_actions.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_code_action(std::shared_ptr<Backend> backend,
                                                  lsp::CodeActionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  std::vector<lsp::CodeAction> actions =
      features::code_actions(*text, params.text_document.uri, params.context.diagnostics);
  if (actions.empty()) co_return null_answer();
  co_return answer_json(actions);
}

}  // namespace kovix::server
