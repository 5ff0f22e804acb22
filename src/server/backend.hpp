#pragma once
// The one piece of shared server state. Every field is a separately shared handle with its own
// lock, so a task takes along only the handles it needs.
//
// Lock rules:
// - The documents lock (the only one that is awaited) is outermost and held alone: no other lock
//   is taken while it is held, and it is released before any blocking task is started or awaited.
// - The engine state lock comes before the reload marker lock; from the event loop the engine
//   state lock is only ever tried.
// - The project lock is taken alone, on blocking threads only.
// - The completion cache lock is taken alone and briefly.
// - The generation lock is awaited by the generation tasks alone, in change order, around a
//   generation and its writes; it is held across a blocking wait, with no other lock but brief
//   reads of the documents.
// - The build writes lock is taken alone, on blocking threads only, around a module's writes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "bridge/engine_state.hpp"
#include "bridge/generate.hpp"
#include "bridge/workspace_files.hpp"
#include "protocol/outgoing.hpp"
#include "runtime/async_rwlock.hpp"
#include "runtime/poisonable_mutex.hpp"
#include "runtime/runtime.hpp"
#include "server/documents.hpp"
#include "server/hint_refresh.hpp"
#include "server/project_index.hpp"

namespace kovix::server {

using bridge::EngineState;
using bridge::ReloadMarker;

// The documentation of the items of the last engine completion answer, for completionItem/resolve.
struct CompletionCache {
  std::vector<std::optional<nlohmann::json>> entries;  // one per item, in item order
  std::uint64_t generation = 0;
};

struct Backend {
  lsp::Client client;
  std::shared_ptr<runtime::AsyncRwLock<Documents>> documents;
  bridge::EngineHandle engine;
  ProjectHandle project;
  std::shared_ptr<runtime::PoisonableMutex<CompletionCache>> completion_cache;
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter;  // document changes of all documents
  bridge::ReloadMarkerHandle reload_marker;
  std::shared_ptr<bridge::BuildWrites> build_writes;
  // One generation at a time, in the order of the changes: a generation's writes and its
  // generator errors come out before those of any later change. It holds the write of a module
  // written before, which runs beside the engine's reading of the new text; the next generation
  // waits for it first.
  std::shared_ptr<runtime::AsyncRwLock<runtime::JoinHandle>> generation;
  // When the workspace files were last checked against the disk.
  std::shared_ptr<bridge::RecheckClock> recheck;
  // The documents whose notifications run beside the read loop; touched on the event loop alone.
  std::shared_ptr<DocumentTurns> turns;
  // Whether and when the client is asked to request its inlay hints again.
  std::shared_ptr<InlayHintRefresh> hint_refresh;

  // Backend::new: every field but the client at its start value.
  static std::shared_ptr<Backend> create(lsp::Client client);
};

// The handles an engine question takes along.
inline bridge::EngineAccess engine_access(const Backend& backend) {
  return {backend.client, backend.engine, backend.reload_marker};
}
// Makes the workspace of a Cargo root ready with the Backend's own handles (bridge::ensure_workspace).
void ensure_workspace(Backend& backend, const std::filesystem::path& cargo_root,
                      std::optional<std::filesystem::path> warm_up);
// The project index's lines, sent to the client as warnings while the session lasts.
ProjectLog project_log(const Backend& backend);
using bridge::mark_reload_needed;
using bridge::refresh_files_task;

}  // namespace kovix::server
