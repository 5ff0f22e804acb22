#include "server/handlers/selection_range.hpp"

#include <optional>
#include <string>
#include <utility>

#include "features/selection_range.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_selection_range(std::shared_ptr<Backend> backend,
                                                      lsp::SelectionRangeParams params) {
  std::optional<lsp::JsonText> ranges = co_await on_latest_text_pooled(
      *backend, params.text_document.uri, [positions = std::move(params.positions)](const std::string& text) {
        return answer_json(features::selection_ranges(text, positions));
      });
  co_return ranges.value_or(null_answer());
}

}  // namespace kovix::server
