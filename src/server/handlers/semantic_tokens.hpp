#pragma once
// textDocument/semanticTokens/full: on the latest text.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// {"data": [...]} without a result id.
asio::awaitable<HandlerResult> handle_semantic_tokens(std::shared_ptr<Backend> backend,
                                                      lsp::SemanticTokensParams params);

}  // namespace kovix::server
