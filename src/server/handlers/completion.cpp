#include "server/handlers/completion.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "bridge/engine_queries.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "features/completion.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/project_index.hpp"
#include "support/paths.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

// Where element-name completion looks for component files.
std::optional<fs::path> element_root(const std::optional<component::ProjectSettings>& settings,
                                     const std::optional<fs::path>& path) {
  if (settings) return settings->workspace_root;
  if (path) return parent_dir(*path);
  return std::nullopt;
}

// The items of every target but element names, which need the project index.
std::vector<lsp::CompletionItem> markup_items(const features::CompletionTarget& target,
                                              const ParsedDocument& parsed,
                                              const std::optional<component::ProjectSettings>& settings) {
  const component::ProjectSettings* settings_ptr = settings ? &*settings : nullptr;
  if (const auto* attributes = target.get_if<features::CompletionTarget::Attributes>()) {
    return features::attribute_completions(attributes->tag);
  }
  if (target.is<features::CompletionTarget::ColorValue>()) {
    return features::color_completions(parsed.component, settings_ptr);
  }
  if (target.is<features::CompletionTarget::StyleClass>()) {
    return features::style_class_completions(parsed.component);
  }
  return features::logic_name_completions(parsed.text);
}

}  // namespace

asio::awaitable<HandlerResult> handle_completion(std::shared_ptr<Backend> backend,
                                                 lsp::CompletionParams params) {
  const lsp::TextDocumentPositionParams& at = params.text_document_position;
  std::optional<fs::path> path = lsp::uri_to_path(at.text_document.uri);

  std::optional<std::vector<lsp::CompletionItem>> markup;
  bool element_name = false;
  std::optional<fs::path> root;
  EngineCopy copied;
  {
    auto documents = co_await backend->documents->read();
    const ParsedDocument* parsed = documents->get_component(at.text_document.uri);
    if (parsed == nullptr) co_return null_answer();
    std::optional<component::ProjectSettings> settings = settings_for(path);
    if (auto target = features::completion_context(parsed->text, at.position.line, at.position.character)) {
      element_name = target->is<features::CompletionTarget::ElementName>();
      if (element_name) {
        root = element_root(settings, path);
      } else {
        markup = markup_items(*target, *parsed, settings);
      }
    }
    copied = {parsed->text, theme_of(settings)};
  }

  // Markup items carry no data and leave the cache alone, even when there are none. The project's
  // component names come from its index, on the blocking pool: no walk on this thread.
  if (element_name) {
    std::vector<fs::path> files;
    if (root) {
      if (auto found = co_await with_project(backend->project, std::move(*root), ComponentFiles{},
                                             project_log(*backend)))
        files = std::move(*found);
    }
    co_return answer_json(features::element_name_completions(files));
  }
  if (markup) co_return answer_json(*markup);

  if (!path) co_return null_answer();
  std::optional<bridge::EngineCompletions> found = co_await bridge::ask_engine(
      engine_access(*backend),
      {std::move(*path), bridge::completion_text(std::move(copied.text), at.position),
       std::move(copied.theme), at.position},
      bridge::questions::completion_list,
      [](bridge::EngineCompletions list, const auto&) -> std::optional<bridge::EngineCompletions> {
        list.items = bridge::user_completions(std::move(list.items));
        return list;
      });
  if (!found) co_return null_answer();
  co_return completion_answer(answer_json(cache_completion_items(*backend, std::move(found->items))),
                              found->incomplete);
}

lsp::JsonText completion_answer(lsp::JsonText items, bool incomplete) {
  if (!incomplete || items.text == "null") return items;
  return lsp::JsonText{"{\"isIncomplete\":true,\"items\":" + items.text + "}"};
}

std::vector<lsp::CompletionItem> cache_completion_items(Backend& backend,
                                                        std::vector<lsp::CompletionItem> items) {
  auto cache = backend.completion_cache->lock();
  if (!cache.ok()) return items;
  CompletionCache& c = *cache.value();
  ++c.generation;
  c.entries.clear();
  c.entries.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    lsp::CompletionItem& item = items[i];
    if (item.documentation) {
      c.entries.emplace_back(lsp::to_json(*item.documentation));
    } else {
      c.entries.emplace_back();
    }
    item.documentation.reset();
    item.data = nlohmann::json{{"g", c.generation}, {"i", static_cast<std::uint64_t>(i)}};
  }
  return items;
}

}  // namespace kovix::server
