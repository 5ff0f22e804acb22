#include "server/dispatcher.hpp"

#include <unordered_map>
#include <variant>

#include "protocol/client_capabilities.hpp"
#include "protocol/records.hpp"
#include "server/capabilities.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/code_action.hpp"
#include "server/handlers/code_lens.hpp"
#include "server/handlers/color_presentation.hpp"
#include "server/handlers/completion.hpp"
#include "server/handlers/completion_resolve.hpp"
#include "server/handlers/definition.hpp"
#include "server/handlers/document_color.hpp"
#include "server/handlers/document_highlight.hpp"
#include "server/handlers/document_link.hpp"
#include "server/handlers/document_symbol.hpp"
#include "server/handlers/folding_range.hpp"
#include "server/handlers/formatting.hpp"
#include "server/handlers/hover.hpp"
#include "server/handlers/inlay_hint.hpp"
#include "server/handlers/prepare_rename.hpp"
#include "server/handlers/range_formatting.hpp"
#include "server/handlers/references.hpp"
#include "server/handlers/rename.hpp"
#include "server/handlers/selection_range.hpp"
#include "server/handlers/semantic_tokens.hpp"
#include "server/handlers/signature_help.hpp"
#include "server/notifications.hpp"
#include "server/workspace_symbols.hpp"

namespace kovix::server {

namespace {

// Of the params of `initialize`, only the client capabilities that change what the server sends
// are read.
asio::awaitable<HandlerResult> handle_initialize(std::shared_ptr<Backend> backend, nlohmann::json params) {
  static const lsp::JsonText capabilities = lsp::json_text(server_capabilities());
  backend->hint_refresh->set_supported(lsp::client_capabilities(params).inlay_hint_refresh);
  co_return capabilities;
}

// An ordinary request: it changes nothing, and later requests are served as before.
asio::awaitable<HandlerResult> handle_shutdown(std::shared_ptr<Backend>, nlohmann::json) {
  co_return null_answer();
}

using Route = std::variant<Handler, NotificationHandler>;

Route request(Handler handler) { return Route(std::in_place_index<0>, handler); }
Route notification(NotificationHandler handler) { return Route(std::in_place_index<1>, handler); }

const std::unordered_map<std::string_view, Route>& routes() {
  static const std::unordered_map<std::string_view, Route> table = {
      {"initialized", notification(handle_initialized)},
      {"textDocument/didOpen", notification(notified<lsp::DidOpenTextDocumentParams, handle_did_open>)},
      {"textDocument/didChange", notification(notified<lsp::DidChangeTextDocumentParams, handle_did_change>)},
      {"textDocument/didClose", notification(notified<lsp::DidCloseTextDocumentParams, handle_did_close>)},
      {"workspace/didChangeWatchedFiles",
       notification(notified<lsp::DidChangeWatchedFilesParams, handle_did_change_watched_files>)},
      {"initialize", request(handle_initialize)},
      {"shutdown", request(handle_shutdown)},
      {"textDocument/completion", request(decoded<lsp::CompletionParams, handle_completion>)},
      {"completionItem/resolve", request(decoded<lsp::CompletionItem, handle_completion_resolve>)},
      {"textDocument/hover", request(decoded<lsp::HoverParams, handle_hover>)},
      {"textDocument/signatureHelp", request(decoded<lsp::SignatureHelpParams, handle_signature_help>)},
      {"textDocument/definition", request(decoded<lsp::GotoDefinitionParams, handle_definition>)},
      {"textDocument/inlayHint", request(decoded<lsp::InlayHintParams, handle_inlay_hint>)},
      {"textDocument/references", request(decoded<lsp::ReferenceParams, handle_references>)},
      {"textDocument/documentHighlight",
       request(decoded<lsp::DocumentHighlightParams, handle_document_highlight>)},
      {"textDocument/prepareRename",
       request(decoded<lsp::TextDocumentPositionParams, handle_prepare_rename>)},
      {"textDocument/rename", request(decoded<lsp::RenameParams, handle_rename>)},
      {"textDocument/formatting", request(decoded<lsp::DocumentFormattingParams, handle_formatting>)},
      {"textDocument/rangeFormatting",
       request(decoded<lsp::DocumentRangeFormattingParams, handle_range_formatting>)},
      {"textDocument/codeAction", request(decoded<lsp::CodeActionParams, handle_code_action>)},
      {"textDocument/codeLens", request(decoded<lsp::CodeLensParams, handle_code_lens>)},
      {"textDocument/selectionRange", request(decoded<lsp::SelectionRangeParams, handle_selection_range>)},
      {"textDocument/foldingRange", request(decoded<lsp::FoldingRangeParams, handle_folding_range>)},
      {"textDocument/documentColor", request(decoded<lsp::DocumentColorParams, handle_document_color>)},
      {"textDocument/colorPresentation",
       request(decoded<lsp::ColorPresentationParams, handle_color_presentation>)},
      {"textDocument/documentSymbol", request(decoded<lsp::DocumentSymbolParams, handle_document_symbol>)},
      {"textDocument/semanticTokens/full",
       request(decoded<lsp::SemanticTokensParams, handle_semantic_tokens>)},
      {"textDocument/documentLink", request(decoded<lsp::DocumentLinkParams, handle_document_link>)},
      {"workspace/symbol", request(decoded<lsp::WorkspaceSymbolParams, handle_workspace_symbol>)},
  };
  return table;
}

}  // namespace

Handler find_handler(std::string_view method) {
  auto it = routes().find(method);
  if (it == routes().end()) return nullptr;
  const Handler* handler = std::get_if<Handler>(&it->second);
  return handler == nullptr ? nullptr : *handler;
}

std::vector<std::string_view> routed_methods() {
  std::vector<std::string_view> methods;
  for (const auto& [method, route] : routes()) {
    if (std::holds_alternative<Handler>(route)) methods.push_back(method);
  }
  return methods;
}

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params) {
  Handler handler = find_handler(method);
  if (handler == nullptr) co_return Err(lsp::method_not_found_error(method));
  co_return co_await handler(std::move(backend), std::move(params));
}

asio::awaitable<void> handle_notification(std::shared_ptr<Backend> backend, std::string_view method,
                                          const nlohmann::json& params) {
  auto it = routes().find(method);
  if (it == routes().end()) co_return;
  const NotificationHandler* handler = std::get_if<NotificationHandler>(&it->second);
  if (handler != nullptr) co_await (*handler)(std::move(backend), params);
}

}  // namespace kovix::server
