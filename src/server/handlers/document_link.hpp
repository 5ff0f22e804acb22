#pragma once
// textDocument/documentLink: the image sources of the last parse.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Image sources resolve against the project's assets directory, or without a kovix.toml against
// the component's own directory.
asio::awaitable<HandlerResult> handle_document_link(std::shared_ptr<Backend> backend,
                                                    lsp::DocumentLinkParams params);

}  // namespace kovix::server
