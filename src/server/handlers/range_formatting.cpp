#include "server/handlers/range_formatting.hpp"

#include <optional>
#include <string>

#include "features/format_edits.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/formatting.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_range_formatting(std::shared_ptr<Backend> backend,
                                                       lsp::DocumentRangeFormattingParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  std::optional<std::string> formatted = co_await format_task(*text);
  if (!formatted) co_return null_answer();
  if (*formatted == *text) co_return empty_list_answer();
  co_return answer_json(features::line_diff_edits(*text, *formatted, params.range));
}

}  // namespace kovix::server
