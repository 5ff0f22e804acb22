#pragma once
// The request dispatcher: one table from method name (matched exactly, case-sensitively) to a
// handler coroutine. A method that is not in the table is answered with -32601.

#include <asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/rpc_error.hpp"
#include "server/backend.hpp"
#include "support/result.hpp"

namespace kovix::server {

using HandlerResult = Result<nlohmann::json, lsp::RpcError>;
// A handler takes the request's params as received (null when absent) and answers a JSON value
// (null included) or an error object.
using Handler = asio::awaitable<HandlerResult> (*)(std::shared_ptr<Backend> backend, nlohmann::json params);

// The handler of a method, or nullptr.
Handler find_handler(std::string_view method);

asio::awaitable<HandlerResult> handle_request(std::shared_ptr<Backend> backend, std::string method,
                                              nlohmann::json params);

}  // namespace kovix::server
