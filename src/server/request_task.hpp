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
// A request about a document whose change still runs beside the read loop waits for that change
// first, as if the read loop had waited for it.
asio::awaitable<void> request_task(std::shared_ptr<Backend> backend, nlohmann::json id, std::string method,
                                   nlohmann::json params);

// params.textDocument.uri, when the params name a document that way.
const std::string* document_uri(const nlohmann::json& params);

}  // namespace kovix::server
