#include "server/dispatcher.hpp"

#include <unordered_map>

#include "protocol/records.hpp"
#include "server/capabilities.hpp"
#include "server/workspace_symbols.hpp"

namespace kovix::server {

namespace {

// The params of `initialize` are never read.
asio::awaitable<HandlerResult> handle_initialize(std::shared_ptr<Backend>, nlohmann::json) {
  co_return server_capabilities();
}

// An ordinary request: it changes nothing, and later requests are served as before.
asio::awaitable<HandlerResult> handle_shutdown(std::shared_ptr<Backend>, nlohmann::json) {
  co_return nlohmann::json(nullptr);
}

// The params decoded; the method's handler has not landed yet, so the answer is null.
template <typename Params>
asio::awaitable<HandlerResult> not_yet_handled(std::shared_ptr<Backend>, Params) {
  co_return nlohmann::json(nullptr);
}

const std::unordered_map<std::string_view, Handler>& handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"initialize", handle_initialize},
      {"shutdown", handle_shutdown},
      {"textDocument/completion", decoded<lsp::CompletionParams, not_yet_handled<lsp::CompletionParams>>},
      {"completionItem/resolve", decoded<lsp::CompletionItem, not_yet_handled<lsp::CompletionItem>>},
      {"textDocument/hover", decoded<lsp::HoverParams, not_yet_handled<lsp::HoverParams>>},
      {"textDocument/signatureHelp", decoded<lsp::SignatureHelpParams, not_yet_handled<lsp::SignatureHelpParams>>},
      {"textDocument/definition", decoded<lsp::GotoDefinitionParams, not_yet_handled<lsp::GotoDefinitionParams>>},
      {"textDocument/inlayHint", decoded<lsp::InlayHintParams, not_yet_handled<lsp::InlayHintParams>>},
      {"textDocument/references", decoded<lsp::ReferenceParams, not_yet_handled<lsp::ReferenceParams>>},
      {"textDocument/documentHighlight",
       decoded<lsp::DocumentHighlightParams, not_yet_handled<lsp::DocumentHighlightParams>>},
      {"textDocument/prepareRename",
       decoded<lsp::TextDocumentPositionParams, not_yet_handled<lsp::TextDocumentPositionParams>>},
      {"textDocument/rename", decoded<lsp::RenameParams, not_yet_handled<lsp::RenameParams>>},
      {"textDocument/formatting", decoded<lsp::DocumentFormattingParams, not_yet_handled<lsp::DocumentFormattingParams>>},
      {"textDocument/rangeFormatting",
       decoded<lsp::DocumentRangeFormattingParams, not_yet_handled<lsp::DocumentRangeFormattingParams>>},
      {"textDocument/codeAction", decoded<lsp::CodeActionParams, not_yet_handled<lsp::CodeActionParams>>},
      {"textDocument/codeLens", decoded<lsp::CodeLensParams, not_yet_handled<lsp::CodeLensParams>>},
      {"textDocument/selectionRange", decoded<lsp::SelectionRangeParams, not_yet_handled<lsp::SelectionRangeParams>>},
      {"textDocument/foldingRange", decoded<lsp::FoldingRangeParams, not_yet_handled<lsp::FoldingRangeParams>>},
      {"textDocument/documentColor", decoded<lsp::DocumentColorParams, not_yet_handled<lsp::DocumentColorParams>>},
      {"textDocument/colorPresentation",
       decoded<lsp::ColorPresentationParams, not_yet_handled<lsp::ColorPresentationParams>>},
      {"textDocument/documentSymbol", decoded<lsp::DocumentSymbolParams, not_yet_handled<lsp::DocumentSymbolParams>>},
      {"textDocument/semanticTokens/full",
       decoded<lsp::SemanticTokensParams, not_yet_handled<lsp::SemanticTokensParams>>},
      {"textDocument/documentLink", decoded<lsp::DocumentLinkParams, not_yet_handled<lsp::DocumentLinkParams>>},
      {"workspace/symbol", decoded<lsp::WorkspaceSymbolParams, handle_workspace_symbol>},
  };
  return table;
}

}  // namespace

Handler find_handler(std::string_view method) {
  auto it = handlers().find(method);
  return it == handlers().end() ? nullptr : it->second;
}

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params) {
  Handler handler = find_handler(method);
  if (handler == nullptr) co_return Err(lsp::method_not_found_error(method));
  co_return co_await handler(std::move(backend), std::move(params));
}

}  // namespace kovix::server
