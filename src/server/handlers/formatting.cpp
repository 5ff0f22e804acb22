#include "server/handlers/formatting.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "component/formatter.hpp"
#include "protocol/text.hpp"
#include "runtime/runtime.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<std::optional<std::string>> format_task(std::string text) {
  try {
    co_return co_await runtime::run_blocking([text = std::move(text)]() -> std::optional<std::string> {
      return component::format_component(text);
    });
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

asio::awaitable<HandlerResult> handle_formatting(std::shared_ptr<Backend> backend,
                                                 lsp::DocumentFormattingParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  std::optional<std::string> formatted = co_await format_task(*text);
  if (!formatted) co_return null_answer();
  if (*formatted == *text) co_return empty_list_answer();
  co_return answer_json(std::vector<lsp::TextEdit>{{lsp::full_text_range(*text), std::move(*formatted)}});
}

}  // namespace kovix::server
