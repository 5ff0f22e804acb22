#pragma once
// What every request handler shares: its answer as JSON, and the project settings around the
// document read in the preamble.

#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "component/project_settings.hpp"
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

// The settings of the document's path; none without a path or without a kovix.toml above it.
inline std::optional<component::ProjectSettings> settings_for(
    const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return component::load_project_settings(*path);
}

inline std::optional<std::string> theme_of(const std::optional<component::ProjectSettings>& settings) {
  return settings ? settings->theme : std::nullopt;
}

}  // namespace kovix::server
