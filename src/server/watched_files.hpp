#pragma once
// workspace/didChangeWatchedFiles: component files go to the project index, manifests and other
// created or deleted files queue a workspace reload, changed Rust files are re-read into the
// engine, and created or deleted ones join or leave its module trees.
//
// Clients that send no such events get the same from a check of the workspace's files on disk,
// made at most once a second when a request or a change comes in.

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
  std::vector<std::filesystem::path> added;    // created .rs files
  std::vector<std::filesystem::path> removed;  // deleted .rs files
  bool reload = false;
};

// The classification of the events, in order, without acting on it.
WatchedFilesPlan plan_watched_files(const std::vector<lsp::FileEvent>& changes);

// Starts the index update and the refresh on the blocking pool (not awaited) or marks a reload
// and sends one log message.
void handle_watched_files(const std::shared_ptr<Backend>& backend,
                          const lsp::DidChangeWatchedFilesParams& params);

// Starts a check of the loaded workspaces' files on the background pool (not awaited) unless one
// runs or the last started less than a second ago; what it finds is acted on as the same
// watched-file events would be. Cheap enough for every request and change.
void recheck_workspace_files(const std::shared_ptr<Backend>& backend);

}  // namespace kovix::server
