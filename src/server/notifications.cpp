#include "server/notifications.hpp"

#include "bridge/generated_paths.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/uri.hpp"
#include "server/pipeline.hpp"
#include "server/watched_files.hpp"

namespace kovix::server {

asio::awaitable<void> handle_initialized(std::shared_ptr<Backend> backend, const nlohmann::json&) {
  lsp::handle_initialized(backend->client);
  co_return;
}

asio::awaitable<void> handle_did_open(std::shared_ptr<Backend> backend,
                                      lsp::DidOpenTextDocumentParams params) {
  std::string uri = params.text_document.uri;
  DocumentChange change = co_await on_document_change(backend, uri, std::move(params.text_document.text));
  lsp::publish_diagnostics(backend->client, uri, *change.diagnostics, change.carried);
  // A generation asks for the workspace itself once the module is on disk, so that the load
  // finds it.
  if (change.generating) co_return;
  auto path = lsp::uri_to_path(uri);
  if (!path) co_return;
  auto root = bridge::find_cargo_root(*path);
  if (!root) co_return;
  ensure_workspace(*backend, *root, bridge::generated_path(*path));
}

asio::awaitable<void> handle_did_change(std::shared_ptr<Backend> backend,
                                        lsp::DidChangeTextDocumentParams params) {
  if (params.content_changes.empty()) co_return;
  std::string uri = params.text_document.uri;
  // The engine's last findings stay on, moved with the lines, until it answers for this text.
  DocumentChange change =
      co_await on_document_change(backend, uri, std::move(params.content_changes.back().text));
  lsp::publish_diagnostics(backend->client, uri, *change.diagnostics, change.carried);
}

asio::awaitable<void> handle_did_close(std::shared_ptr<Backend> backend,
                                       lsp::DidCloseTextDocumentParams params) {
  auto documents = co_await backend->documents->write();
  close_document(*documents, params.text_document.uri);
}

asio::awaitable<void> handle_did_change_watched_files(std::shared_ptr<Backend> backend,
                                                      lsp::DidChangeWatchedFilesParams params) {
  handle_watched_files(backend, params);
  co_return;
}

}  // namespace kovix::server
