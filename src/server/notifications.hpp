#pragma once
// The notifications' handlers, routed by the dispatcher's table. Each runs inside the read loop, to
// its end, before the next message is read.

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "protocol/records.hpp"
#include "server/backend.hpp"

namespace kovix::server {

// Logs that the server is initialized (its params are never read).
asio::awaitable<void> handle_initialized(std::shared_ptr<Backend> backend, const nlohmann::json& params);

// Runs the change pipeline, publishes its diagnostics and, below a Cargo root, asks for the
// workspace unless a generation does.
asio::awaitable<void> handle_did_open(std::shared_ptr<Backend> backend,
                                      lsp::DidOpenTextDocumentParams params);

// Full synchronisation: the last entry holds the whole new text; ranges are not looked at.
asio::awaitable<void> handle_did_change(std::shared_ptr<Backend> backend,
                                        lsp::DidChangeTextDocumentParams params);

// Forgets the document; its last published diagnostics stay.
asio::awaitable<void> handle_did_close(std::shared_ptr<Backend> backend,
                                       lsp::DidCloseTextDocumentParams params);

asio::awaitable<void> handle_did_change_watched_files(std::shared_ptr<Backend> backend,
                                                      lsp::DidChangeWatchedFilesParams params);

}  // namespace kovix::server
