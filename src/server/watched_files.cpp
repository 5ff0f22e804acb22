#include "server/watched_files.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/generated_paths.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"
#include "server/backend.hpp"
#include "support/paths.hpp"

namespace kovix::server {

WatchedFilesPlan plan_watched_files(const std::vector<lsp::FileEvent>& changes) {
  WatchedFilesPlan plan;
  for (const auto& change : changes) {
    auto path = lsp::uri_to_path(change.uri);
    if (!path) continue;
    if (bridge::is_generated_rs(*path) || bridge::is_temporary_write(*path)) continue;
    const std::vector<std::filesystem::path> parts = path_components(*path);
    if (std::ranges::any_of(parts, [](const auto& part) { return part.native() == "target"; })) continue;
    const std::string name = parts.empty() ? std::string() : parts.back().native();
    const std::optional<std::string_view> ext = file_extension(name);
    if (ext == "rsx") {
      plan.component_events.push_back({*path, change.type == lsp::FileChangeType::Deleted});
      continue;
    }
    if (name == "Cargo.toml" || name == "Cargo.lock") {
      // The lock the load's own cargo wrote is the one the loaded workspace was read from.
      if (name == "Cargo.lock" && change.type != lsp::FileChangeType::Deleted &&
          bridge::is_own_lock_write(*path))
        continue;
      plan.reload = true;
    } else if (ext == "rs" && change.type == lsp::FileChangeType::Created) {
      plan.added.push_back(*path);
    } else if (ext == "rs" && change.type == lsp::FileChangeType::Deleted) {
      plan.removed.push_back(*path);
    } else if (change.type != lsp::FileChangeType::Changed) {
      plan.reload = true;
    } else if (ext == "rs") {
      plan.refresh.push_back(*path);
    }
  }
  return plan;
}

void handle_watched_files(const std::shared_ptr<Backend>& backend,
                          const lsp::DidChangeWatchedFilesParams& params) {
  WatchedFilesPlan plan = plan_watched_files(params.changes);
  if (!plan.component_events.empty()) {
    runtime::spawn_blocking(
        [project = backend->project, events = std::move(plan.component_events)]() mutable {
          file_events_task(std::move(project), std::move(events));
        });
  }
  if (plan.reload) {
    mark_reload_needed(*backend->reload_marker);
    lsp::log_message(backend->client, lsp::kMessageInfo, kReloadQueuedMessage);
    return;
  }
  if (!plan.refresh.empty()) {
    runtime::spawn_blocking([engine = backend->engine, marker = backend->reload_marker,
                             paths = std::move(plan.refresh)]() mutable {
      refresh_files_task(std::move(engine), std::move(marker), std::move(paths));
    });
  }
  if (!plan.added.empty() || !plan.removed.empty()) {
    runtime::spawn_blocking([engine = backend->engine, marker = backend->reload_marker,
                             added = std::move(plan.added), removed = std::move(plan.removed)]() mutable {
      bridge::file_set_task(std::move(engine), std::move(marker), std::move(added), std::move(removed));
    });
  }
}

void recheck_workspace_files(const std::shared_ptr<Backend>& backend) {
  if (!backend->recheck->start()) return;
  // In the background: a request that starts the check does not wait for it.
  const bool started = runtime::Runtime::current().background_pool().submit(
      [clock = backend->recheck, engine = backend->engine, marker = backend->reload_marker,
       project = backend->project, client = backend->client]() {
        struct Finished {
          bridge::RecheckClock& clock;
          ~Finished() { clock.finished(); }
        } finished{*clock};
        bridge::RecheckOutcome outcome = bridge::recheck_files_task(engine, marker);
        if (!outcome.components.empty()) {
          std::vector<ComponentFileEvent> events;
          for (auto& [path, deleted] : outcome.components) events.push_back({std::move(path), deleted});
          file_events_task(project, std::move(events));
        }
        if (outcome.reload) lsp::log_message(client, lsp::kMessageInfo, kReloadQueuedMessage);
      });
  if (!started) backend->recheck->finished();
}

}  // namespace kovix::server
