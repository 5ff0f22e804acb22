#pragma once
// textDocument/definition on the last text that parsed: the markup first, then the engine.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_definition(std::shared_ptr<Backend> backend,
                                                 lsp::GotoDefinitionParams params);

}  // namespace kovix::server
