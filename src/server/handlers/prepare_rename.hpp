#pragma once
// textDocument/prepareRename on the latest text: the markup name under the cursor, else the
// identifier touching it on a [logic] or [view] line (features::prepare_rename_range). A Rust name
// that the rename would refuse whatever the new name (bridge::rust_rename_target) is refused here
// already, with the same error.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params);

}  // namespace kovix::server
