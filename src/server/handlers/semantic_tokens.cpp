#include "server/handlers/semantic_tokens.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/semantic_tokens.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_semantic_tokens(std::shared_ptr<Backend> backend,
                                                      lsp::SemanticTokensParams params) {
  std::optional<lsp::JsonText> tokens = co_await kept_on_latest_text(
      *backend, params.text_document.uri, KeptAnswer::kSemanticTokens, [](const std::string& text) {
        const std::vector<std::uint32_t> numbers = features::semantic_tokens(text);
        lsp::SemanticTokens out;
        out.data.reserve(numbers.size() / 5);
        for (std::size_t i = 0; i + 5 <= numbers.size(); i += 5) {
          out.data.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3], numbers[i + 4]});
        }
        return answer_json(out);
      });
  co_return tokens.value_or(null_answer());
}

}  // namespace kovix::server
