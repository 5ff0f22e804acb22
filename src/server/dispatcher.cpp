#include "server/dispatcher.hpp"

#include <unordered_map>

#include "server/capabilities.hpp"

namespace kovix::server {

namespace {

// The params of `initialize` are never read.
asio::awaitable<HandlerResult> handle_initialize(std::shared_ptr<Backend>, nlohmann::json) {
  co_return server_capabilities();
}

// An ordinary request: it changes nothing, and later requests are served as before.
asio::awaitable<HandlerResult> handle_shutdown(std::shared_ptr<Backend>, nlohmann::json) {
  co_return nlohmann::json(nullptr);
}

const std::unordered_map<std::string_view, Handler>& handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"initialize", handle_initialize},
      {"shutdown", handle_shutdown},
  };
  return table;
}

}  // namespace

Handler find_handler(std::string_view method) {
  auto it = handlers().find(method);
  return it == handlers().end() ? nullptr : it->second;
}

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params) {
  Handler handler = find_handler(method);
  if (handler == nullptr) co_return Err(lsp::method_not_found_error(method));
  co_return co_await handler(std::move(backend), std::move(params));
}

}  // namespace kovix::server
