#pragma once
// The change pipeline: every didOpen and didChange stores and parses the full text and checks the
// component; the read loop publishes those findings at once. Generating the module (assets baked
// included) and mirroring it into the build directory then run on the blocking pool, outside the
// documents lock, and a publisher adds the generator's own errors and the engine's diagnostics,
// moved onto component lines.
//
// For each change the client first gets the component diagnostics, then, when the module holds
// generator errors, the component diagnostics with them, then at most once the combined list with
// the engine's; each later list only while the document still holds the text it was computed for.
// Until the engine answers for the change, the lists before its own carry the engine's last
// findings of the document, moved with the lines the change moved, so that they do not go out
// and come back at every keystroke.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/generate.hpp"
#include "codegen/source_map.hpp"
#include "component/checks.hpp"
#include "component/project_settings.hpp"
#include "protocol/outgoing.hpp"
#include "protocol/records.hpp"
#include "server/backend.hpp"

namespace kovix::server {

// The component diagnostics of one change (the parse error, or the findings of the checks), written
// once and shared by the change's publications.
using ComponentDiagnostics = std::shared_ptr<const lsp::DiagnosticsText>;

// What a change gives the notification that made it.
struct DocumentChange {
  // The parse error alone when the text does not parse, else the findings of the checks.
  ComponentDiagnostics diagnostics;
  // The engine's last findings moved onto the new text, which go out with the component
  // diagnostics; none when it does not parse.
  std::vector<lsp::Diagnostic> carried;
  bool generating = false;  // a generation was scheduled
};

// Counts the change, parses the text, reads the project settings and checks the component (a
// large text, kLargeDocumentBytes, on the blocking pool), then stores the outcome under the
// documents write lock. After the lock is released it schedules the index update and the
// generation.
asio::awaitable<DocumentChange> on_document_change(std::shared_ptr<Backend> backend, std::string uri,
                                                   std::string text);

// Diagnostics on the lines of `before`, moved onto `after`, which an edit of some lines made from
// it: a diagnostic on lines before the edited ones stays, one after them moves by the number of
// lines the edit added or removed, and one that touches an edited line is left out. The edited
// lines are those between the longest run of equal lines at the start of both texts and the
// longest at their end.
std::vector<lsp::Diagnostic> carry_across_edit(std::vector<lsp::Diagnostic> diagnostics,
                                               std::string_view before, std::string_view after);

// The semantic checks of a component with the project settings read around its path (none: no
// theme and no translation keys are looked at).
std::vector<component::SemanticDiagnostic> check_with_settings(
    const component::ComponentFile& component, const std::optional<component::ProjectSettings>& settings);

// After the workspace of a Cargo root has loaded: every open component under that root whose latest
// text parsed gets its component and engine diagnostics published as after a change, so that
// components opened while the workspace loaded need no edit to show the engine's findings.
asio::awaitable<void> publish_after_load(std::shared_ptr<Backend> backend, std::filesystem::path cargo_root);
// Called on the blocking thread of a finished load, and on the engine's thread once it has read the
// library behind the load: starts publish_after_load on the event loop while the Backend is still
// there, and asks the client to refresh its inlay hints.
void on_workspace_ready(std::weak_ptr<Backend> backend, std::filesystem::path cargo_root);
// Called on a blocking thread once Rust files changed on disk were taken into a workspace: asks the
// client to refresh its inlay hints.
void on_engine_sources_changed(std::weak_ptr<Backend> backend);

// Starts `project_cache_task` on the blocking pool, not awaited.
void spawn_project_cache_update(Backend& backend, std::filesystem::path component_path, std::string text);

struct GenerationInput {
  std::string uri;
  std::filesystem::path component_path;
  std::shared_ptr<const ParsedDocument> parsed;  // the text that parsed for this change, with its parse
  std::optional<std::string> theme;
  ComponentDiagnostics component_diagnostics;
  std::uint64_t change_number = 0;
  std::vector<lsp::Diagnostic> carried_findings;  // the engine's last ones, on this text's lines
};

// Starts `generation_task`, not awaited.
void spawn_generation(std::shared_ptr<Backend> backend, GenerationInput input);

// Unless a later change of the document has been stored: generates the module from the stored
// parse on the blocking pool
// and writes it into the build directory (reporting a file that cannot be written once, as a
// warning); publishes the generator's errors when there are any; then, with a Cargo root, makes
// sure the workspace is loaded or loading and runs `publish_diagnostics_task`.
asio::awaitable<void> generation_task(std::shared_ptr<Backend> backend, GenerationInput input);

// "kovix-analyzer: cannot write {path}: {cause}".
std::string write_failure_message(const bridge::WriteFailure& failure);

struct PublishDiagnosticsInput {
  std::string uri;
  std::shared_ptr<const std::string> snapshot;  // the text the diagnostics were computed for
  ComponentDiagnostics component_diagnostics;
  std::vector<lsp::Diagnostic> generator_errors;  // on component lines already
  std::uint64_t change_number = 0;
  std::filesystem::path generated_path;
  std::string generated_text;
  codegen::LineMap line_map;
  std::vector<codegen::SourceSpan> spans;
  std::optional<std::size_t> logic_end;  // where the module's [logic] statements end
  lsp::Client client;                    // publishes, and reports a slow engine
  std::shared_ptr<runtime::AsyncRwLock<Documents>> documents;
  bridge::EngineHandle engine;
  std::shared_ptr<std::atomic<std::uint64_t>> change_counter;
  bridge::ReloadMarkerHandle reload_marker;
};

// Runs the engine's diagnostics on the blocking pool and publishes the component diagnostics,
// the generator errors and the engine's (an engine diagnostic that repeats a generator error
// once), when it answered and the document's latest text is still the snapshot; otherwise
// publishes nothing. What it publishes of the engine's becomes the document's engine findings.
asio::awaitable<void> publish_diagnostics_task(PublishDiagnosticsInput input);

}  // namespace kovix::server
