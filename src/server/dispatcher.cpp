#include "server/dispatcher.hpp"

#include <unordered_map>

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
#include "server/workspace_symbols.hpp"

namespace kovix::server {

namespace {

// The params of `initialize` are never read.
asio::awaitable<HandlerResult> handle_initialize(std::shared_ptr<Backend>, nlohmann::json) {
  static const lsp::JsonText capabilities = lsp::json_text(server_capabilities());
  co_return capabilities;
}

// An ordinary request: it changes nothing, and later requests are served as before.
asio::awaitable<HandlerResult> handle_shutdown(std::shared_ptr<Backend>, nlohmann::json) {
  co_return null_answer();
}

const std::unordered_map<std::string_view, Handler>& handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"initialize", handle_initialize},
      {"shutdown", handle_shutdown},
      {"textDocument/completion", decoded<lsp::CompletionParams, handle_completion>},
      {"completionItem/resolve", decoded<lsp::CompletionItem, handle_completion_resolve>},
      {"textDocument/hover", decoded<lsp::HoverParams, handle_hover>},
      {"textDocument/signatureHelp", decoded<lsp::SignatureHelpParams, handle_signature_help>},
      {"textDocument/definition", decoded<lsp::GotoDefinitionParams, handle_definition>},
      {"textDocument/inlayHint", decoded<lsp::InlayHintParams, handle_inlay_hint>},
      {"textDocument/references", decoded<lsp::ReferenceParams, handle_references>},
      {"textDocument/documentHighlight", decoded<lsp::DocumentHighlightParams, handle_document_highlight>},
      {"textDocument/prepareRename", decoded<lsp::TextDocumentPositionParams, handle_prepare_rename>},
      {"textDocument/rename", decoded<lsp::RenameParams, handle_rename>},
      {"textDocument/formatting", decoded<lsp::DocumentFormattingParams, handle_formatting>},
      {"textDocument/rangeFormatting", decoded<lsp::DocumentRangeFormattingParams, handle_range_formatting>},
      {"textDocument/codeAction", decoded<lsp::CodeActionParams, handle_code_action>},
      {"textDocument/codeLens", decoded<lsp::CodeLensParams, handle_code_lens>},
      {"textDocument/selectionRange", decoded<lsp::SelectionRangeParams, handle_selection_range>},
      {"textDocument/foldingRange", decoded<lsp::FoldingRangeParams, handle_folding_range>},
      {"textDocument/documentColor", decoded<lsp::DocumentColorParams, handle_document_color>},
      {"textDocument/colorPresentation", decoded<lsp::ColorPresentationParams, handle_color_presentation>},
      {"textDocument/documentSymbol", decoded<lsp::DocumentSymbolParams, handle_document_symbol>},
      {"textDocument/semanticTokens/full", decoded<lsp::SemanticTokensParams, handle_semantic_tokens>},
      {"textDocument/documentLink", decoded<lsp::DocumentLinkParams, handle_document_link>},
      {"workspace/symbol", decoded<lsp::WorkspaceSymbolParams, handle_workspace_symbol>},
  };
  return table;
}

}  // namespace

Handler find_handler(std::string_view method) {
  auto it = handlers().find(method);
  return it == handlers().end() ? nullptr : it->second;
}

std::vector<std::string_view> routed_methods() {
  std::vector<std::string_view> methods;
  methods.reserve(handlers().size());
  for (const auto& entry : handlers()) methods.push_back(entry.first);
  return methods;
}

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params) {
  Handler handler = find_handler(method);
  if (handler == nullptr) co_return Err(lsp::method_not_found_error(method));
  co_return co_await handler(std::move(backend), std::move(params));
}

}  // namespace kovix::server
