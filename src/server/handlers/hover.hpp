#pragma once
// textDocument/hover, signatureHelp, definition and inlayHint: on the last text that parsed.
// Hover and definition ask the markup first and fall back to the engine; signature help asks only
// the engine; inlay hints come from the engine for the whole module and are kept on [logic] lines.

#include <asio/awaitable.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "codegen/source_map.hpp"
#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_hover(std::shared_ptr<Backend> backend, lsp::HoverParams params);
asio::awaitable<HandlerResult> handle_signature_help(std::shared_ptr<Backend> backend,
                                                     lsp::SignatureHelpParams params);
asio::awaitable<HandlerResult> handle_definition(std::shared_ptr<Backend> backend,
                                                 lsp::GotoDefinitionParams params);
// The request's range is not used: every kept hint of the document is answered.
asio::awaitable<HandlerResult> handle_inlay_hint(std::shared_ptr<Backend> backend,
                                                 lsp::InlayHintParams params);

// The engine's hints that sit on generated lines coming from [logic] lines, moved onto those
// lines with the generated code's extra indentation taken off, in the engine's order.
std::vector<lsp::InlayHint> place_inlay_hints(const std::vector<bridge::EngineInlayHint>& hints,
                                              const codegen::LineMap& line_map,
                                              std::string_view generated_text,
                                              std::string_view component_text);

}  // namespace kovix::server
