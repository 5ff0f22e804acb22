#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/backend.hpp"

namespace kovix::server {

// Runs the dispatcher for one request and sends its response. An exception escaping the handler
// is reported on standard error and the request is answered with a null result, so one faulty
// handler never takes the server down and no request goes unanswered.
asio::awaitable<void> request_task(std::shared_ptr<Backend> backend, nlohmann::json id, std::string method,
                                   nlohmann::json params);

}  // namespace kovix::server
