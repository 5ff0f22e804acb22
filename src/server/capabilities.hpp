#pragma once
// The fixed capabilities announced in the answer to `initialize`: every request method the
// dispatcher answers, and nothing else.

#include <nlohmann/json.hpp>

namespace kovix::server {

// The InitializeResult: {"capabilities": {...}}, without "serverInfo".
nlohmann::json server_capabilities();

}  // namespace kovix::server
