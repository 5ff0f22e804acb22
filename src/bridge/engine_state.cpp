#include "bridge/engine_state.hpp"

#include <utility>

#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::bridge {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// True when the marker is set and at least kReloadDelay old; a marker in the future counts as
// 0 ms old. A due marker is cleared.
bool take_due_marker(runtime::PoisonableMutex<ReloadMarker>& reload_marker) {
  auto marker = reload_marker.lock();
  if (!marker.ok() || !marker.value()->has_value()) return false;
  auto age = Clock::now() - **marker.value();
  if (age < kReloadDelay) return false;
  marker.value()->reset();
  return true;
}

}  // namespace

void mark_reload_needed(runtime::PoisonableMutex<ReloadMarker>& marker) {
  auto guard = marker.lock();
  if (guard.ok() && !guard.value()->has_value()) **guard = Clock::now();
}

void ensure_workspace(const lsp::Client& client, const EngineHandle& engine,
                      runtime::PoisonableMutex<ReloadMarker>& reload_marker, const fs::path& cargo_root,
                      std::optional<fs::path> warm_up) {
  auto guard = engine->try_lock();
  if (!guard.ok()) return;
  EngineState& state = **guard;
  if ((state.is<EngineState::Loaded>() || state.is<EngineState::Failed>()) &&
      take_due_marker(reload_marker)) {
    state = EngineState{};
  }
  if (state.is<EngineState::NotLoaded>() &&
      start_workspace_load(client, engine, cargo_root, std::move(warm_up))) {
    // The load takes this lock to store its result, so it cannot overtake this assignment.
    state.state = EngineState::Loading{};
  }
}

bool start_workspace_load(const lsp::Client&, const EngineHandle&, const fs::path&, std::optional<fs::path>) {
  return false;
}

std::optional<EngineFileId> engine_file_id(const EngineHost& host, const fs::path& path) {
  if (!is_valid_utf8(path.native()) || !path.is_absolute()) return std::nullopt;
  return host.file_id(path);
}

bool engine_refresh_file(EngineHost& host, const fs::path& path) {
  auto id = engine_file_id(host, path);
  if (!id) return false;
  auto text = read_text_file(path);
  if (!text.ok()) return false;
  host.set_file_text(*id, std::move(text).value());
  return true;
}

void refresh_files_task(EngineHandle engine, ReloadMarkerHandle reload_marker, std::vector<fs::path> paths) {
  auto guard = engine->lock();
  if (!guard.ok()) return;
  EngineHost* host = guard.value()->host();
  if (host == nullptr) return;
  for (const fs::path& path : paths) {
    if (!engine_refresh_file(*host, path)) {
      mark_reload_needed(*reload_marker);
      return;
    }
  }
}

std::string slow_diagnostics_message(std::uint64_t lock_ms, std::uint64_t engine_ms) {
  return "kovix-analyzer: slow diagnostics \xE2\x80\x94 lock " + std::to_string(lock_ms) + "ms, " +
         std::string(kEngineLabel) + " " + std::to_string(engine_ms) + "ms";
}

std::uint64_t whole_ms_since(Clock::time_point start) {
  auto elapsed = Clock::now() - start;
  if (elapsed < Clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

EngineHost* loaded_host_knowing(EngineState& state, const fs::path& generated_path,
                                runtime::PoisonableMutex<ReloadMarker>& reload_marker) {
  EngineHost* host = state.host();
  if (host == nullptr) return nullptr;
  if (!engine_file_id(*host, generated_path)) {
    mark_reload_needed(reload_marker);
    return nullptr;
  }
  return host;
}

std::optional<std::vector<lsp::Diagnostic>> diagnostics_task(DiagnosticsTaskInput input) {
  if (input.change_counter->load() != input.change_number) return std::nullopt;
  Clock::time_point t0 = Clock::now();
  auto guard = input.engine->lock();
  std::uint64_t lock_ms = whole_ms_since(t0);
  if (!guard.ok()) return std::nullopt;
  EngineHost* host = loaded_host_knowing(*guard.value(), input.generated_path, *input.reload_marker);
  if (host == nullptr) return std::nullopt;
  auto file = engine_file_id(*host, input.generated_path);
  if (!file) return std::nullopt;
  Clock::time_point t1 = Clock::now();
  host->set_file_text(*file, std::move(input.generated_text));
  std::vector<lsp::Diagnostic> diagnostics = host->file_diagnostics(*file);
  std::uint64_t engine_ms = whole_ms_since(t1);
  const auto limit = static_cast<std::uint64_t>(kSlowEngineReport.count());
  if (lock_ms > limit || engine_ms > limit) {
    lsp::log_message(input.client, lsp::kMessageInfo, slow_diagnostics_message(lock_ms, engine_ms));
  }
  return diagnostics;
}

}  // namespace kovix::bridge
