#pragma once
// Questions to the Rust engine about a component's generated module. Each runs as one task on the
// blocking pool: take the engine state lock, check that a workspace is loaded and knows the
// module, hand the generated text to the engine, ask, and give back plain values.
//
// The timed tasks (`view_query_task`, `logic_query_task`) report a lock wait or an engine time
// above kSlowEngineReport to the client; `inlay_hint_task` and `rename_references_task` are not
// timed. Every task yields nothing when the state is not Loaded, and nothing with a reload marked
// when the engine does not know the generated module.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/engine_state.hpp"
#include "bridge/generate.hpp"
#include "codegen/source_map.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/records.hpp"
#include "runtime/runtime.hpp"

namespace kovix::bridge {

// One place in a file the engine knows.
struct EngineLocation {
  std::filesystem::path path;      // absolute, as the engine's virtual file system names it
  lsp::Range range;                // lines and UTF-16 characters of that file
  std::uint32_t start_offset = 0;  // byte offsets of the range; filled by references only
  std::uint32_t end_offset = 0;
  bool in_workspace = true;  // references only: false in a path dependency outside the workspace
  friend bool operator==(const EngineLocation&, const EngineLocation&) = default;
};

// One inlay hint of a generated module.
struct EngineInlayHint {
  std::string label;
  std::optional<std::uint32_t> kind;  // 1 type, 2 parameter
  std::uint32_t line = 0;             // 0-based line of the generated module
  std::uint32_t character = 0;        // UTF-16 units
  bool padding_left = false;
  bool padding_right = false;
  friend bool operator==(const EngineInlayHint&, const EngineInlayHint&) = default;
};

// What a loaded engine answers at a byte offset of a file (or about a whole file), already
// converted to plain values. A host that can answer queries implements this beside EngineHost;
// a host that does not answers nothing.
class EngineQueries {
 public:
  virtual ~EngineQueries() = default;
  virtual std::optional<std::vector<EngineLocation>> goto_definition(EngineFileId file,
                                                                     std::uint32_t offset) = 0;
  // The declaration first when there is one, then every reference.
  virtual std::optional<std::vector<EngineLocation>> references(EngineFileId file, std::uint32_t offset) = 0;
  virtual std::vector<lsp::CompletionItem> completions(EngineFileId file, std::uint32_t offset) = 0;
  virtual std::optional<lsp::SignatureHelp> signature_help(EngineFileId file, std::uint32_t offset) = 0;
  virtual std::optional<lsp::Hover> hover(EngineFileId file, std::uint32_t offset) = 0;
  virtual std::vector<EngineInlayHint> inlay_hints(EngineFileId file) = 0;
};

// The feature adapters: the generated text becomes the file's current content (it stays so after
// the question), then the engine is asked. An unknown path gives the empty answer. References say
// which of their locations lie in the workspace's own packages.
std::optional<std::vector<EngineLocation>> engine_goto_definition(EngineHost& host,
                                                                  const std::filesystem::path& path,
                                                                  std::string text, std::uint32_t offset);
std::optional<std::vector<EngineLocation>> engine_references(EngineHost& host,
                                                             const std::filesystem::path& path,
                                                             std::string text, std::uint32_t offset);
std::vector<lsp::CompletionItem> engine_completions(EngineHost& host, const std::filesystem::path& path,
                                                    std::string text, std::uint32_t offset);
std::optional<lsp::SignatureHelp> engine_signature_help(EngineHost& host, const std::filesystem::path& path,
                                                        std::string text, std::uint32_t offset);
std::optional<lsp::Hover> engine_hover(EngineHost& host, const std::filesystem::path& path, std::string text,
                                       std::uint32_t offset);
std::vector<EngineInlayHint> engine_inlay_hints(EngineHost& host, const std::filesystem::path& path,
                                                std::string text);

// The five kinds of timed query, each naming its answer and its adapter.
struct DefinitionQuery {
  using Answer = std::vector<EngineLocation>;
  static std::optional<Answer> ask(EngineHost& host, const std::filesystem::path& path, std::string text,
                                   std::uint32_t offset);
};
struct ReferencesQuery {
  using Answer = std::vector<EngineLocation>;
  static std::optional<Answer> ask(EngineHost& host, const std::filesystem::path& path, std::string text,
                                   std::uint32_t offset);
};
struct CompletionQuery {
  using Answer = std::vector<lsp::CompletionItem>;
  static std::optional<Answer> ask(EngineHost& host, const std::filesystem::path& path, std::string text,
                                   std::uint32_t offset);
};
struct SignatureHelpQuery {
  using Answer = lsp::SignatureHelp;
  static std::optional<Answer> ask(EngineHost& host, const std::filesystem::path& path, std::string text,
                                   std::uint32_t offset);
};
struct HoverQuery {
  using Answer = lsp::Hover;
  static std::optional<Answer> ask(EngineHost& host, const std::filesystem::path& path, std::string text,
                                   std::uint32_t offset);
};

struct ViewQueryInput {
  std::filesystem::path generated_path;
  std::string generated_text;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
  lsp::Client client;        // for the slow-query report
  std::uint32_t offset = 0;  // byte offset of the generated text
};

struct LogicQueryInput {
  std::filesystem::path generated_path;
  std::string generated_text;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
  lsp::Client client;
  std::uint32_t line = 0;       // 0-based line of the generated text
  std::uint32_t character = 0;  // UTF-16 units
};

// Blocking; instantiated for the five query kinds above.
template <typename Query>
std::optional<typename Query::Answer> view_query_task(ViewQueryInput input);
// As view_query_task; the position becomes an offset of the generated text itself, and a line
// beyond the text gives no answer (the timing and the report still run).
template <typename Query>
std::optional<typename Query::Answer> logic_query_task(LogicQueryInput input);

struct InlayHintInput {
  std::filesystem::path generated_path;
  std::string generated_text;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
};
// Blocking, untimed: the hints of the whole generated module.
std::optional<std::vector<EngineInlayHint>> inlay_hint_task(InlayHintInput input);

struct RenameReferencesInput {
  std::filesystem::path generated_path;
  std::string generated_text;
  EngineHandle engine;
  ReloadMarkerHandle reload_marker;
  std::uint32_t first_offset = 0;
  std::optional<std::uint32_t> second_offset;
};
// Blocking, untimed: the references at the first offset and at the second (empty without one),
// both under one holding of the lock; a list the engine found nothing for is empty.
std::optional<std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>>> rename_references_task(
    RenameReferencesInput input);

// "kovix-analyzer: slow [view] query — lock {}ms, kovix-analyzer {}ms" ([logic] for the logic
// tasks) when either time is strictly above kSlowEngineReport; none otherwise.
std::optional<std::string> slow_query_message(std::string_view section, std::uint64_t lock_ms,
                                              std::uint64_t engine_ms);

// Where a component position lands in its generated module.
// [view]: the first span whose component range holds the offset, both ends included; the offset
// moved into that span's copy. The arithmetic is on u32, as the spans are.
std::optional<std::uint32_t> forward_view_offset(const std::vector<codegen::SourceSpan>& spans,
                                                 std::uint32_t offset);
// [logic]: the first generated line whose line-map entry is the component line.
std::optional<std::uint32_t> forward_logic_line(const codegen::LineMap& line_map, std::uint32_t line);
// [logic]: the generated code sits four columns deeper than the component's; saturates at the
// largest u32 rather than wrapping to the start of the line.
std::uint32_t forward_logic_character(std::uint32_t character);

// Runs an untimed engine task on the blocking pool and awaits it; nothing when the task fails.
template <typename Task>
auto with_engine(Task task) -> asio::awaitable<std::invoke_result_t<Task&>> {
  using Answer = std::invoke_result_t<Task&>;
  try {
    co_return co_await runtime::run_blocking(std::move(task));
  } catch (const std::exception&) {
    co_return Answer{};
  }
}

// generate_component on the blocking pool: generating, assets baked included, holds up no other
// message. None when it yields nothing or fails.
asio::awaitable<std::optional<GeneratedComponent>> generate_on_pool(std::filesystem::path component_path,
                                                                    std::string text,
                                                                    std::optional<std::string> theme);

}  // namespace kovix::bridge
