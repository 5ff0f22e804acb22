#pragma once
// textDocument/documentSymbol: the symbols of the last parse.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_document_symbol(std::shared_ptr<Backend> backend,
                                                      lsp::DocumentSymbolParams params);

}  // namespace kovix::server
