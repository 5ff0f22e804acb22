#include "server/notifications.hpp"

#include "bridge/generated_paths.hpp"
#include "protocol/decode.hpp"
#include "protocol/records.hpp"
#include "protocol/uri.hpp"
#include "server/pipeline.hpp"
#include "server/watched_files.hpp"

namespace kovix::server {

namespace {

asio::awaitable<void> did_open(std::shared_ptr<Backend> backend, lsp::DidOpenTextDocumentParams params) {
  std::string uri = params.text_document.uri;
  bool generating = false;
  std::vector<lsp::Diagnostic> carried;
  auto diagnostics =
      co_await on_document_change(backend, uri, std::move(params.text_document.text), &generating, &carried);
  lsp::publish_diagnostics(backend->client, uri, *diagnostics, carried);
  // A generation asks for the workspace itself once the module is on disk, so that the load
  // finds it.
  if (generating) co_return;
  auto path = lsp::uri_to_path(uri);
  if (!path) co_return;
  auto root = bridge::find_cargo_root(*path);
  if (!root) co_return;
  ensure_workspace(*backend, *root, bridge::generated_path(*path));
}

asio::awaitable<void> did_change(std::shared_ptr<Backend> backend, lsp::DidChangeTextDocumentParams params) {
  // Full synchronisation: the last entry holds the whole new text; ranges are not looked at.
  if (params.content_changes.empty()) co_return;
  std::string uri = params.text_document.uri;
  // The engine's last findings stay on, moved with the lines, until it answers for this text.
  std::vector<lsp::Diagnostic> carried;
  auto diagnostics = co_await on_document_change(backend, uri, std::move(params.content_changes.back().text),
                                                 nullptr, &carried);
  lsp::publish_diagnostics(backend->client, uri, *diagnostics, carried);
}

asio::awaitable<void> did_close(std::shared_ptr<Backend> backend, lsp::DidCloseTextDocumentParams params) {
  auto documents = co_await backend->documents->write();
  close_document(*documents, params.text_document.uri);
}

template <typename Params>
std::optional<Params> decode(const nlohmann::json& params) {
  auto decoded = lsp::parse_params<Params>(params);
  if (!decoded) return std::nullopt;
  return std::move(decoded).value();
}

}  // namespace

asio::awaitable<void> handle_notification(std::shared_ptr<Backend> backend, std::string_view method,
                                          const nlohmann::json& params) {
  if (method == "initialized") {
    lsp::handle_initialized(backend->client);
  } else if (method == "textDocument/didOpen") {
    if (auto p = decode<lsp::DidOpenTextDocumentParams>(params)) co_await did_open(backend, std::move(*p));
  } else if (method == "textDocument/didChange") {
    if (auto p = decode<lsp::DidChangeTextDocumentParams>(params))
      co_await did_change(backend, std::move(*p));
  } else if (method == "textDocument/didClose") {
    if (auto p = decode<lsp::DidCloseTextDocumentParams>(params)) co_await did_close(backend, std::move(*p));
  } else if (method == "workspace/didChangeWatchedFiles") {
    if (auto p = decode<lsp::DidChangeWatchedFilesParams>(params)) handle_watched_files(backend, *p);
  }
}

}  // namespace kovix::server
