/*
 * Counts how often a component's props are given by name in other component files. Count walks a
 * parsed view tree recursively through elements and the branches of if, for and match nodes. On
 * elements whose tag's snake case equals the component's flat name or file stem, it adds one for
 * each attribute named `field`. prop_attribute_uses runs Count over the views and previews of
 * every .rsx file below the Cargo root's src, skipping the component's own file and files that
 * fail to read or parse.
 */
#include "bridge/prop_uses.hpp"

#include <string>

#include "bridge/generated_paths.hpp"
#include "component/model.hpp"
#include "component/naming.hpp"
#include "component/parser.hpp"
#include "support/file_walk.hpp"
#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

namespace {

struct Count {
  std::string flat;  // snake case of the flat name
  std::string stem;  // snake case of the file stem
  // A view into the caller's string; a Count lives only within the call that made it.
  std::string_view field;
  std::size_t uses = 0;

  void nodes(const component::ViewNodes& list) {
    for (const component::ViewNode& node : list) this->node(node);
  }

  void node(const component::ViewNode& node) {
    if (const auto* element = node.get_if<component::ViewElement>()) {
      const std::string tag = component::to_snake_case(element->tag);
      if (tag == flat || tag == stem) {
        // The bool comparison adds 0 or 1, so repeated attributes each count.
        for (const component::ViewAttribute& attribute : element->attributes) uses += attribute.name == field;
      }
      // A matching element's children are searched too, so nested instances count as well.
      nodes(element->children);
    } else if (const auto* if_node = node.get_if<component::IfNode>()) {
      nodes(if_node->then_children);
      if (if_node->else_children) nodes(*if_node->else_children);
    } else if (const auto* for_node = node.get_if<component::ForNode>()) {
      nodes(for_node->children);
    } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
      for (const component::MatchArm& arm : match_node->arms) nodes(arm.children);
    }
  }
};

}  // namespace

std::size_t prop_attribute_uses(const fs::path& component_path, std::string_view field) {
  const std::optional<fs::path> root = find_cargo_root(component_path);
  if (!root) return 0;
  const fs::path src = *root / "src";
  Count count{component::to_snake_case(component::path_to_flat_name(component_path, src)),
              component::to_snake_case(component_path.stem().string()), field};
  const fs::path own = component_path.lexically_normal();
  for (const fs::path& file : sorted_files(src, "rsx", [](std::string_view) { return true; })) {
    // Lexically normal paths are compared, so `src/./Card.rsx` still counts as the component's own
    // file.
    if (file.lexically_normal() == own) continue;
    auto text = read_bounded_text_file(file);
    if (!text.ok()) continue;
    auto parsed = component::parse_component(text.value());
    if (!parsed.ok()) continue;
    count.nodes(parsed.value().view);
    for (const component::PreviewSection& preview : parsed.value().previews) count.nodes(preview.body);
  }
  return count.uses;
}

}  // namespace kovix::bridge
