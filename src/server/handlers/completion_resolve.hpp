#pragma once
// completionItem/resolve: the documentation of an engine item, from the completion cache.

#include <asio/awaitable.hpp>
#include <memory>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_completion_resolve(std::shared_ptr<Backend> backend,
                                                         lsp::CompletionItem item);

// Gives back the cached documentation of an item of the current generation that has none of its
// own; the data is removed in every case.
lsp::CompletionItem resolve_completion_item(Backend& backend, lsp::CompletionItem item);

}  // namespace kovix::server
