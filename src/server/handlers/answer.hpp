#pragma once
// A request handler's answer, written as JSON text straight from its protocol record.

#include <exception>
#include <optional>

#include "protocol/json_writer.hpp"
#include "protocol/records.hpp"

namespace kovix::server {

inline lsp::JsonText null_answer() { return lsp::JsonText{"null"}; }
inline lsp::JsonText empty_list_answer() { return lsp::JsonText{"[]"}; }

// A present answer as its protocol JSON; null when absent or when it cannot be written.
template <typename T>
lsp::JsonText answer_json(const T& value) {
  try {
    return lsp::record_text(value);
  } catch (const std::exception&) {
    return null_answer();
  }
}

template <typename T>
lsp::JsonText answer_json(const std::optional<T>& value) {
  return value ? answer_json(*value) : null_answer();
}

}  // namespace kovix::server
