#include "support/written_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "protocol/json_writer.hpp"
#include "protocol/records.hpp"

namespace kovix::testing {

namespace {

using nlohmann::json;

// The bodies of the whole frames at the start of `bytes`; stops at the first that is not one.
std::vector<std::string_view> frame_bodies(std::string_view bytes) {
  std::vector<std::string_view> bodies;
  constexpr std::string_view kName = "Content-Length: ";
  while (bytes.starts_with(kName)) {
    const std::size_t header_end = bytes.find("\r\n\r\n");
    if (header_end == std::string_view::npos) break;
    std::size_t length = 0;
    for (char c : bytes.substr(kName.size(), header_end - kName.size())) {
      if (c < '0' || c > '9') return bodies;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (bytes.size() < header_end + 4 + length) break;
    bodies.push_back(bytes.substr(header_end + 4, length));
    bytes.remove_prefix(header_end + 4 + length);
  }
  return bodies;
}

// The record's text through its JSON tree and straight from it, for a value that reads back into
// the record; none when it does not.
using Rewrite = std::function<std::optional<std::pair<std::string, std::string>>(const json&)>;

template <typename T>
Rewrite rewrite_as() {
  return [](const json& value) -> std::optional<std::pair<std::string, std::string>> {
    lsp::Decoder decoder;
    T record{};
    if (!lsp::from_json(value, record, decoder)) return std::nullopt;
    return std::pair{lsp::write_json(lsp::to_json(record)), lsp::record_text(record).text};
  };
}

// A completion answer: a plain array of items, or a list marked incomplete holding them.
Rewrite completion_answer() {
  return [](const json& value) -> std::optional<std::pair<std::string, std::string>> {
    const bool list = value.is_object() && value.size() == 2 && value.contains("isIncomplete") &&
                      value["isIncomplete"].is_boolean() && value.contains("items");
    auto items = rewrite_as<std::vector<lsp::CompletionItem>>()(list ? value["items"] : value);
    if (!items || !list) return items;
    const std::string head = value["isIncomplete"].get<bool>() ? R"({"isIncomplete":true,"items":)"
                                                               : R"({"isIncomplete":false,"items":)";
    return std::pair{head + items->first + "}", head + items->second + "}"};
  };
}

// The record of each request's answer and of each notification's params.
const std::map<std::string, Rewrite, std::less<>>& records_by_method() {
  static const std::map<std::string, Rewrite, std::less<>> table = {
      {"textDocument/completion", completion_answer()},
      {"completionItem/resolve", rewrite_as<lsp::CompletionItem>()},
      {"textDocument/hover", rewrite_as<lsp::Hover>()},
      {"textDocument/signatureHelp", rewrite_as<lsp::SignatureHelp>()},
      {"textDocument/definition", rewrite_as<lsp::GotoDefinitionResponse>()},
      {"textDocument/inlayHint", rewrite_as<std::vector<lsp::InlayHint>>()},
      {"textDocument/references", rewrite_as<std::vector<lsp::Location>>()},
      {"textDocument/documentHighlight", rewrite_as<std::vector<lsp::DocumentHighlight>>()},
      {"textDocument/prepareRename", rewrite_as<lsp::Range>()},
      {"textDocument/rename", rewrite_as<lsp::WorkspaceEdit>()},
      {"textDocument/formatting", rewrite_as<std::vector<lsp::TextEdit>>()},
      {"textDocument/rangeFormatting", rewrite_as<std::vector<lsp::TextEdit>>()},
      {"textDocument/codeAction", rewrite_as<std::vector<lsp::CodeAction>>()},
      {"textDocument/codeLens", rewrite_as<std::vector<lsp::CodeLens>>()},
      {"textDocument/selectionRange", rewrite_as<std::vector<lsp::SelectionRange>>()},
      {"textDocument/foldingRange", rewrite_as<std::vector<lsp::FoldingRange>>()},
      {"textDocument/documentColor", rewrite_as<std::vector<lsp::ColorInformation>>()},
      {"textDocument/colorPresentation", rewrite_as<std::vector<lsp::ColorPresentation>>()},
      {"textDocument/documentSymbol", rewrite_as<std::vector<lsp::DocumentSymbol>>()},
      {"textDocument/semanticTokens/full", rewrite_as<lsp::SemanticTokens>()},
      {"textDocument/documentLink", rewrite_as<std::vector<lsp::DocumentLink>>()},
      {"workspace/symbol", rewrite_as<std::vector<lsp::SymbolInformation>>()},
      {"textDocument/publishDiagnostics", rewrite_as<lsp::PublishDiagnosticsParams>()},
  };
  return table;
}

void expect_record_written_alike(std::string_view method, const json& value, std::string_view body) {
  if (value.is_null()) return;
  const auto& table = records_by_method();
  auto it = table.find(method);
  if (it == table.end()) return;
  auto rewritten = it->second(value);
  if (!rewritten) {
    ADD_FAILURE() << "what " << method << " sent does not read back as its record: " << body;
    return;
  }
  EXPECT_EQ(rewritten->second, rewritten->first) << method << ": the direct writer and the tree differ";
  EXPECT_EQ(rewritten->second, lsp::write_json(value))
      << method << ": the record does not give what was sent";
}

}  // namespace

void expect_records_written_alike(std::string_view sent, std::string_view received) {
  // The method of each request id; an id used for requests of different methods tells nothing.
  std::map<std::string, std::optional<std::string>> methods;
  for (std::string_view body : frame_bodies(sent)) {
    json message = json::parse(body, nullptr, false);
    if (!message.is_object() || !message.contains("id") || message["id"].is_null()) continue;
    if (!message.contains("method") || !message["method"].is_string()) continue;
    const std::string id = message["id"].dump();
    const std::string method = message["method"];
    auto [it, fresh] = methods.try_emplace(id, method);
    if (!fresh && it->second != method) it->second.reset();
  }
  for (std::string_view body : frame_bodies(received)) {
    json message = json::parse(body, nullptr, false);
    ASSERT_TRUE(message.is_object()) << body;
    // The whole message, written again from its tree, is the same bytes: keys in order, the same
    // number forms, the same escapes.
    EXPECT_EQ(lsp::write_json(message), body);
    if (message.contains("method") && message["method"].is_string()) {
      if (message.contains("params"))
        expect_record_written_alike(message["method"].get<std::string>(), message["params"], body);
      continue;
    }
    if (!message.contains("result") || !message.contains("id")) continue;
    auto it = methods.find(message["id"].dump());
    if (it == methods.end() || !it->second) continue;
    expect_record_written_alike(*it->second, message["result"], body);
  }
}

}  // namespace kovix::testing
