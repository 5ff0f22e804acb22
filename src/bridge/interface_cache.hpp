#pragma once
// The interfaces of a Cargo project's components, as the code generator looks them up by tag:
// the built-in widgets, then every component file below ROOT/src in path order under its flat
// name (replacing) and its file stem, snake-cased and as written (each only when free).
//
// The answer always equals a fresh walk and read of the project. What was read is kept and
// re-validated by file stamps: a directory is listed again only when its own stamp changed, a
// component file is read again only when its stamp changed, and anything read while its stamp
// was not yet settled is read again on the next call. So a keystroke costs one stat per
// directory and component file, not a read of the project.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "codegen/interface.hpp"
#include "component/model.hpp"

namespace kovix::bridge {

// The interface map for generating the component at `component_path` (below ROOT/src), whose own
// entry comes from its parsed, possibly unsaved, text `component` rather than from the disk.
// Thread-safe.
std::shared_ptr<const codegen::InterfaceMap> project_interfaces(const std::filesystem::path& cargo_root,
                                                                const std::filesystem::path& component_path,
                                                                const component::ComponentFile& component);

// The names the generator may look up while generating `component`: each element's tag, in the
// view and the previews, as written and snake-cased (as codegen's find_interface looks them up).
std::set<std::string> interface_lookups(const component::ComponentFile& component);

// The map for generating `component`: its entries of interface_lookups' names are those of
// project_interfaces, and the component files that make no such entry are not looked at (in a
// project of many components a keystroke then costs no stat of each).
std::shared_ptr<const codegen::InterfaceMap> project_interfaces_for(
    const std::filesystem::path& cargo_root, const std::filesystem::path& component_path,
    const component::ComponentFile& component);

}  // namespace kovix::bridge
