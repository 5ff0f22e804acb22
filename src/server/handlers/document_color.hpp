#pragma once
// textDocument/documentColor: the colours of the last parse.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// [] (not null) for a document that is not open or never parsed.
asio::awaitable<HandlerResult> handle_document_color(std::shared_ptr<Backend> backend,
                                                     lsp::DocumentColorParams params);

}  // namespace kovix::server
