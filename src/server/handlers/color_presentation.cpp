#include "server/handlers/color_presentation.hpp"

#include <optional>
#include <vector>

#include "features/colors.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

std::vector<lsp::ColorPresentation> color_presentation(const lsp::ColorPresentationParams& params) {
  return {lsp::ColorPresentation{features::color_to_hex(params.color), std::nullopt, std::nullopt}};
}

asio::awaitable<HandlerResult> handle_color_presentation(std::shared_ptr<Backend>,
                                                         lsp::ColorPresentationParams params) {
  co_return answer_json(color_presentation(params));
}

}  // namespace kovix::server
