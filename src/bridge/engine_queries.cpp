#include "bridge/engine_queries.hpp"

#include <chrono>
#include <limits>

#include "protocol/text.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The common frame of the adapters: the file's id, its text set, and the host's query side.
// None when the engine does not know the path or cannot answer queries.
std::optional<std::pair<EngineQueries*, EngineFileId>> prepare(EngineHost& host, const fs::path& path,
                                                               std::string text) {
  auto id = engine_file_id(host, path);
  if (!id) return std::nullopt;
  host.set_file_text(*id, std::move(text));
  auto* queries = dynamic_cast<EngineQueries*>(&host);
  if (queries == nullptr) return std::nullopt;
  return std::pair{queries, *id};
}

template <typename Query, typename Position>
std::optional<typename Query::Answer> timed_query(const fs::path& generated_path, std::string generated_text,
                                                  const EngineHandle& engine,
                                                  const ReloadMarkerHandle& reload_marker,
                                                  const lsp::Client& client, std::string_view section,
                                                  Position&& offset_of) {
  const Clock::time_point t0 = Clock::now();
  auto guard = engine->lock();
  const std::uint64_t lock_ms = whole_ms_since(t0);
  if (!guard.ok()) return std::nullopt;
  EngineHost* host = loaded_host_knowing(*guard.value(), generated_path, *reload_marker);
  if (host == nullptr) return std::nullopt;

  const Clock::time_point t1 = Clock::now();
  std::optional<typename Query::Answer> answer;
  if (std::optional<std::uint32_t> offset = offset_of(generated_text)) {
    answer = Query::ask(*host, generated_path, std::move(generated_text), *offset);
  }
  const std::uint64_t engine_ms = whole_ms_since(t1);
  if (auto message = slow_query_message(section, lock_ms, engine_ms)) {
    lsp::log_message(client, lsp::kMessageInfo, *message);
  }
  return answer;
}

}  // namespace

std::optional<std::vector<EngineLocation>> engine_goto_definition(EngineHost& host, const fs::path& path,
                                                                  std::string text, std::uint32_t offset) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return std::nullopt;
  return ready->first->goto_definition(ready->second, offset);
}

std::optional<std::vector<EngineLocation>> engine_references(EngineHost& host, const fs::path& path,
                                                             std::string text, std::uint32_t offset) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return std::nullopt;
  std::optional<std::vector<EngineLocation>> found = ready->first->references(ready->second, offset);
  if (found) {
    for (EngineLocation& location : *found) location.in_workspace = host.in_workspace(location.path);
  }
  return found;
}

std::vector<lsp::CompletionItem> engine_completions(EngineHost& host, const fs::path& path, std::string text,
                                                    std::uint32_t offset) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return {};
  return ready->first->completions(ready->second, offset);
}

std::optional<lsp::SignatureHelp> engine_signature_help(EngineHost& host, const fs::path& path,
                                                        std::string text, std::uint32_t offset) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return std::nullopt;
  return ready->first->signature_help(ready->second, offset);
}

std::optional<lsp::Hover> engine_hover(EngineHost& host, const fs::path& path, std::string text,
                                       std::uint32_t offset) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return std::nullopt;
  return ready->first->hover(ready->second, offset);
}

std::vector<EngineInlayHint> engine_inlay_hints(EngineHost& host, const fs::path& path, std::string text) {
  auto ready = prepare(host, path, std::move(text));
  if (!ready) return {};
  return ready->first->inlay_hints(ready->second);
}

std::optional<DefinitionQuery::Answer> DefinitionQuery::ask(EngineHost& host, const fs::path& path,
                                                            std::string text, std::uint32_t offset) {
  return engine_goto_definition(host, path, std::move(text), offset);
}
std::optional<ReferencesQuery::Answer> ReferencesQuery::ask(EngineHost& host, const fs::path& path,
                                                            std::string text, std::uint32_t offset) {
  return engine_references(host, path, std::move(text), offset);
}
std::optional<CompletionQuery::Answer> CompletionQuery::ask(EngineHost& host, const fs::path& path,
                                                            std::string text, std::uint32_t offset) {
  return engine_completions(host, path, std::move(text), offset);
}
std::optional<SignatureHelpQuery::Answer> SignatureHelpQuery::ask(EngineHost& host, const fs::path& path,
                                                                  std::string text, std::uint32_t offset) {
  return engine_signature_help(host, path, std::move(text), offset);
}
std::optional<HoverQuery::Answer> HoverQuery::ask(EngineHost& host, const fs::path& path, std::string text,
                                                  std::uint32_t offset) {
  return engine_hover(host, path, std::move(text), offset);
}

template <typename Query>
std::optional<typename Query::Answer> view_query_task(ViewQueryInput input) {
  const std::uint32_t offset = input.offset;
  return timed_query<Query>(input.generated_path, std::move(input.generated_text), input.engine,
                            input.reload_marker, input.client, "[view]",
                            [offset](const std::string&) -> std::optional<std::uint32_t> { return offset; });
}

template <typename Query>
std::optional<typename Query::Answer> logic_query_task(LogicQueryInput input) {
  const std::uint32_t line = input.line;
  const std::uint32_t character = input.character;
  return timed_query<Query>(input.generated_path, std::move(input.generated_text), input.engine,
                            input.reload_marker, input.client, "[logic]",
                            [line, character](const std::string& text) {
                              return lsp::position_to_offset32(text, line, character);
                            });
}

#define KOVIX_QUERY_TASKS(Query)                                                      \
  template std::optional<Query::Answer> view_query_task<Query>(ViewQueryInput input); \
  template std::optional<Query::Answer> logic_query_task<Query>(LogicQueryInput input);

KOVIX_QUERY_TASKS(DefinitionQuery)
KOVIX_QUERY_TASKS(ReferencesQuery)
KOVIX_QUERY_TASKS(CompletionQuery)
KOVIX_QUERY_TASKS(SignatureHelpQuery)
KOVIX_QUERY_TASKS(HoverQuery)

#undef KOVIX_QUERY_TASKS

std::optional<std::vector<EngineInlayHint>> inlay_hint_task(InlayHintInput input) {
  auto guard = input.engine->lock();
  if (!guard.ok()) return std::nullopt;
  EngineHost* host = loaded_host_knowing(*guard.value(), input.generated_path, *input.reload_marker);
  if (host == nullptr) return std::nullopt;
  return engine_inlay_hints(*host, input.generated_path, std::move(input.generated_text));
}

std::optional<std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>>> rename_references_task(
    RenameReferencesInput input) {
  auto guard = input.engine->lock();
  if (!guard.ok()) return std::nullopt;
  EngineHost* host = loaded_host_knowing(*guard.value(), input.generated_path, *input.reload_marker);
  if (host == nullptr) return std::nullopt;
  std::vector<EngineLocation> first =
      engine_references(*host, input.generated_path, input.generated_text, input.first_offset)
          .value_or(std::vector<EngineLocation>{});
  std::vector<EngineLocation> second;
  if (input.second_offset) {
    second =
        engine_references(*host, input.generated_path, std::move(input.generated_text), *input.second_offset)
            .value_or(std::vector<EngineLocation>{});
  }
  return std::pair{std::move(first), std::move(second)};
}

std::optional<std::string> slow_query_message(std::string_view section, std::uint64_t lock_ms,
                                              std::uint64_t engine_ms) {
  const auto limit = static_cast<std::uint64_t>(kSlowEngineReport.count());
  if (lock_ms <= limit && engine_ms <= limit) return std::nullopt;
  return "kovix-analyzer: slow " + std::string(section) + " query \xE2\x80\x94 lock " +
         std::to_string(lock_ms) + "ms, " + std::string(kEngineLabel) + " " + std::to_string(engine_ms) +
         "ms";
}

std::optional<std::uint32_t> forward_view_offset(const std::vector<codegen::SourceSpan>& spans,
                                                 std::uint32_t offset) {
  for (const codegen::SourceSpan& span : spans) {
    const std::uint32_t end = span.source_offset + span.length;
    if (span.source_offset <= offset && offset <= end) {
      return static_cast<std::uint32_t>(offset - span.source_offset + span.generated_offset);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> forward_logic_line(const codegen::LineMap& line_map, std::uint32_t line) {
  for (std::size_t g = 0; g < line_map.size(); ++g) {
    if (line_map[g] == line) return static_cast<std::uint32_t>(g);
  }
  return std::nullopt;
}

std::uint32_t forward_logic_character(std::uint32_t character) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  return character > kMax - 4 ? kMax : character + 4;
}

asio::awaitable<std::optional<GeneratedComponent>> generate_on_pool(std::filesystem::path component_path,
                                                                    std::string text,
                                                                    std::optional<std::string> theme) {
  return with_engine([path = std::move(component_path), text = std::move(text), theme = std::move(theme)] {
    return generate_component(path, text, theme);
  });
}

}  // namespace kovix::bridge
