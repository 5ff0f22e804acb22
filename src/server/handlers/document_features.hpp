#pragma once
// Questions about one open component answered from its text or its last parse, on the main
// thread: code actions, code lenses, selection ranges, folding, colours and their presentations,
// document symbols, semantic tokens and document links.

#include <asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

// Null when no quick fix applies.
asio::awaitable<HandlerResult> handle_code_action(std::shared_ptr<Backend> backend,
                                                  lsp::CodeActionParams params);
asio::awaitable<HandlerResult> handle_code_lens(std::shared_ptr<Backend> backend, lsp::CodeLensParams params);
asio::awaitable<HandlerResult> handle_selection_range(std::shared_ptr<Backend> backend,
                                                      lsp::SelectionRangeParams params);
asio::awaitable<HandlerResult> handle_folding_range(std::shared_ptr<Backend> backend,
                                                    lsp::FoldingRangeParams params);
// [] (not null) for a document that is not open or never parsed.
asio::awaitable<HandlerResult> handle_document_color(std::shared_ptr<Backend> backend,
                                                     lsp::DocumentColorParams params);
asio::awaitable<HandlerResult> handle_color_presentation(std::shared_ptr<Backend> backend,
                                                         lsp::ColorPresentationParams params);
asio::awaitable<HandlerResult> handle_document_symbol(std::shared_ptr<Backend> backend,
                                                      lsp::DocumentSymbolParams params);
// {"data": [...]} without a result id.
asio::awaitable<HandlerResult> handle_semantic_tokens(std::shared_ptr<Backend> backend,
                                                      lsp::SemanticTokensParams params);
// Image sources resolve against the project's assets directory, or without a kovix.toml against
// the component's own directory.
asio::awaitable<HandlerResult> handle_document_link(std::shared_ptr<Backend> backend,
                                                    lsp::DocumentLinkParams params);

// One presentation: the colour's hex text, without edits.
std::vector<lsp::ColorPresentation> color_presentation(const lsp::ColorPresentationParams& params);

}  // namespace kovix::server
