#pragma once
// textDocument/foldingRange: on the latest text.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_folding_range(std::shared_ptr<Backend> backend,
                                                    lsp::FoldingRangeParams params);

}  // namespace kovix::server
