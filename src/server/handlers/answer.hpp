#pragma once
// A request handler's answer as JSON.

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "protocol/records.hpp"

namespace kovix::server {

// A present answer as its protocol JSON; null when absent or when it cannot be converted.
template <typename T>
nlohmann::json answer_json(const T& value) {
  try {
    return lsp::to_json(value);
  } catch (const std::exception&) {
    return nullptr;
  }
}

template <typename T>
nlohmann::json answer_json(const std::optional<T>& value) {
  return value ? answer_json(*value) : nlohmann::json(nullptr);
}

}  // namespace kovix::server
