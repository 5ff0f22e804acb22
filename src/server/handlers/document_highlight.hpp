#pragma once
// textDocument/documentHighlight on the latest text: the markup names first (see
// markup_occurrences), then the engine's references that lie in this document.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_document_highlight(std::shared_ptr<Backend> backend,
                                                         lsp::DocumentHighlightParams params);

}  // namespace kovix::server
