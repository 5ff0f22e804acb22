#pragma once
// textDocument/formatting: the whole latest text reprinted by the component formatter on a
// blocking thread (it runs `rustfmt`), so other requests go on meanwhile. The formatting options
// of the requests are not read: the layout is fixed.

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// One edit replacing the whole text; [] when nothing changes; null when the text does not parse.
asio::awaitable<HandlerResult> handle_formatting(std::shared_ptr<Backend> backend,
                                                 lsp::DocumentFormattingParams params);

// The formatted text of its own copy of the document, computed on the blocking pool; none when
// the text does not parse or the task fails.
asio::awaitable<std::optional<std::string>> format_task(std::string text);

}  // namespace kovix::server
