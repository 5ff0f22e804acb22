#pragma once
// textDocument/references, documentHighlight, prepareRename and rename: on the latest text. The
// markup names come first, in this order: a style class, a [logic] signal or memo, a component
// used as an element; only then is the engine asked (references, highlights) or the identifier
// under the cursor taken (prepare-rename).

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// The request's context (whether to include the declaration) is not used.
asio::awaitable<HandlerResult> handle_references(std::shared_ptr<Backend> backend,
                                                 lsp::ReferenceParams params);
asio::awaitable<HandlerResult> handle_document_highlight(std::shared_ptr<Backend> backend,
                                                         lsp::DocumentHighlightParams params);
asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params);
asio::awaitable<HandlerResult> handle_rename_request(std::shared_ptr<Backend> backend,
                                                     lsp::RenameParams params);

// The ranges of the style class or the [logic] signal or memo under the cursor, in document
// order; none when neither is there.
std::optional<std::vector<lsp::Range>> markup_occurrences(std::string_view text, lsp::Position position);

// The range prepare-rename answers for a text: the markup name's range, else on a [logic] or
// [view] line the identifier touching the cursor.
std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position position);

}  // namespace kovix::server
