#pragma once
// The preambles of the request handlers: what they read of a document under the documents lock,
// which is released before the handler goes on, and the project settings around the document.

#include <asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "component/project_settings.hpp"
#include "runtime/runtime.hpp"
#include "server/backend.hpp"

namespace kovix::server {

// The settings of the document's path; none without a path or without a kovix.toml above it.
// Requests look only at the theme, but this reads the locale catalogue too (a walk of the
// project's sources, cached with the stamps of its files), as every load_project_settings does.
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

// What `look` gives for the document's last parse, computed on the blocking pool once the lock is
// released, so that a large answer holds up no other message; none when no text of the document
// has parsed.
template <typename Look>
auto on_last_parse_pooled(Backend& backend, std::string_view uri, Look look)
    -> asio::awaitable<std::optional<std::invoke_result_t<Look&, const ParsedDocument&>>> {
  std::shared_ptr<const ParsedDocument> parsed;
  {
    auto documents = co_await backend.documents->read();
    parsed = documents->share_component(uri);
  }
  if (!parsed) co_return std::nullopt;
  co_return co_await runtime::run_blocking(
      [parsed = std::move(parsed), look = std::move(look)]() mutable { return look(*parsed); });
}

// What `look` gives for the latest text, computed on the blocking pool once the lock is released;
// none when the document is not open.
template <typename Look>
auto on_latest_text_pooled(Backend& backend, std::string_view uri, Look look)
    -> asio::awaitable<std::optional<std::invoke_result_t<Look&, const std::string&>>> {
  std::shared_ptr<const std::string> text;
  {
    auto documents = co_await backend.documents->read();
    text = documents->share_text(uri);
  }
  if (!text) co_return std::nullopt;
  co_return co_await runtime::run_blocking(
      [text = std::move(text), look = std::move(look)]() mutable { return look(*text); });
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
