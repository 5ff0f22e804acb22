/*
 * Maps a component path below ROOT/src to its module under ROOT/.kovix/build, and names the hidden
 * temporary files that writes go through. generated_path finds the Cargo root, then hands off to
 * generated_path_below. is_generated_rs and is_temporary_write both use split_build_path to tell
 * whether a path lies inside a build directory.
 */
#include "bridge/generated_paths.hpp"

#include <vector>

#include "component/project_config.hpp"
#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

std::optional<fs::path> find_cargo_root(const fs::path& path) {
  return find_dir_holding(path, false, component::kCargoToml, entry_exists);
}

std::optional<fs::path> generated_path(const fs::path& component_path) {
  std::optional<fs::path> root = find_cargo_root(component_path);
  if (!root) return std::nullopt;
  return generated_path_below(*root, component_path);
}

std::optional<fs::path> generated_path_below(const fs::path& cargo_root, const fs::path& component_path) {
  std::optional<fs::path> relative = strip_path_prefix(component_path, cargo_root / "src");
  // An empty remainder means the component path is ROOT/src itself.
  if (!relative || relative->empty()) return std::nullopt;
  for (const fs::path& component : path_components(*relative)) {
    // For example, ROOT/src/../x.rsx is refused here, so the result cannot leave the build
    // directory.
    if (component.native() == "..") return std::nullopt;
  }
  // For example, ui/Card.rsx becomes ROOT/.kovix/build/ui/Card.rs.
  relative->replace_extension("rs");
  return cargo_root / ".kovix" / "build" / *relative;
}

std::optional<std::pair<fs::path, fs::path>> split_build_path(const fs::path& path) {
  std::vector<fs::path> components = path_components(path);
  // Only the first ".kovix/build" pair counts: /p/.kovix/build/ui/Card.rs splits into {/p,
  // ui/Card.rs}.
  for (std::size_t k = 0; k + 1 < components.size(); ++k) {
    if (components[k].native() != ".kovix" || components[k + 1].native() != "build") continue;
    // A path that ends at "build" gives none, and later pairs are not tried.
    if (k + 2 >= components.size()) return std::nullopt;
    fs::path root;
    for (std::size_t i = 0; i < k; ++i) root /= components[i];
    fs::path relative;
    for (std::size_t i = k + 2; i < components.size(); ++i) relative /= components[i];
    if (relative.empty()) return std::nullopt;
    return std::pair{std::move(root), std::move(relative)};
  }
  return std::nullopt;
}

bool is_generated_rs(const fs::path& path) {
  std::vector<fs::path> components = path_components(path);
  if (components.empty()) return false;
  // A name with no extension gives none, which fails this comparison.
  return file_extension(components.back().native()) == std::optional<std::string_view>("rs") &&
         split_build_path(path).has_value();
}

namespace {
constexpr std::string_view kTemporaryMark = ".kovix-write-";
}

std::string temporary_write_name(std::string_view name, std::uint64_t process, std::uint64_t serial) {
  // For example, ("Card.rs", 12, 3) gives ".Card.rs.kovix-write-12-3".
  return "." + std::string(name) + std::string(kTemporaryMark) + std::to_string(process) + "-" +
         std::to_string(serial);
}

bool is_temporary_write(const fs::path& path) {
  const std::string name = path.filename().native();
  return name.starts_with('.') && name.find(kTemporaryMark) != std::string::npos &&
         split_build_path(path).has_value();
}

}  // namespace kovix::bridge
