#pragma once
// The change pipeline: every didOpen and didChange stores and parses the full text, checks the
// component, mirrors its generated module into the build directory, schedules the index update
// and starts a publisher that later adds the engine's diagnostics, moved onto component lines.
//
// For each change the client first gets the component diagnostics (published by the read loop
// when the pipeline returns), then at most once the combined list, only while the document still
// holds the text it was computed for.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/generate.hpp"
#include "codegen/source_map.hpp"
#include "component/checks.hpp"
#include "component/project_settings.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/records.hpp"
#include "server/backend.hpp"

namespace kovix::server {

// Counts the change, then, under the documents write lock, stores and parses the text; when it
// parses, reads the project settings, checks the component and mirrors its module. After the lock
// is released it schedules the index update and the publisher. Returns the component diagnostics:
// the parse error alone when the text does not parse, else the findings of the checks.
asio::awaitable<std::vector<lsp::Diagnostic>> on_document_change(std::shared_ptr<Backend> backend,
                                                                 std::string uri, std::string text);

// The semantic checks of a component with the project settings read around its path (none: no
// theme and no translation keys are looked at).
std::vector<component::SemanticDiagnostic> check_with_settings(
    const component::ComponentFile& component, const std::optional<component::ProjectSettings>& settings);

// After the workspace of a Cargo root has loaded: every open component under that root whose latest
// text parsed gets its component and engine diagnostics published as after a change, so that
// components opened while the workspace loaded need no edit to show the engine's findings.
asio::awaitable<void> publish_after_load(std::shared_ptr<Backend> backend, std::filesystem::path cargo_root);
// Called on the blocking thread of a finished load: starts publish_after_load on the event loop
// while the Backend is still there.
void on_workspace_ready(std::weak_ptr<Backend> backend, std::filesystem::path cargo_root);

// Starts `project_cache_task` on the blocking pool, not awaited.
void spawn_project_cache_update(Backend& backend, std::filesystem::path component_path, std::string text);

// With the module generated from the text snapshot (the one the change mirrored) and a Cargo
// root, makes sure the workspace is loaded or loading and starts `publish_diagnostics_task`.
void spawn_publish_diagnostics(Backend& backend, std::string uri, const std::filesystem::path& component_path,
                               std::string snapshot, bridge::GeneratedComponent generated,
                               std::vector<lsp::Diagnostic> component_diagnostics,
                               std::uint64_t change_number);

struct PublishDiagnosticsInput {
  std::string uri;
  std::string snapshot;  // the text the diagnostics were computed for
  std::vector<lsp::Diagnostic> component_diagnostics;
  std::uint64_t change_number = 0;
  std::filesystem::path generated_path;
  std::string generated_text;
  codegen::LineMap line_map;
  lsp::Client client;      // publishes
  lsp::Client log_client;  // the diagnostics task's slow report
  std::shared_ptr<runtime::AsyncRwLock<Documents>> documents;
  bridge::EngineHandle engine;
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter;
  bridge::ReloadMarkerHandle reload_marker;
};

// Runs the engine's diagnostics on the blocking pool and publishes the component diagnostics
// followed by the engine's, when it answered and the document's latest text is still the
// snapshot; otherwise publishes nothing.
asio::awaitable<void> publish_diagnostics_task(PublishDiagnosticsInput input);

// The component diagnostics followed by each engine diagnostic whose start line has a component
// line in the line map, moved to cover that whole component line; the others are dropped.
std::vector<lsp::Diagnostic> combine_diagnostics(std::vector<lsp::Diagnostic> component_diagnostics,
                                                 std::vector<lsp::Diagnostic> engine_diagnostics,
                                                 const codegen::LineMap& line_map);

}  // namespace kovix::server
