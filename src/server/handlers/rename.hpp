#pragma once
// textDocument/rename (bridge/rename.hpp) with the Backend's documents, engine and project index.

#include <asio/awaitable.hpp>
#include <memory>

#include "bridge/rename.hpp"
#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Null when nothing is renamed; an invalid-params error when the new name is refused, a
// request-failed error saying why a name cannot be renamed or why the new name would change what
// a name means.
asio::awaitable<HandlerResult> handle_rename(std::shared_ptr<Backend> backend, lsp::RenameParams params);

// What a rename, or a prepare-rename before it, asks of the Backend.
bridge::RenameServices rename_services(const std::shared_ptr<Backend>& backend);

}  // namespace kovix::server
