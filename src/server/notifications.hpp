#pragma once
// Notifications are handled inside the read loop, to their end, before the next message is read.

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "server/backend.hpp"

namespace kovix::server {

// initialized, textDocument/didOpen, didChange, didClose and workspace/didChangeWatchedFiles;
// any other method, and params that do not decode, are ignored without a word.
asio::awaitable<void> handle_notification(std::shared_ptr<Backend> backend, std::string_view method,
                                          const nlohmann::json& params);

}  // namespace kovix::server
