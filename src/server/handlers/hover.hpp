#pragma once
// textDocument/hover on the last text that parsed: the markup first, then the engine.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_hover(std::shared_ptr<Backend> backend, lsp::HoverParams params);

}  // namespace kovix::server
