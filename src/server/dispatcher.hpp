#pragma once
// The dispatcher: one table from method name (matched exactly, case-sensitively) to the handler
// coroutine of a request or of a notification. A request whose method is not in the table is
// answered with -32601; such a notification is ignored.

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/decode.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/rpc_error.hpp"
#include "server/backend.hpp"
#include "support/result.hpp"

namespace kovix::server {

using HandlerResult = Result<lsp::JsonText, lsp::RpcError>;
// A handler takes the request's params as received (null when absent) and answers a JSON value
// (null included), already written as text, or an error object.
using Handler = asio::awaitable<HandlerResult> (*)(std::shared_ptr<Backend> backend, nlohmann::json params);

// A table entry for a method whose params decode into a record first: params that do not decode
// answer the decoder's -32602 error, and the handler never runs.
//   {"textDocument/hover", decoded<lsp::HoverParams, handle_hover>}
template <typename Params, asio::awaitable<HandlerResult> (*Fn)(std::shared_ptr<Backend>, Params)>
asio::awaitable<HandlerResult> decoded(std::shared_ptr<Backend> backend, nlohmann::json params) {
  auto record = lsp::parse_params<Params>(params);
  if (!record) co_return Err(std::move(record).error());
  co_return co_await Fn(std::move(backend), std::move(record).value());
}

// A notification's handler takes its params as received (null when absent) and answers nothing;
// the read loop awaits it before it reads the next message.
using NotificationHandler = asio::awaitable<void> (*)(std::shared_ptr<Backend> backend,
                                                      const nlohmann::json& params);

// A table entry for a notification whose params decode into a record first: params that do not
// decode are ignored without a word, and the handler never runs.
//   {"textDocument/didClose", notified<lsp::DidCloseTextDocumentParams, handle_did_close>}
template <typename Params, asio::awaitable<void> (*Fn)(std::shared_ptr<Backend>, Params)>
asio::awaitable<void> notified(std::shared_ptr<Backend> backend, const nlohmann::json& params) {
  auto record = lsp::parse_params<Params>(params);
  if (!record) co_return;
  co_await Fn(std::move(backend), std::move(record).value());
}

// The handler of a request method, or nullptr (also for a notification's method).
Handler find_handler(std::string_view method);

// Every request method the table answers, in no particular order.
std::vector<std::string_view> routed_methods();

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params);

// Runs the notification's handler to its end; any other method is ignored without a word.
asio::awaitable<void> handle_notification(std::shared_ptr<Backend> backend, std::string_view method,
                                          const nlohmann::json& params);

}  // namespace kovix::server
