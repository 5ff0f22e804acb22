#pragma once
// The preambles of the request handlers: what they read of a document under the documents lock,
// which is released before the handler goes on, and the project settings around the document.

#include <asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "component/project_settings.hpp"
#include "server/backend.hpp"

namespace kovix::server {

// The settings of the document's path; none without a path or without a kovix.toml above it.
// Requests never look at the translation keys (only the checks of the change pipeline do), so the
// locale catalogue, a walk of the project's sources, is not read for them.
inline std::optional<component::ProjectSettings> settings_for(
    const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return component::load_project_settings(*path);
}

inline std::optional<std::string> theme_of(const std::optional<component::ProjectSettings>& settings) {
  return settings ? settings->theme : std::nullopt;
}

// A copy of the latest text of an open document; none when the document is not open.
inline asio::awaitable<std::optional<std::string>> latest_text(Backend& backend, std::string_view uri) {
  auto documents = co_await backend.documents->read();
  const std::string* text = documents->get_text(uri);
  if (text == nullptr) co_return std::nullopt;
  co_return *text;
}

// What `look` gives for the document's last parse, run under the lock; none when no text of the
// document has parsed.
template <typename Look>
auto on_last_parse(Backend& backend, std::string_view uri, Look look)
    -> asio::awaitable<std::optional<std::invoke_result_t<Look&, const ParsedDocument&>>> {
  auto documents = co_await backend.documents->read();
  const ParsedDocument* parsed = documents->get_component(uri);
  if (parsed == nullptr) co_return std::nullopt;
  co_return look(*parsed);
}

// What a handler keeps of the last parse for a question to the engine.
struct EngineCopy {
  std::string text;
  std::optional<std::string> theme;
};

// The last text that parsed and the theme of the settings around `path`; none when no text of
// the document has parsed.
inline asio::awaitable<std::optional<EngineCopy>> engine_copy(
    Backend& backend, std::string_view uri, const std::optional<std::filesystem::path>& path) {
  co_return co_await on_last_parse(backend, uri, [&path](const ParsedDocument& parsed) {
    return EngineCopy{parsed.text, theme_of(settings_for(path))};
  });
}

}  // namespace kovix::server
