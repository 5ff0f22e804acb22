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

// A plain array of items, or null; an engine answer that is not whole goes as a completion list
// marked incomplete (completion_answer).
asio::awaitable<HandlerResult> handle_completion(std::shared_ptr<Backend> backend,
                                                 lsp::CompletionParams params);

// The answer for the written array of items: the array itself, or, when `incomplete`, a completion
// list with those items and `isIncomplete` set, so that the editor asks again as the user types.
lsp::JsonText completion_answer(lsp::JsonText items, bool incomplete);

// Starts a new generation of the cache: every item's documentation moves into it, and the item's
// data becomes {"g": generation, "i": index}.
std::vector<lsp::CompletionItem> cache_completion_items(Backend& backend,
                                                        std::vector<lsp::CompletionItem> items);

}  // namespace kovix::server
