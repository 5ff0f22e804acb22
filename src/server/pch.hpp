// Headers that nearly every file of the server includes, compiled once for all of them: the
// protocol records, the backend and the dispatcher behind them, Asio and JSON make up most of each
// file's compile time.
#pragma once

#include <asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/json_writer.hpp"
#include "protocol/records.hpp"
#include "server/backend.hpp"
#include "server/dispatcher.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
