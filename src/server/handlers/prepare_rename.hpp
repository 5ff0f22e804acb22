#pragma once
// textDocument/prepareRename on the latest text: the markup name under the cursor, else the
// identifier touching it on a [logic] or [view] line.

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string_view>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params);

// The range prepare-rename answers for a text: the markup name's range, else on a [logic] or
// [view] line the identifier touching the cursor.
std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position position);

}  // namespace kovix::server
