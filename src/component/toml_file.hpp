#pragma once
// Reading a TOML document from disk without exceptions escaping: the project configuration,
// `Cargo.toml` files and the locale catalogue all go through here.

#include <toml++/toml.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kovix::component {

struct TomlFileError {
  enum class Stage { Read, Parse };
  Stage stage;
  std::string reason;  // the system's or UTF-8 check's reason, or the TOML reader's description
};

Result<toml::table, std::string> parse_toml_text(std::string_view text);
Result<toml::table, TomlFileError> read_toml_file(const std::filesystem::path& path);

}  // namespace kovix::component
