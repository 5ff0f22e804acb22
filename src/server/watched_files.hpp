#pragma once
// workspace/didChangeWatchedFiles: component files go to the project index, manifests and created
// or deleted files queue a workspace reload, changed Rust files are re-read into the engine.

#include <filesystem>
#include <memory>
#include <vector>

#include "protocol/records.hpp"
#include "server/project_index.hpp"

namespace kovix::server {

struct Backend;

inline constexpr const char* kReloadQueuedMessage =
    "kovix-analyzer: manifest/file change — workspace reload queued";

struct WatchedFilesPlan {
  std::vector<ComponentFileEvent> component_events;
  std::vector<std::filesystem::path> refresh;  // changed .rs files, in event order
  bool reload = false;
};

// The classification of the events, in order, without acting on it.
WatchedFilesPlan plan_watched_files(const std::vector<lsp::FileEvent>& changes);

// Starts the index update and the refresh on the blocking pool (not awaited) or marks a reload
// and sends one log message.
void handle_watched_files(const std::shared_ptr<Backend>& backend,
                          const lsp::DidChangeWatchedFilesParams& params);

}  // namespace kovix::server
