#pragma once
// textDocument/rangeFormatting: the latest text reprinted as formatting does (format_task), and
// only the edits of the requested lines answered.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// The line-block edits that touch the requested lines (only the lines of the range count).
asio::awaitable<HandlerResult> handle_range_formatting(std::shared_ptr<Backend> backend,
                                                       lsp::DocumentRangeFormattingParams params);

}  // namespace kovix::server
