#include "server/request_task.hpp"

#include <cstdio>
#include <exception>

#include "server/dispatcher.hpp"
#include "server/handlers/answer.hpp"
#include "server/watched_files.hpp"

namespace kovix::server {

const std::string* document_uri(const nlohmann::json& params) {
  if (!params.is_object()) return nullptr;
  auto document = params.find("textDocument");
  if (document == params.end() || !document->is_object()) return nullptr;
  auto uri = document->find("uri");
  if (uri == document->end() || !uri->is_string()) return nullptr;
  return &uri->get_ref<const std::string&>();
}

asio::awaitable<void> request_task(std::shared_ptr<Backend> backend, nlohmann::json id, std::string method,
                                   nlohmann::json params) {
  // First of all, before any wait: the turn is queued for in the order the messages came.
  if (const std::string* uri = document_uri(params)) {
    if (std::shared_ptr<DocumentTurns::Turn> turn = backend->turns->find(*uri)) (void)co_await turn->read();
  }
  HandlerResult outcome = null_answer();
  // Answers about files that changed on disk without an event catch up within a second.
  recheck_workspace_files(backend);
  try {
    outcome = co_await handle_request(backend, method, std::move(params));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovix-analyzer: request %s failed: %s\n", method.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "kovix-analyzer: request %s failed\n", method.c_str());
  }
  backend->client.send(lsp::response_message(std::move(id), std::move(outcome)));
}

}  // namespace kovix::server
