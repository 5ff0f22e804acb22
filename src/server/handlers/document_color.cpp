#include "server/handlers/document_color.hpp"

#include <optional>

#include "features/colors.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_document_color(std::shared_ptr<Backend> backend,
                                                     lsp::DocumentColorParams params) {
  std::optional<lsp::JsonText> colors = co_await kept_on_last_parse(
      *backend, params.text_document.uri, KeptAnswer::kDocumentColors, [](const ParsedDocument& parsed) {
        return answer_json(features::document_colors(parsed.component, parsed.text));
      });
  co_return colors.value_or(empty_list_answer());
}

}  // namespace kovix::server
