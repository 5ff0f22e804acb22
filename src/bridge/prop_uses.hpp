#pragma once
// Where other components give a component's props by name. A prop is an attribute of an instance
// (`Panel start:3`), which no engine reference reaches when the other component's module was never
// generated: a rename of the Props field must know of them.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kovix::bridge {

// The attributes named `field` on instances of the component at `component_path` in the project's
// other component files (every .rsx file below ROOT/src as saved, previews included). A tag names
// the component when its snake case is that of the component's flat name or of its file stem.
// 0 without a Cargo root.
std::size_t prop_attribute_uses(const std::filesystem::path& component_path, std::string_view field);

}  // namespace kovix::bridge
