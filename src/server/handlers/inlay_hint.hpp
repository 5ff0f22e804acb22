#pragma once
// textDocument/inlayHint on the last text that parsed: the engine's hints of the whole module,
// kept on [logic] lines (bridge::place_inlay_hints).

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// The request's range is not used: every kept hint of the document is answered.
asio::awaitable<HandlerResult> handle_inlay_hint(std::shared_ptr<Backend> backend,
                                                 lsp::InlayHintParams params);

}  // namespace kovix::server
