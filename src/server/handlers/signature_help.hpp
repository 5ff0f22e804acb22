#pragma once
// textDocument/signatureHelp on the last text that parsed: only the engine answers.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_signature_help(std::shared_ptr<Backend> backend,
                                                     lsp::SignatureHelpParams params);

}  // namespace kovix::server
