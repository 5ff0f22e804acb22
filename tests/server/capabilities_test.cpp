#include "server/capabilities.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/semantic_tokens.hpp"
#include "server/dispatcher.hpp"

namespace kovix::server {
namespace {

using nlohmann::json;

const json& capabilities() {
  static const json announced = server_capabilities().at("capabilities");
  return announced;
}

// Whether the capability at a path of member names ("a/b") is announced: present, and neither
// false nor null. A path through a plain `true` is not: `"full": true` offers no delta.
bool announced(std::string_view path) {
  const json* at = &capabilities();
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string name(path.substr(0, slash));
    if (!at->is_object() || !at->contains(name)) return false;
    at = &at->at(name);
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return !at->is_null() && *at != false;
}

bool routed(std::string_view method) { return find_handler(method) != nullptr; }

// Each request method and the capability that announces it. Those not announced are here too, so
// that a method routed without its capability, or announced without its route, is caught.
struct Provided {
  const char* capability;
  const char* method;
};
constexpr Provided kProvided[] = {
    {"codeActionProvider", "textDocument/codeAction"},
    {"codeActionProvider/resolveProvider", "codeAction/resolve"},
    {"codeLensProvider", "textDocument/codeLens"},
    {"codeLensProvider/resolveProvider", "codeLens/resolve"},
    {"colorProvider", "textDocument/documentColor"},
    {"colorProvider", "textDocument/colorPresentation"},
    {"completionProvider", "textDocument/completion"},
    {"completionProvider/resolveProvider", "completionItem/resolve"},
    {"definitionProvider", "textDocument/definition"},
    {"documentFormattingProvider", "textDocument/formatting"},
    {"documentHighlightProvider", "textDocument/documentHighlight"},
    {"documentLinkProvider", "textDocument/documentLink"},
    {"documentLinkProvider/resolveProvider", "documentLink/resolve"},
    {"documentRangeFormattingProvider", "textDocument/rangeFormatting"},
    {"documentSymbolProvider", "textDocument/documentSymbol"},
    {"foldingRangeProvider", "textDocument/foldingRange"},
    {"hoverProvider", "textDocument/hover"},
    {"inlayHintProvider", "textDocument/inlayHint"},
    {"inlayHintProvider/resolveProvider", "inlayHint/resolve"},
    {"referencesProvider", "textDocument/references"},
    {"renameProvider", "textDocument/rename"},
    {"renameProvider/prepareProvider", "textDocument/prepareRename"},
    {"selectionRangeProvider", "textDocument/selectionRange"},
    {"semanticTokensProvider/full", "textDocument/semanticTokens/full"},
    {"semanticTokensProvider/full/delta", "textDocument/semanticTokens/full/delta"},
    {"semanticTokensProvider/range", "textDocument/semanticTokens/range"},
    {"signatureHelpProvider", "textDocument/signatureHelp"},
    {"workspaceSymbolProvider", "workspace/symbol"},
    {"workspaceSymbolProvider/resolveProvider", "workspaceSymbol/resolve"},
    {"declarationProvider", "textDocument/declaration"},
    {"typeDefinitionProvider", "textDocument/typeDefinition"},
    {"implementationProvider", "textDocument/implementation"},
    {"callHierarchyProvider", "textDocument/prepareCallHierarchy"},
    {"typeHierarchyProvider", "textDocument/prepareTypeHierarchy"},
    {"linkedEditingRangeProvider", "textDocument/linkedEditingRange"},
    {"monikerProvider", "textDocument/moniker"},
    {"inlineValueProvider", "textDocument/inlineValue"},
    {"diagnosticProvider", "textDocument/diagnostic"},
    {"documentOnTypeFormattingProvider", "textDocument/onTypeFormatting"},
    {"executeCommandProvider", "workspace/executeCommand"},
};

// Requests every server answers, with no capability of their own.
constexpr const char* kWithoutCapability[] = {"initialize", "shutdown"};

// Capabilities that announce no request: full-text sync is the document notifications.
constexpr const char* kNotificationCapabilities[] = {"textDocumentSync"};

// Notifications: handled as they are read, never answered, so never in the request table.
constexpr const char* kNotifications[] = {
    "initialized",
    "exit",
    "$/cancelRequest",
    "$/setTrace",
    "textDocument/didOpen",
    "textDocument/didChange",
    "textDocument/didSave",
    "textDocument/didClose",
    "workspace/didChangeWatchedFiles",
    "workspace/didChangeConfiguration",
};

TEST(Capabilities, EachRequestIsAnnouncedExactlyWhenRouted) {
  for (const Provided& p : kProvided) {
    EXPECT_EQ(announced(p.capability), routed(p.method)) << p.capability << " / " << p.method;
  }
  for (const char* method : kWithoutCapability) EXPECT_TRUE(routed(method)) << method;
  for (const char* method : kNotifications) EXPECT_FALSE(routed(method)) << method;
}

TEST(Capabilities, EveryRoutedMethodIsListedHere) {
  std::set<std::string_view> listed(std::begin(kWithoutCapability), std::end(kWithoutCapability));
  for (const Provided& p : kProvided) listed.insert(p.method);
  const std::vector<std::string_view> methods = routed_methods();
  EXPECT_FALSE(methods.empty());
  for (std::string_view method : methods) EXPECT_TRUE(listed.contains(method)) << method;
}

TEST(Capabilities, EveryAnnouncedCapabilityIsListedHere) {
  std::set<std::string_view> listed(std::begin(kNotificationCapabilities),
                                    std::end(kNotificationCapabilities));
  for (const Provided& p : kProvided) {
    const std::string_view path = p.capability;
    listed.insert(path.substr(0, path.find('/')));
  }
  for (const auto& [name, value] : capabilities().items()) EXPECT_TRUE(listed.contains(name)) << name;
}

// The legend names what each index in the token data means, and the tokens feature writes those
// indexes from its constants: the two must agree, entry for entry.
TEST(SemanticTokenLegend, MatchesTheIndexConstants) {
  const json& legend = capabilities().at("semanticTokensProvider").at("legend");
  struct Entry {
    std::uint32_t index;
    const char* type;
  };
  const Entry entries[] = {
      {features::kTokenKeyword, "keyword"},
      {features::kTokenFunction, "function"},
      {features::kTokenClass, "class"},
      {features::kTokenVariable, "variable"},
  };
  const json& types = legend.at("tokenTypes");
  ASSERT_EQ(types.size(), std::size(entries)) << "every legend entry has its constant";
  for (const Entry& e : entries) {
    ASSERT_LT(e.index, types.size()) << e.type;
    EXPECT_EQ(types[e.index], e.type) << e.type;
  }
  // The feature sets no modifier bit.
  EXPECT_EQ(legend.at("tokenModifiers"), json::array());
}

TEST(SemanticTokenLegend, EachTokenReadsAsWhatItMarks) {
  struct Case {
    const char* name;
    const char* text;
    const char* type;  // the legend's name for the one token of the text
  };
  const Case cases[] = {
      {"built-in element tag", "[view]\ncol\n", "keyword"},
      {"component tag", "[view]\nCard\n", "function"},
      {"style-class reference", "[style]\n@card\n", "class"},
      {"signal reference", "[view]\nif $open\n", "variable"},
  };
  const json& legend = capabilities().at("semanticTokensProvider").at("legend");
  for (const Case& c : cases) {
    const std::vector<std::uint32_t> data = features::semantic_tokens(c.text);
    ASSERT_EQ(data.size(), 5u) << c.name;
    ASSERT_LT(data[3], legend.at("tokenTypes").size()) << c.name;
    EXPECT_EQ(legend.at("tokenTypes")[data[3]], c.type) << c.name;
    EXPECT_EQ(data[4], 0u) << c.name << ": modifiers";
  }
}

}  // namespace
}  // namespace kovix::server
