#include "component/toml_file.hpp"

#include "support/paths.hpp"

namespace kovix::component {

Result<toml::table, std::string> parse_toml_text(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const toml::source_position& at = error.source().begin;
    return Err(std::string(error.description()) + " at line " + std::to_string(at.line) + ", column " +
               std::to_string(at.column));
  }
}

Result<toml::table, TomlFileError> read_toml_file(const std::filesystem::path& path) {
  Result<std::string, std::string> text = read_text_file(path);
  if (!text) return Err(TomlFileError{TomlFileError::Stage::Read, std::move(text).error()});
  Result<toml::table, std::string> table = parse_toml_text(*text);
  if (!table) return Err(TomlFileError{TomlFileError::Stage::Parse, std::move(table).error()});
  return std::move(table).value();
}

}  // namespace kovix::component
