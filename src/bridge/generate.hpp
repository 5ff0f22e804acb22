#pragma once
// A component's generated Rust module, and its mirror in the build directory of the Cargo project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/source_map.hpp"
#include "component/model.hpp"

namespace kovix::bridge {

struct GeneratedComponent {
  std::filesystem::path path;  // ROOT/.kovix/build/R (see generated_path)
  std::string text;            // the module
  codegen::LineMap line_map;
  std::vector<codegen::SourceSpan> spans;
};

// The module of the component at `component_path` with the given text; none when the component has
// no generated path (no Cargo root, or not below ROOT/src), when its text does not parse, or when
// its name has no identifier character. The other components' interfaces come from the project
// as it is on disk (see project_interfaces); the component's own from `text`.
std::optional<GeneratedComponent> generate_component(const std::filesystem::path& component_path,
                                                     std::string_view text,
                                                     const std::optional<std::string>& theme);
// The same for a text already parsed into `parsed`.
std::optional<GeneratedComponent> generate_component(const std::filesystem::path& component_path,
                                                     const component::ComponentFile& parsed,
                                                     const std::optional<std::string>& theme);

// The names a component's module declares: the component function and the props struct, from
// the component's flat name below ROOT/src (ui/Card.rsx: ui_card and UiCardProps).
struct ModuleNames {
  std::string function;
  std::string props_type;
};
ModuleNames module_names(const std::filesystem::path& cargo_root, const std::filesystem::path& component_path);

// Writes the module and its line map (extension "rs.map") into the build directory, each only
// when the bytes on disk differ. Every file-system error is ignored.
void write_generated(const GeneratedComponent& generated);

// generate_component, then write_generated. Without a module nothing is written or removed.
void sync_generated(const std::filesystem::path& component_path, std::string_view text,
                    const std::optional<std::string>& theme);

// Writes base/relative, creating its directories, unless it already holds exactly these bytes.
// Nothing below `base` is followed through a symbolic link: a link among the directories of
// `relative`, or at the file itself, makes the write a no-op, as does a file that is not a
// regular file. Errors are ignored: an unreadable file counts as different, a failed write is
// skipped.
void write_if_changed(const std::filesystem::path& base, const std::filesystem::path& relative,
                      std::string_view bytes);

}  // namespace kovix::bridge
