#pragma once
// Engine answers in component coordinates. The engine names places in its own files: a generated
// module in a build directory, or an ordinary Rust file of the project.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "codegen/source_map.hpp"
#include "protocol/records.hpp"

namespace kovix::bridge {

struct MappedLocations {
  std::vector<lsp::Location> locations;
  // How each location's use is written, in the same order (EngineLocation::form).
  std::vector<rust_engine::UseForm> forms;
  // Locations inside generated modules that have no place in the component: in another
  // component's module, or on generated lines no span or [logic] line covers.
  std::uint64_t unmapped = 0;
  // Locations left out because they lie outside the workspace's own packages (rename only).
  std::uint64_t outside_workspace = 0;
  // The unmapped locations that lie in other components' modules, which those components' own
  // generations may place.
  std::vector<EngineLocation> in_other_modules;
};

// The component a generated module came from: ROOT/src/S.rsx for ROOT/.kovix/build/S.rs.
std::optional<std::filesystem::path> component_of_module(const std::filesystem::path& module_path);

// Precise mapping for references and rename, through the component's own fresh generation: spans
// first, then the line map for [logic] lines with the indentation difference taken off. Ordinary
// files keep their ranges. Locations that come out the same (URI, start, end character) are kept
// once. With `exact_text`, a location placed in the component must cover there exactly the text
// its range covers in the module, or it counts as unmapped: a rename never edits other text.
MappedLocations map_generated_locations(std::vector<EngineLocation> locations,
                                        const std::filesystem::path& generated_path,
                                        std::string_view generated_text, const codegen::LineMap& line_map,
                                        const std::vector<codegen::SourceSpan>& spans,
                                        std::string_view component_text, std::string_view component_uri,
                                        bool exact_text = false);

// Coarse mapping for go to definition: a place in any generated module becomes the start of the
// component line its line-map file (read from disk, beside the module) names. Targets that
// cannot be placed are dropped; ordinary files keep their ranges.
std::vector<lsp::Location> map_with_line_maps(std::vector<EngineLocation> locations);

// Go to definition with the component's own fresh generation at hand: a target in that module
// is placed exactly where a span or the columns of a [logic] line place it, else at the start of
// the component line its line map gives. A target on a line the generator made up is left out,
// except the `props` the generator binds there, which stands for the component's `Props` struct
// and goes to its name. Every other target as map_with_line_maps places it.
std::vector<lsp::Location> map_definition_targets(std::vector<EngineLocation> targets,
                                                  const std::filesystem::path& generated_path,
                                                  std::string_view generated_text,
                                                  const codegen::LineMap& line_map,
                                                  const std::vector<codegen::SourceSpan>& spans,
                                                  std::string_view component_text,
                                                  std::string_view component_uri);

// The generator clones a name that a `move` closure captures: "let <name>_rsx_mv = <name>.clone();",
// alone on a line or at the head of a block, and "let <name> = <name>.clone();" in the view's
// blocks. Answers about either name are answers about the user's one name: references and
// definitions follow the clone, and neither the clone's binding nor its source is a place of the
// user's code.
struct MovedClone {
  std::uint32_t binding = 0;  // byte offset of the clone's binding in the generated text
  std::uint32_t source = 0;   // byte offset of the cloned name
};
// The generator's clone whose binding or source the bytes [start, end) of the generated text
// are. A same-name clone counts only outside the spans and the [logic] lines.
std::optional<MovedClone> generated_clone_at(std::string_view generated_text,
                                             const codegen::LineMap& line_map,
                                             const std::vector<codegen::SourceSpan>& spans,
                                             std::string_view component_text, std::uint32_t start,
                                             std::uint32_t end);

// The same question asked again at another byte offset of the module.
using AskAgain = std::function<std::optional<std::vector<EngineLocation>>(std::uint32_t offset)>;

// Go to definition: a target that is the binding or the source of one of the generator's clones
// is replaced by what the question finds at the clone's source, a few clones deep.
std::vector<EngineLocation> follow_definition_clones(std::vector<EngineLocation> targets,
                                                     const GeneratedComponent& generated,
                                                     std::string_view component_text,
                                                     const AskAgain& ask_again);

// References: a captured name and its clone are one name to the user, so the references of the
// other side of each clone are asked too, a few clones deep; the clone statements' own locations
// are then left out.
std::vector<EngineLocation> follow_reference_clones(std::vector<EngineLocation> found,
                                                    const GeneratedComponent& generated,
                                                    std::string_view component_text,
                                                    const AskAgain& ask_again);

// The mappings of engine_task for the location questions.
// Definitions in component coordinates (see map_definition_targets), clones followed.
struct MapDefinitions {
  std::string component_uri;
  std::optional<std::vector<lsp::Location>> operator()(
      std::optional<std::vector<EngineLocation>> targets,
      const Asked<std::optional<std::vector<EngineLocation>>>& asked) const;
};

// What the references are for. A rename takes only the locations of the workspace's own packages
// (counting the others) and places a location in the component only where the component shows the
// very text the engine found.
enum class ReferencesFor { kReferences, kRename };

// References in component coordinates (see map_generated_locations), clones followed, each
// location told whether it lies in the workspace. For a rename, a name the engine finds nothing
// for gives no locations rather than none.
struct MapReferences {
  std::string component_uri;
  ReferencesFor purpose = ReferencesFor::kReferences;
  std::optional<MappedLocations> operator()(
      std::optional<std::vector<EngineLocation>> found,
      const Asked<std::optional<std::vector<EngineLocation>>>& asked) const;
};

// Where a name is declared: in a package of the workspace itself, or in a library (the standard
// library or a dependency), whose files nobody edits.
enum class DeclaredIn { kWorkspace, kLibrary };
struct MapDeclaration {
  std::optional<DeclaredIn> operator()(std::optional<EngineLocation> found,
                                       const Asked<std::optional<EngineLocation>>& asked) const;
};

// The locations of ReferencesAtTwo, each told whether it lies in the workspace.
struct MarkInWorkspace {
  using Found = std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>>;
  std::optional<Found> operator()(Found found, const Asked<Found>& asked) const;
};

// The engine's hints that sit on generated lines coming from [logic] lines, moved onto those
// lines with the generated code's extra indentation taken off, in the engine's order.
std::vector<lsp::InlayHint> place_inlay_hints(const std::vector<EngineInlayHint>& hints,
                                              const codegen::LineMap& line_map,
                                              std::string_view generated_text,
                                              std::string_view component_text);

// An engine text (a hover) as the user wrote the names in it: a name the generator renamed for a
// closure's clone (`count_rsx_mv`) is shown as the user's (`count`), and, given the props struct
// the module declares for the component's `Props` (`PanelProps`), that struct as `Props`.
std::string with_user_names(std::string_view text, std::string_view props_type = {});

// The engine's completion items without those naming what the generator made for itself (element
// bindings, closure clones, preview tables and functions, baked assets): the user's code never
// wrote them and cannot rely on them. The rest keep their order.
std::vector<lsp::CompletionItem> user_completions(std::vector<lsp::CompletionItem> items);

}  // namespace kovix::bridge
