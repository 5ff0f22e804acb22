#include "server/handlers/hover.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "bridge/logic_columns.hpp"
#include "bridge/result_mapping.hpp"
#include "features/definition.hpp"
#include "features/hover.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/query.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_hover(std::shared_ptr<Backend> backend, lsp::HoverParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  EngineCopy copied;
  std::optional<std::string> props_type;  // shown as the user's `Props`
  {
    auto documents = co_await backend->documents->read();
    const ParsedDocument* parsed = documents->get_component(at.text_document.uri);
    if (parsed == nullptr) co_return null_answer();
    std::optional<component::ProjectSettings> settings = settings_for(path);
    std::optional<lsp::Hover> markup =
        features::hover(parsed->component, parsed->text, at.position.line, at.position.character,
                        settings ? &*settings : nullptr);
    if (markup) co_return answer_json(*markup);
    copied = {parsed->text, theme_of(settings)};
    if (path) props_type = bridge::own_props_type(*path, parsed->component);
  }
  std::optional<lsp::Hover> hover = co_await engine_query<HoverQuery>(backend, std::move(path), std::move(copied.text),
                                                                     std::move(copied.theme), at.position);
  if (hover) {
    if (auto* markup = std::get_if<lsp::MarkupContent>(&hover->contents))
      markup->value = bridge::with_user_names(markup->value, props_type.value_or(""));
  }
  co_return answer_json(std::move(hover));
}

asio::awaitable<HandlerResult> handle_signature_help(std::shared_ptr<Backend> backend,
                                                     lsp::SignatureHelpParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  std::optional<EngineCopy> copied = co_await engine_copy(*backend, at.text_document.uri, path);
  if (!copied) co_return null_answer();
  co_return answer_json(co_await engine_query<SignatureHelpQuery>(
      backend, std::move(path), std::move(copied->text), std::move(copied->theme), at.position));
}

asio::awaitable<HandlerResult> handle_definition(std::shared_ptr<Backend> backend,
                                                 lsp::GotoDefinitionParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position_params;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);
  EngineCopy copied;
  {
    auto documents = co_await backend->documents->read();
    const ParsedDocument* parsed = documents->get_component(at.text_document.uri);
    if (parsed == nullptr) co_return null_answer();
    std::optional<component::ProjectSettings> settings = settings_for(path);
    std::optional<lsp::Location> markup =
        features::goto_definition(parsed->component, parsed->text, at.text_document.uri, at.position.line,
                                  at.position.character, settings ? &*settings : nullptr);
    if (markup) co_return answer_json(lsp::GotoDefinitionResponse(std::move(*markup)));
    copied = {parsed->text, theme_of(settings)};
  }
  std::optional<std::vector<bridge::EngineLocation>> targets =
      co_await engine_query<DefinitionQuery>(backend, path, copied.text, copied.theme, at.position);
  if (!targets) co_return null_answer();
  // The module again, as the engine saw it, to place targets inside the component exactly.
  std::optional<bridge::GeneratedComponent> generated =
      path ? bridge::generate_component(*path, copied.text, copied.theme) : std::nullopt;
  if (generated) {
    // The clone of a captured name is defined where the user's name is (a few clones deep).
    for (int level = 0; level < 4; ++level) {
      std::vector<bridge::EngineLocation> followed;
      bool any = false;
      for (bridge::EngineLocation& target : *targets) {
        std::optional<bridge::MovedClone> clone;
        if (target.path == generated->path) {
          const auto start =
              lsp::position_to_offset32(generated->text, target.range.start.line, target.range.start.character);
          const auto end =
              lsp::position_to_offset32(generated->text, target.range.end.line, target.range.end.character);
          if (start && end) {
            clone = bridge::generated_clone_at(generated->text, generated->line_map, generated->spans, copied.text,
                                               *start, *end);
          }
        }
        if (!clone) {
          followed.push_back(std::move(target));
          continue;
        }
        any = true;
        bridge::ViewQueryInput input{generated->path,        generated->text, backend->engine,
                                     backend->reload_marker, backend->client, clone->source};
        std::optional<std::vector<bridge::EngineLocation>> source = co_await with_engine(
            [input = std::move(input)]() mutable { return bridge::view_query_task<DefinitionQuery>(std::move(input)); });
        if (source) followed.insert(followed.end(), source->begin(), source->end());
      }
      *targets = std::move(followed);
      if (!any) break;
    }
  }
  std::vector<lsp::Location> locations =
      generated ? bridge::map_definition_targets(std::move(*targets), generated->path, generated->text,
                                                 generated->line_map, generated->spans, copied.text,
                                                 at.text_document.uri)
                : bridge::map_with_line_maps(std::move(*targets));
  if (locations.empty()) co_return null_answer();
  co_return answer_json(lsp::GotoDefinitionResponse(std::move(locations)));
}

asio::awaitable<HandlerResult> handle_inlay_hint(std::shared_ptr<Backend> backend,
                                                 lsp::InlayHintParams params) {
  std::optional<fs::path> path = lsp::uri_to_path(params.text_document.uri);
  if (!path) co_return null_answer();
  std::optional<EngineCopy> copied = co_await engine_copy(*backend, params.text_document.uri, path);
  if (!copied) co_return null_answer();
  std::optional<bridge::GeneratedComponent> generated =
      co_await bridge::generate_on_pool(*path, copied->text, copied->theme);
  if (!generated) co_return null_answer();
  std::optional<fs::path> cargo_root = bridge::find_cargo_root(*path);
  if (!cargo_root) co_return null_answer();
  ensure_workspace(*backend, *cargo_root, generated->path);

  bridge::InlayHintInput input{generated->path, generated->text, backend->engine, backend->reload_marker};
  std::optional<std::vector<bridge::EngineInlayHint>> hints = co_await with_engine(
      [input = std::move(input)]() mutable { return bridge::inlay_hint_task(std::move(input)); });
  if (!hints) co_return null_answer();
  co_return answer_json(place_inlay_hints(*hints, generated->line_map, generated->text, copied->text));
}

std::vector<lsp::InlayHint> place_inlay_hints(const std::vector<bridge::EngineInlayHint>& hints,
                                              const codegen::LineMap& line_map,
                                              std::string_view generated_text,
                                              std::string_view component_text) {
  std::vector<lsp::InlayHint> out;
  for (const bridge::EngineInlayHint& hint : hints) {
    if (hint.line >= line_map.size() || !line_map[hint.line]) continue;
    const std::uint32_t component_line = *line_map[hint.line];
    if (features::section_at_line(component_text, component_line) != features::Section::Logic) continue;
    lsp::InlayHint placed;
    placed.position = {component_line, bridge::logic_character_to_component(generated_text, hint.line, component_text,
                                                                            component_line, hint.character)
                                           .value_or(hint.character)};
    placed.label = hint.label;
    if (hint.kind) placed.kind = static_cast<lsp::InlayHintKind>(*hint.kind);
    placed.padding_left = hint.padding_left;
    placed.padding_right = hint.padding_right;
    out.push_back(std::move(placed));
  }
  return out;
}

}  // namespace kovix::server
