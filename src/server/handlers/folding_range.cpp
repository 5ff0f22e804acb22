#include "server/handlers/folding_range.hpp"

#include <optional>
#include <string>

#include "features/folding.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_folding_range(std::shared_ptr<Backend> backend,
                                                    lsp::FoldingRangeParams params) {
  std::optional<lsp::JsonText> ranges = co_await kept_on_latest_text(
      *backend, params.text_document.uri, KeptAnswer::kFoldingRanges,
      [](const std::string& text) { return answer_json(features::folding_ranges(text)); });
  co_return ranges.value_or(null_answer());
}

}  // namespace kovix::server
