#pragma once
// textDocument/references on the latest text. The markup names come first, in this order: a style
// class, a [logic] signal or memo, a component used as an element; only then is the engine asked.

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

// The request's context (whether to include the declaration) is not used.
asio::awaitable<HandlerResult> handle_references(std::shared_ptr<Backend> backend,
                                                 lsp::ReferenceParams params);

// The ranges of the style class or the [logic] signal or memo under the cursor, in document
// order; none when neither is there. Highlights and rename take them first too.
std::optional<std::vector<lsp::Range>> markup_occurrences(std::string_view text, lsp::Position position);
// The same, kept with the text for a request repeated at the position.
std::optional<std::vector<lsp::Range>> kept_markup_occurrences(const SharedText& latest,
                                                               lsp::Position position);

}  // namespace kovix::server
