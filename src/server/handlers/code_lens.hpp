#pragma once
// textDocument/codeLens: the preview lenses of the last parse.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_code_lens(std::shared_ptr<Backend> backend, lsp::CodeLensParams params);

}  // namespace kovix::server
