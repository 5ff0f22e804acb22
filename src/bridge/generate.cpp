#include "bridge/generate.hpp"

#include <fstream>
#include <system_error>

#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

std::optional<GeneratedComponent> generate_component(const fs::path&, std::string_view,
                                                     const std::optional<std::string>&) {
  return std::nullopt;
}

void sync_generated(const fs::path& component_path, std::string_view text,
                    const std::optional<std::string>& theme) {
  auto generated = generate_component(component_path, text, theme);
  if (!generated) return;
  write_if_changed(generated->path, generated->text);
  fs::path map_path = generated->path;
  map_path.replace_extension("rs.map");
  write_if_changed(map_path, codegen::line_map_json(generated->line_map));
}

void write_if_changed(const fs::path& path, std::string_view bytes) {
  auto current = read_text_file(path);
  if (current.ok() && current.value() == bytes) return;
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kovix::bridge
