#pragma once
// textDocument/completion. Markup completion answers first; elsewhere in Rust code the engine's
// items are answered without their documentation, which waits in the completion cache until the
// editor resolves the item (completion_resolve).

#include <asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Always a plain array of items (never a completion list), or null.
asio::awaitable<HandlerResult> handle_completion(std::shared_ptr<Backend> backend,
                                                 lsp::CompletionParams params);

// Starts a new generation of the cache: every item's documentation moves into it, and the item's
// data becomes {"g": generation, "i": index}.
std::vector<lsp::CompletionItem> cache_completion_items(Backend& backend,
                                                        std::vector<lsp::CompletionItem> items);

}  // namespace kovix::server
