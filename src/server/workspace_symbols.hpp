#pragma once
// workspace/symbol (params decoded by the dispatcher): the components and style classes of one project whose
// names contain the query.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// The project is the one around whichever open document the store yields first: its workspace
// root, else its kovix.toml directory. Null with no document open, without a file path or either
// root, or when the index task fails; an array (possibly empty) otherwise.
asio::awaitable<HandlerResult> handle_workspace_symbol(std::shared_ptr<Backend> backend,
                                                       lsp::WorkspaceSymbolParams params);

}  // namespace kovix::server
