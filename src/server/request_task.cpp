#include "server/request_task.hpp"

#include <cstdio>
#include <exception>

#include "server/dispatcher.hpp"
#include "server/handlers/answer.hpp"
#include "server/watched_files.hpp"

namespace kovix::server {

asio::awaitable<void> request_task(std::shared_ptr<Backend> backend, nlohmann::json id, std::string method,
                                   nlohmann::json params) {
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
