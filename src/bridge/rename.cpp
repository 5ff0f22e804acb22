#include "bridge/rename.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <variant>

#include "bridge/engine_queries.hpp"
#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "bridge/prop_uses.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "bridge/rust_pieces.hpp"
#include "codegen/interface.hpp"
#include "codegen/text_scan.hpp"
#include "component/parser.hpp"
#include "component/project_config.hpp"
#include "component/project_settings.hpp"
#include "features/sections.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/file_walk.hpp"
#include "support/paths.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;

namespace {

using features::EditMap;
using features::Renamed;
using features::RenamedName;

// The Rust code outside the build directories that names the component's function or props type,
// as edits by URI; nothing when any step of the engine part cannot go on. A component whose
// module declares no such function gets no edits and no message. The names are those the
// generator gives the module before and after the file is renamed, which for a component in a
// sub-directory carry the directory (ui_card), not the tag alone.
asio::awaitable<EditMap> engine_component_edits(const RenameServices& services,
                                                const fs::path& component_file, const fs::path& new_file) {
  EditMap out;
  std::optional<fs::path> cargo_root = find_cargo_root(component_file);
  if (!cargo_root) co_return out;
  auto text = read_text_file(component_file);
  if (!text.ok()) co_return out;
  std::optional<component::ProjectSettings> settings = component::load_project_settings(component_file);

  std::optional<GeneratedComponent> generated =
      co_await generate_on_pool(component_file, text.value(), settings ? settings->theme : std::nullopt);
  if (!generated) co_return out;

  const ModuleNames old_names = module_names(*cargo_root, component_file);
  const ModuleNames new_names = module_names(*cargo_root, new_file);
  const std::size_t function_at = generated->text.find("fn " + old_names.function + "(");
  if (function_at == std::string::npos || function_at + 3 > 0xFFFFFFFFu) co_return out;
  std::optional<std::uint32_t> props_offset;
  if (std::size_t props_at = generated->text.find("struct " + old_names.props_type);
      props_at != std::string::npos && props_at + 7 <= 0xFFFFFFFFu) {
    props_offset = static_cast<std::uint32_t>(props_at + 7);
  }

  // Both names are asked about in one snapshot.
  std::optional<std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>>> found =
      co_await ask_module(
          services.engine, component_file, std::move(*generated), std::move(text).value(), WholeModule{},
          ReferencesAtTwo{questions::references, static_cast<std::uint32_t>(function_at + 3), props_offset},
          MarkInWorkspace{});
  if (!found) {
    lsp::log_message(services.engine.client, lsp::kMessageInfo, kAnalyzerNotReadyMessage);
    co_return out;
  }
  std::uint64_t outside = 0;
  auto add = [&out, &outside](const std::vector<EngineLocation>& locations, const std::string& replacement) {
    for (const EngineLocation& location : locations) {
      // Generated modules are made again from the renamed components.
      if (is_generated_rs(location.path)) continue;
      if (!location.in_workspace) {
        ++outside;
        continue;
      }
      std::optional<std::string> uri = lsp::path_to_uri(location.path);
      if (!uri) continue;
      out[*uri].push_back({location.range, replacement});
    }
  };
  add(found->first, new_names.function);
  add(found->second, new_names.props_type);
  if (outside != 0)
    lsp::log_message(services.engine.client, lsp::kMessageInfo, rename_outside_message(outside));
  co_return out;
}

// The paths naming the component's module in the Rust code of the components below its Cargo
// root's src (`crate::Card::card`, `Card::CardProps`) become paths to the renamed module, as the
// generator will name it. Open components are edited as the editor holds them.
asio::awaitable<EditMap> component_path_edits(const RenameServices& services, const fs::path& component_file,
                                              const fs::path& new_file) {
  EditMap out;
  std::optional<fs::path> cargo_root = find_cargo_root(component_file);
  if (!cargo_root) co_return out;
  const ModuleNames old_names = module_names(*cargo_root, component_file);
  const ModuleNames new_names = module_names(*cargo_root, new_file);
  const std::string old_module = component_file.stem().string();
  const std::string new_module = new_file.stem().string();
  const std::pair<const std::string&, const std::string&> items[] = {
      {old_names.function, new_names.function}, {old_names.props_type, new_names.props_type}};
  for (const fs::path& file : sorted_files(*cargo_root / "src", "rsx", skip_target_and_dot_dirs)) {
    std::optional<std::string> uri = lsp::path_to_uri(file);
    if (!uri) continue;
    std::optional<std::string> text = co_await services.open_text(*uri);
    if (!text) {
      auto saved = read_bounded_text_file(file);
      if (!saved.ok()) continue;
      text = std::move(saved).value();
    }
    for (const auto& [old_item, new_item] : items) {
      for (const component::TextSpan& path : module_path_occurrences(*text, old_module, old_item)) {
        out[*uri].push_back({{lsp::offset_to_position(*text, path.offset),
                              lsp::offset_to_position(*text, path.offset + path.length)},
                             new_module + "::" + new_item});
      }
    }
  }
  co_return out;
}

// The new name has passed rename_refusal.
asio::awaitable<std::optional<lsp::WorkspaceEdit>> rename_component(const RenameServices& services,
                                                                    const std::string& uri, std::string tag,
                                                                    const std::string& new_name) {
  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if (!path) co_return std::nullopt;
  std::optional<fs::path> root = component::find_kovix_root(*path);
  if (!root) root = component::find_workspace_root(*path);
  if (!root) co_return std::nullopt;
  std::optional<std::vector<lsp::Location>> found = co_await services.find_component(std::move(*root), tag);
  if (!found) co_return std::nullopt;

  EditMap edits;
  std::optional<std::string> component_uri;
  for (const lsp::Location& location : *found) {
    if (location.range.start == location.range.end) {
      component_uri = location.uri;  // the component's own file; the last one counts
    } else {
      edits[location.uri].push_back({location.range, new_name});
    }
  }
  if (!component_uri) co_return std::nullopt;
  std::optional<fs::path> component_file = lsp::uri_to_path(*component_uri);
  if (!component_file) co_return std::nullopt;

  const fs::path new_file = parent_dir(*component_file).value_or(fs::path()) / (new_name + ".rsx");
  auto merge = [&edits](EditMap more) {
    for (auto& [document, document_edits] : more) {
      std::vector<lsp::TextEdit>& merged = edits[document];
      merged.insert(merged.end(), document_edits.begin(), document_edits.end());
    }
  };
  merge(co_await component_path_edits(services, *component_file, new_file));
  merge(co_await engine_component_edits(services, *component_file, new_file));

  std::optional<std::string> new_uri = lsp::path_to_uri(new_file);
  if (!new_uri) co_return std::nullopt;
  std::vector<lsp::DocumentChangeOperation> operations;
  for (lsp::TextDocumentEdit& edit : features::rename_document_edits(edits))
    operations.emplace_back(std::move(edit));
  operations.emplace_back(lsp::ResourceOp(lsp::RenameFile{*component_uri, std::move(*new_uri), {}, {}}));
  lsp::WorkspaceEdit answer;
  answer.document_changes = lsp::DocumentChanges(std::move(operations));
  co_return answer;
}

// The identifier under the cursor, as prepare-rename selects it; empty when there is none.
std::string name_under(std::string_view text, lsp::Position at) {
  std::optional<std::string_view> line = lsp::line_text(text, at.line);
  if (!line) return {};
  if (line->ends_with('\r')) line->remove_suffix(1);
  std::optional<lsp::Word> word = lsp::word_at(*line, at.character);
  return word ? std::string(word->text) : std::string();
}

// Places the references that lie in other components' modules through each component's own
// generation, from its latest text, where the component shows exactly the text the engine found;
// adds them, with how each is written, to `into` and gives how many were placed.
asio::awaitable<std::uint64_t> place_in_other_components(const RenameServices& services,
                                                         std::vector<EngineLocation> elsewhere,
                                                         MappedLocations& into) {
  std::map<fs::path, std::vector<EngineLocation>> by_module;
  for (EngineLocation& location : elsewhere) by_module[location.path].push_back(std::move(location));
  std::uint64_t placed = 0;
  for (auto& [module, in_module] : by_module) {
    std::optional<fs::path> component = component_of_module(module);
    std::optional<std::string> uri = component ? lsp::path_to_uri(*component) : std::nullopt;
    if (!uri) continue;
    std::optional<std::string> text = co_await services.open_text(*uri);
    if (!text) {
      auto saved = read_bounded_text_file(*component);
      if (!saved.ok()) continue;
      text = std::move(saved).value();
    }
    std::optional<component::ProjectSettings> settings = component::load_project_settings(*component);
    std::optional<GeneratedComponent> generated =
        co_await generate_on_pool(*component, *text, settings ? settings->theme : std::nullopt);
    if (!generated || generated->path != module) continue;
    const std::size_t asked = in_module.size();
    MappedLocations mapped =
        map_generated_locations(std::move(in_module), generated->path, generated->text, generated->line_map,
                                generated->spans, *text, *uri, true);
    placed += asked - std::min<std::uint64_t>(mapped.unmapped, asked);
    into.forms.resize(into.locations.size(), rust_engine::UseForm::kName);
    into.locations.insert(into.locations.end(), std::make_move_iterator(mapped.locations.begin()),
                          std::make_move_iterator(mapped.locations.end()));
    mapped.forms.resize(mapped.locations.size(), rust_engine::UseForm::kName);
    into.forms.insert(into.forms.end(), mapped.forms.begin(), mapped.forms.end());
  }
  co_return placed;
}

// The declarations the names at offsets of a module stand for, and that of the name at the
// question's own position first.
struct DeclarationsAt {
  std::vector<std::uint32_t> offsets;
  std::vector<std::optional<EngineLocation>> operator()(const rust_engine::Analysis& analysis,
                                                        rust_engine::FilePosition at) const {
    std::vector<std::optional<EngineLocation>> out{questions::reference_declaration(analysis, at)};
    for (std::uint32_t offset : offsets)
      out.push_back(questions::reference_declaration(analysis, {at.file, offset}));
    return out;
  }
};
struct KeepDeclarations {
  std::optional<std::vector<std::optional<EngineLocation>>> operator()(
      std::vector<std::optional<EngineLocation>> found,
      const Asked<std::vector<std::optional<EngineLocation>>>&) const {
    return found;
  }
};

// The uses of the name under the cursor in the component's Rust code that the references `here`
// (of this component) leave out: occurrences of the word that the engine finds no other
// declaration for, or that it finds this very declaration for.
asio::awaitable<std::uint64_t> missed_uses(const RenameServices& services, const fs::path& path,
                                           GeneratedComponent generated, const std::string& text,
                                           ModulePlace place, std::string_view name,
                                           const std::vector<lsp::Range>& here) {
  const std::vector<component::TextSpan> uncovered = uncovered_occurrence_spans(text, name, here);
  if (uncovered.empty()) co_return 0;
  DeclarationsAt question;
  std::uint64_t missed = 0;
  for (const component::TextSpan& span : uncovered) {
    std::optional<ModulePlace> at = module_place(generated, text, lsp::offset_to_position(text, span.offset));
    std::optional<std::uint32_t> offset = at ? detail::place_offset(*at, generated.text) : std::nullopt;
    if (offset) {
      question.offsets.push_back(*offset);
    } else {
      ++missed;
    }
  }
  if (question.offsets.empty()) co_return missed;
  std::optional<std::vector<std::optional<EngineLocation>>> found = co_await ask_module(
      services.engine, path, std::move(generated), text, place, std::move(question), KeepDeclarations{});
  if (!found || found->empty()) co_return uncovered.size();
  const std::optional<EngineLocation>& target = found->front();
  for (std::size_t i = 1; i < found->size(); ++i) {
    const std::optional<EngineLocation>& declared = (*found)[i];
    if (!declared || (target && *declared == *target)) ++missed;
  }
  co_return missed;
}

// Whether the engine finds that renaming the name at `at` to `new_name` changes what a name
// means (see questions::rename_conflict).
asio::awaitable<bool> changes_meaning(const RenameServices& services, const fs::path& path,
                                      const std::string& text, lsp::Position at,
                                      const std::string& new_name) {
  std::optional<component::ProjectSettings> settings = component::load_project_settings(path);
  auto question = [new_name](const rust_engine::Analysis& analysis, rust_engine::FilePosition position) {
    return questions::rename_conflict(analysis, position, new_name);
  };
  auto mapping = [](std::optional<EngineLocation> found,
                    const Asked<std::optional<EngineLocation>>&) -> std::optional<bool> {
    return found.has_value();
  };
  std::optional<bool> conflict = co_await ask_engine(
      services.engine, {path, text, settings ? settings->theme : std::nullopt, at}, question, mapping);
  co_return conflict.value_or(false);
}

// The edit of a field shorthand (`S { x }`, `S { ref mut x }`), which names a field and a local at
// once: the one renamed is written out beside the other, which keeps its name, and a pattern's
// `ref` and `mut` go with the local behind the colon (`S { y: ref mut x }`).
std::optional<lsp::TextEdit> shorthand_edit(std::string_view text, lsp::Range name, std::string_view old_name,
                                            std::string_view new_name, bool field) {
  const std::optional<std::size_t> start = lsp::position_to_offset(text, name.start);
  if (!start) return std::nullopt;
  // A keyword just before `at` on the same line, as a word of its own: where it starts.
  auto keyword_before = [&](std::size_t at, std::string_view word) -> std::optional<std::size_t> {
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    if (at < word.size() || text.substr(at - word.size(), word.size()) != word) return std::nullopt;
    const std::size_t begin = at - word.size();
    if (begin > 0 && (codegen::is_ident_byte(text[begin - 1]) || text[begin - 1] == '#')) return std::nullopt;
    return begin;
  };
  std::size_t from = *start;
  if (auto m = keyword_before(from, "mut")) from = *m;
  if (auto r = keyword_before(from, "ref")) from = *r;
  const std::string modifiers(text.substr(from, *start - from));
  std::string written = field ? std::string(new_name) + ": " + modifiers + std::string(old_name)
                              : std::string(old_name) + ": " + modifiers + std::string(new_name);
  return lsp::TextEdit{{lsp::offset_to_position(text, from), name.end}, std::move(written)};
}

// Whether an edit renames a field where a struct declares it: `[pub] name:` on its line.
bool renames_a_field_declaration(std::string_view text, const std::vector<lsp::Range>& edits) {
  for (const lsp::Range& edit : edits) {
    std::optional<std::string_view> line = lsp::line_text(text, edit.start.line);
    if (!line || edit.end.line != edit.start.line) continue;
    const std::optional<std::size_t> start = lsp::position_to_offset(*line, 0, edit.start.character);
    const std::optional<std::size_t> end = lsp::position_to_offset(*line, 0, edit.end.character);
    if (!start || !end || *end < *start) continue;
    std::string_view before = line->substr(0, *start);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
    if (before.ends_with("pub")) before.remove_suffix(3);
    const std::string_view after = line->substr(*end);
    const std::size_t next = after.find_first_not_of(" \t");
    const bool colon =
        next != std::string_view::npos && after[next] == ':' && !after.substr(next).starts_with("::");
    if (colon && before.find_first_not_of(" \t") == std::string_view::npos) return true;
  }
  return false;
}

// The component's props given by this name in other components' views, which a rename of the
// Props field would leave behind; 0 when the rename is not of a Props field.
std::size_t props_left_behind(const fs::path& path, std::string_view text, lsp::Position at,
                              const std::vector<lsp::Range>& edits) {
  const std::string name = name_under(text, at);
  if (name.empty()) return 0;
  const std::vector<std::string> fields = codegen::component_interface(text).props;
  if (std::find(fields.begin(), fields.end(), name) == fields.end()) return 0;
  if (!renames_a_field_declaration(text, edits)) return 0;
  return prop_attribute_uses(path, name);
}

// Whether the engine's edits in this document rename a lifetime or a label, whose ranges hold the
// quote.
bool renames_a_lifetime(std::string_view text, const std::vector<lsp::TextEdit>& edits) {
  return std::any_of(edits.begin(), edits.end(), [text](const lsp::TextEdit& edit) {
    std::optional<std::string_view> line = lsp::line_text(text, edit.range.start.line);
    if (!line) return false;
    const std::optional<std::size_t> at = lsp::position_to_offset(*line, 0, edit.range.start.character);
    return at && *at < line->size() && (*line)[*at] == '\'';
  });
}

}  // namespace

namespace rename_refusals {

std::string in_library(std::string_view name) {
  return "cannot rename `" + std::string(name) +
         "`: it is declared in the standard library or a dependency, not in this workspace";
}
std::string unplaced(std::string_view name, std::uint64_t count) {
  return "cannot rename `" + std::string(name) + "`: " + std::to_string(count) +
         " of its references lie in generated code that no component shows as written";
}
std::string outside_workspace(std::string_view name, std::uint64_t count) {
  return "cannot rename `" + std::string(name) + "`: " + std::to_string(count) +
         " of its references lie outside the workspace's packages, whose files are not edited";
}
std::string missed_uses(std::string_view name, std::uint64_t count) {
  return "cannot rename `" + std::string(name) + "`: " + std::to_string(count) +
         " of its uses in this component (inside a macro call, say) are not among the Rust engine's "
         "references";
}
std::string props_given(std::string_view name, std::uint64_t count) {
  return "cannot rename `" + std::string(name) + "`: " + std::to_string(count) +
         " use(s) of the component give it as a prop by name";
}
std::string not_rust(std::string_view name) {
  return "cannot rename `" + std::string(name) +
         "`: it is markup here, not a name of the component's Rust code";
}
std::string undeclared(std::string_view name) {
  return "cannot rename `" + std::string(name) + "`: the Rust engine knows no declaration of it";
}
std::string no_engine(std::string_view name) {
  return "cannot rename `" + std::string(name) +
         "`: Rust names are renamed only in a component of a Cargo project that generates without errors";
}
std::string not_ready(std::string_view name) {
  return "cannot rename `" + std::string(name) + "` yet: the Rust engine is still loading the workspace";
}
std::string already_declared(std::string_view new_name) { return features::name_in_use_refusal(new_name); }

}  // namespace rename_refusals

std::string rename_outside_message(std::uint64_t outside) {
  return "kovix-analyzer: rename left " + std::to_string(outside) +
         " reference(s) outside the workspace's packages unchanged";
}

asio::awaitable<std::optional<lsp::RpcError>> library_refusal(EngineAccess engine, const fs::path& path,
                                                              const std::string& text,
                                                              const std::optional<std::string>& theme,
                                                              lsp::Position at) {
  std::optional<DeclaredIn> declared = co_await ask_engine(
      std::move(engine), {path, text, theme, at}, questions::reference_declaration, MapDeclaration{});
  if (declared != DeclaredIn::kLibrary) co_return std::nullopt;
  co_return lsp::request_failed_error(rename_refusals::in_library(name_under(text, at)));
}

namespace {

// The references a rename edits (see rust_rename_target), with how each use is written.
using RustRenameUses = Result<MappedLocations, RustRenameRefusal>;
asio::awaitable<std::optional<RustRenameUses>> rust_rename_uses(const RenameServices& services,
                                                                const std::string& uri,
                                                                const std::string& text, lsp::Position at) {
  const features::Section section = features::section_at_line(text, at.line);
  std::optional<fs::path> path = lsp::uri_to_path(uri);
  if ((section != features::Section::Logic && section != features::Section::View) || !path ||
      features::is_header_line_at(text, at.line))
    co_return std::nullopt;
  const std::string name = name_under(text, at);
  if (name.empty()) co_return std::nullopt;
  auto refuse = [](std::string message, bool unavailable = false) {
    return RustRenameUses(Err(RustRenameRefusal{lsp::request_failed_error(std::move(message)), unavailable}));
  };
  std::optional<component::ProjectSettings> settings = component::load_project_settings(*path);
  const std::optional<std::string> theme = settings ? settings->theme : std::nullopt;
  std::optional<GeneratedComponent> generated = co_await generate_on_pool(*path, text, theme);
  if (!generated) co_return refuse(rename_refusals::no_engine(name), true);
  std::optional<ModulePlace> place = module_place(*generated, text, at);
  if (!place) co_return refuse(rename_refusals::not_rust(name));
  // A library's name is refused before any search: its declaration alone says so.
  if (auto refusal = co_await library_refusal(services.engine, *path, text, theme, at))
    co_return RustRenameUses(Err(RustRenameRefusal{std::move(*refusal), false}));

  GeneratedComponent module = *generated;
  std::optional<MappedLocations> found =
      co_await ask_module(services.engine, *path, std::move(*generated), text, *place, questions::references,
                          MapReferences{uri, ReferencesFor::kRename});
  if (!found) co_return refuse(rename_refusals::not_ready(name), true);
  if (found->locations.empty() && found->unmapped == 0 && found->outside_workspace == 0)
    co_return refuse(rename_refusals::undeclared(name));
  // References in other components' modules are placed through those components' own modules.
  if (found->unmapped != 0) {
    std::uint64_t placed =
        co_await place_in_other_components(services, std::move(found->in_other_modules), *found);
    found->unmapped -= std::min(placed, found->unmapped);
  }
  if (found->unmapped != 0) co_return refuse(rename_refusals::unplaced(name, found->unmapped));
  // A name declared or used in a library crate (a path dependency outside the workspace) cannot
  // be renamed everywhere: nobody edits those files.
  if (found->outside_workspace != 0)
    co_return refuse(rename_refusals::outside_workspace(name, found->outside_workspace));

  std::vector<lsp::Range> here;
  for (const lsp::Location& location : found->locations) {
    if (location.uri == uri) here.push_back(location.range);
  }
  // The engine may miss uses (inside macro calls, say); an edit that leaves one behind would
  // break the component. An occurrence of the word that names something else is no use.
  if (std::uint64_t missed =
          co_await missed_uses(services, *path, std::move(module), text, *place, name, here);
      missed != 0)
    co_return refuse(rename_refusals::missed_uses(name, missed));
  // Other components that give this Props field by name as a prop would no longer compile.
  if (std::size_t props = props_left_behind(*path, text, at, here); props != 0)
    co_return refuse(rename_refusals::props_given(name, props));
  co_return RustRenameUses(std::move(*found));
}

}  // namespace

asio::awaitable<std::optional<RustRenameTarget>> rust_rename_target(const RenameServices& services,
                                                                    const std::string& uri,
                                                                    const std::string& text,
                                                                    lsp::Position at) {
  std::optional<RustRenameUses> uses = co_await rust_rename_uses(services, uri, text, at);
  if (!uses) co_return std::nullopt;
  if (!uses->ok()) co_return RustRenameTarget(Err(std::move(uses->error())));
  co_return RustRenameTarget(std::move(uses->value().locations));
}

asio::awaitable<Renamed> rename(const RenameServices& services, const std::string& uri,
                                const std::string& text, lsp::Position at, std::string new_name) {
  if (auto markup = features::rename_in_markup(uri, text, at, new_name)) {
    if (Renamed* renamed = std::get_if<Renamed>(&*markup)) co_return std::move(*renamed);
    std::string tag = std::move(std::get<features::ComponentTag>(*markup).tag);
    co_return Renamed(co_await rename_component(services, uri, std::move(tag), new_name));
  }
  // Whether the name under the cursor is a lifetime is known from the engine's answer; a new name
  // that is neither kind is refused without waiting for it.
  if (features::rename_refusal(RenamedName::kRustName, new_name) &&
      features::rename_refusal(RenamedName::kRustLifetime, new_name) &&
      features::prepare_rename_range(text, at)) {
    const bool quoted = new_name.starts_with('\'');
    co_return Err(*features::refused(quoted ? RenamedName::kRustLifetime : RenamedName::kRustName, new_name));
  }
  std::optional<RustRenameUses> target = co_await rust_rename_uses(services, uri, text, at);
  if (!target) co_return features::nothing_renamed();
  if (!target->ok()) co_return Err(std::move(target->error().error));
  const MappedLocations& found = target->value();
  // A field shorthand (`S { x }`) stays the field and the local both: the other of the two keeps
  // its name beside the new one. `Self` names the type whatever it is called.
  const std::string old_name = name_under(text, at);
  EditMap edits;
  std::map<std::string, std::string> texts;  // of the other files that hold a shorthand
  for (std::size_t i = 0; i < found.locations.size(); ++i) {
    const lsp::Location& location = found.locations[i];
    const rust_engine::UseForm form = i < found.forms.size() ? found.forms[i] : rust_engine::UseForm::kName;
    if (form == rust_engine::UseForm::kSelfType) continue;
    if (form != rust_engine::UseForm::kShorthandField && form != rust_engine::UseForm::kShorthandLocal) {
      edits[location.uri].push_back({location.range, new_name});
      continue;
    }
    if (old_name.empty()) co_return features::nothing_renamed();
    const std::string* in = &text;
    if (location.uri != uri) {
      auto [held, added] = texts.try_emplace(location.uri);
      if (added) {
        std::optional<std::string> other = co_await services.open_text(location.uri);
        std::optional<fs::path> other_path = other ? std::nullopt : lsp::uri_to_path(location.uri);
        if (other_path) {
          auto saved = read_bounded_text_file(*other_path);
          if (saved.ok()) other = std::move(saved).value();
        }
        if (!other) co_return features::nothing_renamed();
        held->second = std::move(*other);
      }
      in = &held->second;
    }
    std::optional<lsp::TextEdit> edit = shorthand_edit(*in, location.range, old_name, new_name,
                                                       form == rust_engine::UseForm::kShorthandField);
    if (!edit) co_return features::nothing_renamed();
    edits[location.uri].push_back(std::move(*edit));
  }
  // Only now is it known whether the name is a lifetime, written with its quote, or another name.
  const RenamedName kind =
      renames_a_lifetime(text, edits[uri]) ? RenamedName::kRustLifetime : RenamedName::kRustName;
  if (auto error = features::refused(kind, new_name)) co_return Err(std::move(*error));
  if (co_await changes_meaning(services, *lsp::uri_to_path(uri), text, at, new_name))
    co_return Err(lsp::request_failed_error(rename_refusals::already_declared(new_name)));
  if (edits[uri].empty()) edits.erase(uri);
  lsp::WorkspaceEdit answer;
  answer.changes = std::move(edits);
  co_return Renamed(std::optional<lsp::WorkspaceEdit>(std::move(answer)));
}

}  // namespace kovix::bridge
