#pragma once
// textDocument/rename (bridge/rename.hpp) with the Backend's documents, engine and project index.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Null when nothing is renamed; an invalid-params error when the new name is refused, a
// request-failed error when the name is declared in a library.
asio::awaitable<HandlerResult> handle_rename(std::shared_ptr<Backend> backend, lsp::RenameParams params);

}  // namespace kovix::server
