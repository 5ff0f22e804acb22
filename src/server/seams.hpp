#pragma once
// Stand-ins for the parts of the server that other work fills in: the document store, the change
// pipeline, the project component index and the Rust engine bridge. The read loop and the request
// path already call them with their final arguments; each stand-in does nothing, or the least that
// keeps the server coherent, until the real one replaces it here.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"
#include "runtime/poisonable_mutex.hpp"

namespace kovix::server {

struct Backend;

// The open documents: nothing is kept yet.
struct Documents {};

// Removes the document from the store.
void close_document(Documents& documents, std::string_view uri);

// The state of the Rust analysis engine; a default-constructed one is "not loaded".
struct EngineState {
  enum class Kind { kNotLoaded, kLoading, kLoaded, kFailed };
  Kind kind = Kind::kNotLoaded;
};

// The project component index (absent until first needed).
struct Project {};

// Documentation of the items of the last engine completion answer, for completionItem/resolve.
struct CompletionCache {
  std::vector<std::optional<nlohmann::json>> entries;
  std::uint64_t generation = 0;
};

using ReloadMarker = std::optional<std::chrono::steady_clock::time_point>;

// A watched-file event of a component file, for the project index.
struct ComponentFileEvent {
  std::filesystem::path path;
  bool deleted = false;
  friend bool operator==(const ComponentFileEvent&, const ComponentFileEvent&) = default;
};

// The change pipeline: stores and parses the text and gives the document's diagnostics.
asio::awaitable<std::vector<lsp::Diagnostic>> on_document_change(std::shared_ptr<Backend> backend,
                                                                 std::string uri, std::string text);

// Makes sure the Cargo project at the root is loaded or loading; never waits.
void ensure_workspace(Backend& backend, const std::filesystem::path& cargo_root,
                      std::optional<std::filesystem::path> warm_up_path);

// Records when a workspace reload was first asked for; an earlier request keeps its instant.
void mark_reload_needed(runtime::PoisonableMutex<ReloadMarker>& marker);

// Blocking tasks, started on the pool and not awaited.
void refresh_files_task(std::shared_ptr<runtime::PoisonableMutex<EngineState>> engine,
                        std::shared_ptr<runtime::PoisonableMutex<ReloadMarker>> reload_marker,
                        std::vector<std::filesystem::path> paths);
void file_events_task(std::shared_ptr<runtime::PoisonableMutex<std::optional<Project>>> project,
                      std::vector<ComponentFileEvent> events);

}  // namespace kovix::server
