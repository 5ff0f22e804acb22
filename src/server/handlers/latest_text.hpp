#pragma once
// The preamble of the handlers that work on a document's latest text.

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/backend.hpp"

namespace kovix::server {

// A copy of the latest text of an open document, read under the documents lock and released
// before the handler goes on; none when the document is not open.
inline asio::awaitable<std::optional<std::string>> latest_text(Backend& backend, std::string_view uri) {
  auto documents = co_await backend.documents->read();
  const std::string* text = documents->get_text(uri);
  if (text == nullptr) co_return std::nullopt;
  co_return *text;
}

}  // namespace kovix::server
