#pragma once
// textDocument/codeAction: the quick fixes of the latest text for the diagnostics the request names.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Null when no quick fix applies.
asio::awaitable<HandlerResult> handle_code_action(std::shared_ptr<Backend> backend,
                                                  lsp::CodeActionParams params);

}  // namespace kovix::server
