#pragma once
// A component's generated Rust module, made afresh on every call, and its mirror in the build
// directory of the Cargo project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"

namespace kovix::bridge {

struct GeneratedComponent {
  std::filesystem::path path;  // ROOT/.kovix/build/R (see generated_path)
  std::string text;            // the module
  codegen::LineMap line_map;
  std::vector<codegen::SourceSpan> spans;
};

// The module of the component at `component_path` with the given text; none when the component has
// no generated path (no Cargo root, or not below ROOT/src), when its text does not parse, or while
// no code generator is built into the server.
std::optional<GeneratedComponent> generate_component(const std::filesystem::path& component_path,
                                                     std::string_view text,
                                                     const std::optional<std::string>& theme);

// Generates the module and writes it and its line map (extension "rs.map") into the build
// directory, each only when the bytes on disk differ. Without a module nothing is written or
// removed. Every file-system error is ignored.
void sync_generated(const std::filesystem::path& component_path, std::string_view text,
                    const std::optional<std::string>& theme);

// Writes the file, creating its directories, unless it already holds exactly these bytes. Errors
// are ignored: an unreadable file counts as different, a failed write is skipped.
void write_if_changed(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kovix::bridge
