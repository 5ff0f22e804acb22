/*
 * Routes a component position into its generated module and provides the locking steps that
 * engine_task runs on. module_place picks the route by section: [view] positions become component
 * byte offsets moved through the source spans, and [logic] positions go through the line map.
 * hold_engine takes the engine state lock and resolves the host and file id for the module. During
 * a long question, let_waiting_tasks_go_first gives that lock up and takes it back. After the
 * question, warm_when_idle queues background work that only ever tries the lock.
 */
#include "bridge/engine_queries.hpp"

#include <cctype>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

#include "bridge/logic_columns.hpp"
#include "component/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A generated name (never offered: user_completions leaves such names out) that holds the place
// of the expression a completion is asked in.
constexpr std::string_view kCompletionCursorName = "__completion_cursor";

std::optional<ModulePlace> module_place(const GeneratedComponent& generated, std::string_view component_text,
                                        lsp::Position position) {
  switch (component::section_at_line(component_text, position.line)) {
    case component::Section::View: {
      std::optional<std::uint32_t> offset =
          lsp::position_to_offset32(component_text, position.line, position.character);
      if (!offset) return std::nullopt;
      // The component offset is in bytes, as are the spans' source offsets, so it is converted
      // from the UTF-16 position first.
      std::optional<std::uint32_t> generated_offset = forward_view_offset(generated.spans, *offset);
      if (!generated_offset) return std::nullopt;
      return ViewOffset{*generated_offset};
    }
    case component::Section::Logic: {
      std::optional<lsp::Position> at =
          forward_logic_position(generated.line_map, generated.text, component_text, position);
      if (!at) return std::nullopt;
      return LogicPosition{at->line, at->character};
    }
    // Lines outside [view] and [logic], such as headers or other sections, have no place in the
    // module.
    default:
      return std::nullopt;
  }
}

namespace detail {

bool in_rust_section(std::string_view component_text, std::uint32_t line) {
  const component::Section section = component::section_at_line(component_text, line);
  return section == component::Section::View || section == component::Section::Logic;
}

std::optional<HeldEngine> hold_engine(const EngineAccess& access, const fs::path& generated_path,
                                      std::string_view generated_text) {
  std::uint64_t lock_ms = 0;
  // lock_ms is handed to lock_for_module and kept in HeldEngine, where report_slow reads it as the
  // wait time.
  auto guard = lock_for_module(*access.engine, generated_path, generated_text, lock_ms);
  if (!guard) return std::nullopt;
  EngineHost* host = loaded_host_knowing(**guard, generated_path, *access.reload_marker, generated_text);
  if (host == nullptr) return std::nullopt;
  std::optional<EngineFileId> file = engine_file_id(*host, generated_path);
  if (!file) return std::nullopt;
  // The dynamic_cast yields null for a host without queries; engine_task then hands the mapping an
  // empty answer instead of asking.
  return HeldEngine{std::move(guard), host, dynamic_cast<EngineQueries*>(host), *file, lock_ms};
}

void let_waiting_tasks_go_first(const EngineAccess& access, const fs::path& generated_path,
                                HeldEngine& held) {
  // Long enough for a waiting thread to wake and take the lock, short enough that a search does
  // not stall when the waiter was woken for nothing.
  constexpr std::chrono::milliseconds kHandOver{5};
  // With the host already lost or nobody waiting, there is nothing to hand over, so the lock stays
  // held.
  if (held.lost || access.engine->waiting() == 0) return;
  // Dropping the guard releases the lock so that a waiting thread can take it.
  held.guard.reset();
  const Clock::time_point until = Clock::now() + kHandOver;
  while (access.engine->waiting() > 0 && Clock::now() < until) std::this_thread::yield();
  // This is a blocking lock: the question resumes only after the waiter is done with the engine.
  auto guard = access.engine->lock();
  if (!guard.ok()) {
    held.lost = true;
    throw rust_engine::Cancelled{};
  }
  held.guard.emplace(std::move(guard).value());
  // A reload while the lock was free can replace the module's host, so the old pointer is only
  // used if it is still the one registered.
  if ((**held.guard).host_of_module(generated_path) != held.host) {
    held.lost = true;
    throw rust_engine::Cancelled{};
  }
}

std::optional<std::uint32_t> place_offset(const ModulePlace& place, std::string_view generated_text) {
  if (const auto* view = std::get_if<ViewOffset>(&place)) return view->offset;
  // A [logic] line past the end of the generated text makes position_to_offset32 give none, and
  // the question is skipped.
  if (const auto* logic = std::get_if<LogicPosition>(&place))
    return lsp::position_to_offset32(generated_text, logic->line, logic->character);
  // WholeModule reaches here and asks at offset 0.
  return 0;
}

// How long the warming of a revision tries for the engine before it leaves it to the next question.
constexpr std::chrono::milliseconds kWarmPatience{500};

void warm_when_idle(const EngineHandle& engine, EngineHost& host) {
  auto* queries = dynamic_cast<EngineQueries*>(&host);
  if (queries == nullptr || !queries->has_cold_revision()) return;
  try {
    // The engine handle is captured by value so that the task can outlive this call.
    runtime::Runtime::current().background_pool().submit([engine] {
      // The lock is only tried, so that nobody who waits for it finds this task ahead of them.
      const Clock::time_point until = Clock::now() + kWarmPatience;
      for (;;) {
        if (engine->waiting() > 0) return;
        auto guard = engine->try_lock();
        if (guard.ok()) {
          // Every workspace host with a cold revision is warmed, not only the one just asked.
          // Waiters are checked again before each one.
          for (const auto& [root, workspace] : (*guard)->workspaces) {
            auto* ready = dynamic_cast<EngineQueries*>((*guard)->host(root));
            if (ready == nullptr || !ready->has_cold_revision()) continue;
            if (engine->waiting() > 0) return;
            ready->warm();
          }
          return;
        }
        // A poisoned lock ends the attempts; otherwise the task retries every 2 ms until
        // kWarmPatience has run out.
        if (guard.error() == runtime::LockError::kPoisoned || Clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  } catch (const std::logic_error&) {
    // No runtime (a test asking the engine directly): the next question computes it.
  }
}

void report_slow(const EngineAccess& access, const ModulePlace& place, std::uint64_t lock_ms,
                 Clock::time_point engine_start) {
  if (std::holds_alternative<WholeModule>(place)) return;
  const std::string_view section = std::holds_alternative<ViewOffset>(place) ? "[view]" : "[logic]";
  if (auto message = slow_query_message(section, lock_ms, whole_ms_since(engine_start))) {
    lsp::log_message(access.client, lsp::kMessageInfo, *message);
  }
}

}  // namespace detail

std::optional<std::string> slow_query_message(std::string_view section, std::uint64_t lock_ms,
                                              std::uint64_t engine_ms) {
  const auto limit = static_cast<std::uint64_t>(kSlowEngineReport.count());
  // Both limits are strict: a lock wait exactly at the limit with a shorter engine time gives no
  // message, and one millisecond more gives one.
  if (lock_ms <= limit && engine_ms <= limit) return std::nullopt;
  return "kovix-analyzer: slow " + std::string(section) + " query \xE2\x80\x94 lock " +
         std::to_string(lock_ms) + "ms, " + std::string(kEngineLabel) + " " + std::to_string(engine_ms) +
         "ms";
}

std::optional<std::uint32_t> forward_view_offset(const std::vector<codegen::SourceSpan>& spans,
                                                 std::uint32_t offset) {
  for (const codegen::SourceSpan& span : spans) {
    const std::uint32_t end = span.source_offset + span.length;
    // The end is inclusive, so a cursor just after a span still maps. For example, source_offset
    // 10 with length 5 takes offset 15 to generated_offset + 5. The first matching span wins.
    if (span.source_offset <= offset && offset <= end) {
      return static_cast<std::uint32_t>(offset - span.source_offset + span.generated_offset);
    }
  }
  return std::nullopt;
}

std::string completion_text(std::string text, lsp::Position position) {
  if (component::section_at_line(text, position.line) != component::Section::View) return text;
  const std::optional<std::size_t> offset = lsp::position_to_offset(text, position);
  if (!offset) return text;
  const auto is_name_byte = [](char c) {
    // Bytes with the high bit set count as name bytes, so a cursor after a non-ASCII identifier
    // character is left alone.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || (c & 0x80) != 0;
  };
  // Right after a name (`count|`), the view already holds an expression for the generator to copy.
  if (*offset > 0 && is_name_byte(text[*offset - 1])) return text;
  // For example, `on_press(|| ` becomes `on_press(|| __completion_cursor`, inserted at the byte
  // offset of the cursor.
  text.insert(*offset, kCompletionCursorName);
  return text;
}

std::optional<std::uint32_t> forward_logic_line(const codegen::LineMap& line_map, std::uint32_t line) {
  // A linear scan, where the lowest generated line wins when several map to one component line.
  for (std::size_t g = 0; g < line_map.size(); ++g) {
    if (line_map[g] == line) return static_cast<std::uint32_t>(g);
  }
  return std::nullopt;
}

std::uint32_t forward_logic_character(std::uint32_t character) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // For example, character 10 becomes 14, while anything above kMax - 4 becomes kMax.
  return character > kMax - 4 ? kMax : character + 4;
}

}  // namespace kovix::bridge
