#pragma once
// textDocument/colorPresentation: answered from the request alone.

#include <asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_color_presentation(std::shared_ptr<Backend> backend,
                                                         lsp::ColorPresentationParams params);

// One presentation: the colour's hex text, without edits.
std::vector<lsp::ColorPresentation> color_presentation(const lsp::ColorPresentationParams& params);

}  // namespace kovix::server
