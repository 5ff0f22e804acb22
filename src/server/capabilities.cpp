#include "server/capabilities.hpp"

namespace kovix::server {

namespace {

using nlohmann::json;

constexpr int kFullTextSync = 1;  // every change carries the whole text

// Token type numbers in semantic-token data are indexes into this list.
json semantic_token_legend() {
  return {{"tokenModifiers", json::array()},
          {"tokenTypes", json::array({"keyword", "function", "class", "variable"})}};
}

}  // namespace

json server_capabilities() {
  json capabilities = json::object();
  capabilities["codeActionProvider"] = true;
  capabilities["codeLensProvider"] = {{"resolveProvider", false}};
  capabilities["colorProvider"] = true;
  capabilities["completionProvider"] = {{"resolveProvider", true},
                                        {"triggerCharacters", json::array({"@", "$", ".", ":", " ", "\""})}};
  capabilities["definitionProvider"] = true;
  capabilities["documentFormattingProvider"] = true;
  capabilities["documentHighlightProvider"] = true;
  capabilities["documentLinkProvider"] = {{"resolveProvider", false}};
  capabilities["documentRangeFormattingProvider"] = true;
  capabilities["documentSymbolProvider"] = true;
  capabilities["foldingRangeProvider"] = true;
  capabilities["hoverProvider"] = true;
  capabilities["inlayHintProvider"] = true;
  capabilities["referencesProvider"] = true;
  capabilities["renameProvider"] = {{"prepareProvider", true}};
  capabilities["selectionRangeProvider"] = true;
  capabilities["semanticTokensProvider"] = {
      {"full", true}, {"legend", semantic_token_legend()}, {"range", false}};
  capabilities["signatureHelpProvider"] = {{"triggerCharacters", json::array({"(", ","})}};
  capabilities["textDocumentSync"] = kFullTextSync;
  capabilities["workspaceSymbolProvider"] = true;
  return json{{"capabilities", std::move(capabilities)}};
}

}  // namespace kovix::server
