#pragma once
// Questions to the Rust engine about a component's generated module, by one path: generate the
// module, route the position into it, make the workspace ready, ask on the blocking pool under the
// engine state lock, and map the answer back while the engine is still held.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/engine_state.hpp"
#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "codegen/source_map.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/position.hpp"
#include "protocol/records.hpp"
#include "runtime/runtime.hpp"
#include "rust_engine/ide/analysis.hpp"

namespace kovix::bridge {

// One place in a file the engine knows.
struct EngineLocation {
  std::filesystem::path path;      // absolute, as the engine's virtual file system names it
  lsp::Range range;                // lines and UTF-16 characters of that file
  std::uint32_t start_offset = 0;  // byte offsets of the range; filled by references only
  std::uint32_t end_offset = 0;
  bool in_workspace = true;  // references only: false in a path dependency outside the workspace
  // References only: how the use is written (`Self`, a field shorthand), which a rename follows.
  rust_engine::UseForm form = rust_engine::UseForm::kName;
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

// The query side of a loaded engine, beside EngineHost: a snapshot of its latest revision to ask
// questions of. A host without one answers every question with the empty answer.
class EngineQueries {
 public:
  virtual ~EngineQueries() = default;
  virtual rust_engine::Analysis snapshot() = 0;
  // Whether the last question left a revision for the next one to compute first (library files
  // it read on the spot), and that computation, done ahead of the next question.
  virtual bool has_cold_revision() const { return false; }
  virtual void warm() {}
};

// Where in a generated module a question is asked.
struct ViewOffset {
  std::uint32_t offset = 0;  // byte offset of the generated text
};
struct LogicPosition {
  std::uint32_t line = 0;       // 0-based line of the generated text
  std::uint32_t character = 0;  // UTF-16 units
};
struct WholeModule {};  // the question gets offset 0 and is not timed
using ModulePlace = std::variant<WholeModule, ViewOffset, LogicPosition>;

// What a mapping has at hand besides the answer, while the engine is still held.
template <typename Answer>
struct Asked {
  const GeneratedComponent& generated;  // the module the question was asked about
  std::string_view component_text;
  // The same question at another byte offset of the module, in the same snapshot.
  std::function<Answer(std::uint32_t offset)> ask_at;
  // Whether a file belongs to a package of the loaded workspace itself.
  std::function<bool(const std::filesystem::path&)> in_workspace;
};

struct EngineTaskInput {
  GeneratedComponent generated;
  std::string component_text;
  EngineAccess access;
  ModulePlace place;
};

// The answer of `question` (a callable over the engine's `Analysis` and a position in the
// module) in the engine's coordinates, and the type a mapping of it gives: always an optional.
template <typename Question>
using AnswerOf = std::invoke_result_t<Question&, const rust_engine::Analysis&, rust_engine::FilePosition>;
template <typename Question, typename Mapping>
using MappedOf = std::invoke_result_t<Mapping&, AnswerOf<Question>, const Asked<AnswerOf<Question>>&>;

// Blocking: takes the engine state lock, finds the loaded workspace that knows the module, makes
// the generated text the module's current content (it stays so after the question), asks, and
// hands the answer to `mapping` before the lock is let go. None when the state is not Loaded, and
// none with a reload marked when the engine does not know the module; a [logic] position beyond
// the text gives none too. A host without queries hands the empty answer to the mapping. A [view]
// or [logic] question whose lock wait or engine time (the mapping's included) is above
// kSlowEngineReport is reported to the client.
template <typename Question, typename Mapping>
MappedOf<Question, Mapping> engine_task(EngineTaskInput input, Question& question, Mapping& mapping);

// Generation and routing around engine_task, on copies of the request (no lock is held across
// the waits). A position on a [view] line goes through the component's source spans to a byte
// offset of its generated module, one on a [logic] line through the line map to a generated line.
// The module is generated afresh on the blocking pool, its Cargo root's workspace made ready
// (ensure_workspace), and engine_task run on the blocking pool. None off [view] and [logic] lines,
// without a module, a span or line-map entry, or a Cargo root, and whenever the engine gives none.
struct ComponentPosition {
  std::filesystem::path path;
  std::string text;
  std::optional<std::string> theme;
  lsp::Position position;
};
template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_engine(EngineAccess access, ComponentPosition at,
                                                        Question question, Mapping mapping);
// The same for a question about the whole module, which no section routes.
template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_engine_about_module(EngineAccess access,
                                                                     std::filesystem::path path,
                                                                     std::string text,
                                                                     std::optional<std::string> theme,
                                                                     Question question, Mapping mapping);
// The last steps of both for a module generated already from the component at `path` with
// `text`: its Cargo root's workspace made ready, then engine_task on the blocking pool.
template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_module(EngineAccess access, std::filesystem::path path,
                                                        GeneratedComponent generated, std::string text,
                                                        ModulePlace place, Question question,
                                                        Mapping mapping);

// Two questions of `References` in one snapshot, at `first` and, when given, at `second`; a list
// the engine found nothing for is empty. The position the question gets is not used.
template <typename References>
struct ReferencesAtTwo {
  References references;
  std::uint32_t first = 0;
  std::optional<std::uint32_t> second;
  std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>> operator()(
      const rust_engine::Analysis& analysis, rust_engine::FilePosition module) const {
    auto at = [&](std::uint32_t offset) {
      return references(analysis, rust_engine::FilePosition{module.file, offset})
          .value_or(std::vector<EngineLocation>{});
    };
    std::pair<std::vector<EngineLocation>, std::vector<EngineLocation>> found{at(first), {}};
    if (second) found.second = at(*second);
    return found;
  }
};
template <typename References>
ReferencesAtTwo(References, std::uint32_t, std::optional<std::uint32_t>) -> ReferencesAtTwo<References>;

// "kovix-analyzer: slow [view] query — lock {}ms, kovix-analyzer {}ms" ([logic] for the logic
// tasks) when either time is strictly above kSlowEngineReport; none otherwise.
std::optional<std::string> slow_query_message(std::string_view section, std::uint64_t lock_ms,
                                              std::uint64_t engine_ms);

// Where a component position lands in its generated module.
// [view]: the first span whose component range holds the offset, both ends included; the offset
// moved into that span's copy. The arithmetic is on u32, as the spans are.
std::optional<std::uint32_t> forward_view_offset(const std::vector<codegen::SourceSpan>& spans,
                                                 std::uint32_t offset);
// The component text a completion is asked on. Where a [view] cursor follows no name yet
// (`on_press(|| `, `text "{`, `text "{$`), the view holds no expression for the generator to copy
// and for the cursor to map into: a generated name is put at the cursor, so that the module holds
// one there, as it does once a character is typed. Anywhere else the text as it is.
std::string completion_text(std::string text, lsp::Position position);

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

// Where a component position lands in its module: none off [view] and [logic] lines and where no
// span or line-map entry takes it.
std::optional<ModulePlace> module_place(const GeneratedComponent& generated, std::string_view component_text,
                                        lsp::Position position);

namespace detail {

// Whether the component line is Rust code: a [view] or [logic] line.
bool in_rust_section(std::string_view component_text, std::uint32_t line);

// The lock, the host and the module's file of engine_task, with the timing of the lock wait.
struct HeldEngine {
  std::optional<runtime::PoisonableMutex<EngineState>::Guard> guard;
  EngineHost* host = nullptr;
  EngineQueries* queries = nullptr;  // null: the host answers no questions
  EngineFileId file = 0;
  std::uint64_t lock_ms = 0;
  // The lock was let go and the host could not be held again (a reload dropped it): nothing of
  // it may be read any more.
  bool lost = false;
};
// Takes the lock; none when no loaded workspace knows the module or can take it in with the text.
std::optional<HeldEngine> hold_engine(const EngineAccess& access, const std::filesystem::path& generated_path,
                                      std::string_view generated_text);
// The offset of the place in the module's text; none for a [logic] line beyond it.
std::optional<std::uint32_t> place_offset(const ModulePlace& place, std::string_view generated_text);
// The pause of a long question: when other tasks wait for the engine state lock, it is let go
// until one of them has it, then taken again. Throws Cancelled, with `held.lost` set, when the
// lock comes back poisoned or without the host the question is reading.
void let_waiting_tasks_go_first(const EngineAccess& access, const std::filesystem::path& generated_path,
                                HeldEngine& held);
// When the question left the host a revision to compute, computes it on the background pool once
// the engine is free, unless a question waits for it by then (which computes it itself). The
// caller holds the engine state lock.
void warm_when_idle(const EngineHandle& engine, EngineHost& host);
// The slow-query report of a timed place.
void report_slow(const EngineAccess& access, const ModulePlace& place, std::uint64_t lock_ms,
                 std::chrono::steady_clock::time_point engine_start);

}  // namespace detail

template <typename Question, typename Mapping>
MappedOf<Question, Mapping> engine_task(EngineTaskInput input, Question& question, Mapping& mapping) {
  using Answer = AnswerOf<Question>;
  std::optional<detail::HeldEngine> held =
      detail::hold_engine(input.access, input.generated.path, input.generated.text);
  if (!held) return {};
  const auto engine_start = std::chrono::steady_clock::now();
  MappedOf<Question, Mapping> mapped{};
  if (std::optional<std::uint32_t> offset = detail::place_offset(input.place, input.generated.text)) {
    held->host->set_file_text(held->file, input.generated.text);
    std::optional<rust_engine::Analysis> analysis;
    if (held->queries != nullptr) {
      analysis.emplace(held->queries->snapshot());
      analysis->set_pause(
          [&] { detail::let_waiting_tasks_go_first(input.access, input.generated.path, *held); });
    }
    auto ask = [&](std::uint32_t at) -> Answer {
      if (!analysis || held->lost) return Answer{};
      return question(*analysis, rust_engine::FilePosition{held->file, at});
    };
    detail::HeldEngine& engine = *held;
    const Asked<Answer> asked{input.generated, input.component_text, ask,
                              [&engine](const std::filesystem::path& path) {
                                return !engine.lost && engine.host->in_workspace(path);
                              }};
    try {
      mapped = mapping(ask(*offset), asked);
    } catch (const rust_engine::Cancelled&) {
      mapped = {};  // a pause that could not hold the engine again, outside the engine's own questions
    }
    if (held->lost) mapped = {};
  }
  detail::report_slow(input.access, input.place, held->lock_ms, engine_start);
  if (!held->lost) detail::warm_when_idle(input.access.engine, *held->host);
  return mapped;
}

template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_module(EngineAccess access, std::filesystem::path path,
                                                        GeneratedComponent generated, std::string text,
                                                        ModulePlace place, Question question,
                                                        Mapping mapping) {
  std::optional<std::filesystem::path> cargo_root = find_cargo_root(path);
  if (!cargo_root) co_return MappedOf<Question, Mapping>{};
  ensure_workspace(access.client, access.engine, *access.reload_marker, *cargo_root, generated.path);
  EngineTaskInput input{std::move(generated), std::move(text), std::move(access), place};
  co_return co_await with_engine(
      [input = std::move(input), question = std::move(question), mapping = std::move(mapping)]() mutable {
        return engine_task(std::move(input), question, mapping);
      });
}

template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_engine(EngineAccess access, ComponentPosition at,
                                                        Question question, Mapping mapping) {
  if (!detail::in_rust_section(at.text, at.position.line)) co_return MappedOf<Question, Mapping>{};
  std::optional<GeneratedComponent> generated = co_await generate_on_pool(at.path, at.text, at.theme);
  if (!generated) co_return MappedOf<Question, Mapping>{};
  std::optional<ModulePlace> place = module_place(*generated, at.text, at.position);
  if (!place) co_return MappedOf<Question, Mapping>{};
  co_return co_await ask_module(std::move(access), std::move(at.path), std::move(*generated),
                                std::move(at.text), *place, std::move(question), std::move(mapping));
}

template <typename Question, typename Mapping>
asio::awaitable<MappedOf<Question, Mapping>> ask_engine_about_module(EngineAccess access,
                                                                     std::filesystem::path path,
                                                                     std::string text,
                                                                     std::optional<std::string> theme,
                                                                     Question question, Mapping mapping) {
  std::optional<GeneratedComponent> generated = co_await generate_on_pool(path, text, theme);
  if (!generated) co_return MappedOf<Question, Mapping>{};
  co_return co_await ask_module(std::move(access), std::move(path), std::move(*generated), std::move(text),
                                WholeModule{}, std::move(question), std::move(mapping));
}

}  // namespace kovix::bridge
