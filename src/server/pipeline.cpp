#include "server/pipeline.hpp"

#include <exception>
#include <set>
#include <utility>

#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "component/checks.hpp"
#include "component/project_settings.hpp"
#include "features/lsp_diagnostic.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

std::vector<lsp::Diagnostic> to_lsp(const std::vector<component::SemanticDiagnostic>& findings) {
  std::vector<lsp::Diagnostic> out;
  out.reserve(findings.size());
  for (const auto& finding : findings) out.push_back(features::to_lsp_diagnostic(finding));
  return out;
}

}  // namespace

std::vector<component::SemanticDiagnostic> check_with_settings(
    const component::ComponentFile& component, const std::optional<component::ProjectSettings>& settings) {
  component::ThemeContext theme;
  const std::set<std::string>* translation_keys = nullptr;
  if (settings) {
    theme.fields = settings->theme_fields;
    theme.struct_name = settings->theme;
    if (!settings->translation_keys->empty()) translation_keys = settings->translation_keys.get();
  }
  return component::check_component(component, settings ? &theme : nullptr, translation_keys);
}

asio::awaitable<std::vector<lsp::Diagnostic>> on_document_change(std::shared_ptr<Backend> backend,
                                                                 std::string uri, std::string text) {
  // Counted before any wait, so that a publisher still waiting for the engine sees it.
  const std::uint64_t change_number = backend->change_counter->fetch_add(1) + 1;
  std::optional<fs::path> path = lsp::uri_to_path(uri);

  auto documents = co_await backend->documents->write();
  std::vector<component::SemanticDiagnostic> parse_error = update_document(*documents, uri, std::move(text));
  if (!parse_error.empty()) co_return to_lsp(parse_error);

  const ParsedDocument& parsed = *documents->get_component(uri);
  std::optional<component::ProjectSettings> settings;
  if (path) settings = component::load_project_settings(*path);
  std::vector<component::SemanticDiagnostic> findings = check_with_settings(parsed.component, settings);

  // One generation per change: the build directory's mirror and the engine diagnostics share it.
  std::optional<bridge::GeneratedComponent> generated;
  if (path) {
    const std::optional<std::string> theme_struct = settings ? settings->theme : std::nullopt;
    generated = bridge::generate_component(*path, parsed.component, theme_struct);
    if (generated) bridge::write_generated(*generated);
  }

  std::string snapshot = parsed.text;
  settings.reset();
  documents.reset();

  if (path) spawn_project_cache_update(*backend, *path, snapshot);
  std::vector<lsp::Diagnostic> diagnostics = to_lsp(findings);
  if (path && generated) {
    spawn_publish_diagnostics(*backend, std::move(uri), *path, std::move(snapshot), std::move(*generated),
                              diagnostics, change_number);
  }
  co_return diagnostics;
}

asio::awaitable<void> publish_after_load(std::shared_ptr<Backend> backend, fs::path cargo_root) {
  struct Open {
    std::string uri;
    ParsedDocument parsed;
  };
  std::vector<Open> open;
  {
    auto documents = co_await backend->documents->read();
    for (const auto& [uri, parsed] : documents->components) {
      // A document whose latest text did not parse shows its parse error alone.
      const std::string* latest = documents->get_text(uri);
      if (latest != nullptr && *latest == parsed.text) open.push_back({uri, parsed});
    }
  }
  // No change is counted: a change made meanwhile moves the counter on and publishes for itself.
  const std::uint64_t change_number = backend->change_counter->load();
  for (Open& document : open) {
    std::optional<fs::path> path = lsp::uri_to_path(document.uri);
    if (!path || bridge::find_cargo_root(*path) != cargo_root) continue;
    std::optional<component::ProjectSettings> settings = component::load_project_settings(*path);
    std::vector<lsp::Diagnostic> diagnostics = to_lsp(check_with_settings(document.parsed.component, settings));
    std::optional<bridge::GeneratedComponent> generated = bridge::generate_component(
        *path, document.parsed.component, settings ? settings->theme : std::nullopt);
    if (!generated) continue;
    spawn_publish_diagnostics(*backend, std::move(document.uri), *path, std::move(document.parsed.text),
                              std::move(*generated), std::move(diagnostics), change_number);
  }
}

void on_workspace_ready(std::weak_ptr<Backend> backend, fs::path cargo_root) {
  runtime::post(runtime::Runtime::current().executor(), [backend = std::move(backend), cargo_root = std::move(cargo_root)] {
    if (std::shared_ptr<Backend> alive = backend.lock()) runtime::spawn(publish_after_load(alive, cargo_root));
  });
}

void spawn_project_cache_update(Backend& backend, fs::path component_path, std::string text) {
  runtime::spawn_blocking(
      [project = backend.project, path = std::move(component_path), text = std::move(text)]() mutable {
        project_cache_task(std::move(project), std::move(path), std::move(text));
      });
}

void spawn_publish_diagnostics(Backend& backend, std::string uri, const fs::path& component_path,
                               std::string snapshot, bridge::GeneratedComponent generated,
                               std::vector<lsp::Diagnostic> component_diagnostics,
                               std::uint64_t change_number) {
  auto cargo_root = bridge::find_cargo_root(component_path);
  if (!cargo_root) return;
  ensure_workspace(backend, *cargo_root, generated.path);

  PublishDiagnosticsInput input;
  input.uri = std::move(uri);
  input.snapshot = std::move(snapshot);
  input.component_diagnostics = std::move(component_diagnostics);
  input.change_number = change_number;
  input.generated_path = std::move(generated.path);
  input.generated_text = std::move(generated.text);
  input.line_map = std::move(generated.line_map);
  input.client = backend.client;
  input.log_client = backend.client;
  input.documents = backend.documents;
  input.engine = backend.engine;
  input.change_counter = backend.change_counter;
  input.reload_marker = backend.reload_marker;
  runtime::spawn(publish_diagnostics_task(std::move(input)));
}

asio::awaitable<void> publish_diagnostics_task(PublishDiagnosticsInput input) {
  std::optional<std::vector<lsp::Diagnostic>> engine_diagnostics;
  try {
    engine_diagnostics = co_await runtime::run_blocking(
        [task = bridge::DiagnosticsTaskInput{std::move(input.generated_path), std::move(input.generated_text),
                                             input.change_counter, input.change_number, input.engine,
                                             input.reload_marker, input.log_client}]() mutable {
          return bridge::diagnostics_task(std::move(task));
        });
  } catch (const std::exception&) {
    co_return;
  }
  if (!engine_diagnostics) co_return;
  {
    auto documents = co_await input.documents->read();
    const std::string* latest = documents->get_text(input.uri);
    if (latest == nullptr || *latest != input.snapshot) co_return;
  }
  lsp::publish_diagnostics(input.client, input.uri,
                           combine_diagnostics(std::move(input.component_diagnostics),
                                               std::move(*engine_diagnostics), input.line_map));
}

std::vector<lsp::Diagnostic> combine_diagnostics(std::vector<lsp::Diagnostic> component_diagnostics,
                                                 std::vector<lsp::Diagnostic> engine_diagnostics,
                                                 const codegen::LineMap& line_map) {
  std::vector<lsp::Diagnostic> out = std::move(component_diagnostics);
  for (lsp::Diagnostic& diagnostic : engine_diagnostics) {
    const std::uint32_t generated_line = diagnostic.range.start.line;
    if (generated_line >= line_map.size() || !line_map[generated_line]) continue;
    const std::uint32_t line = *line_map[generated_line];
    diagnostic.range = {{line, 0}, {line, component::kWholeLineEnd}};
    out.push_back(std::move(diagnostic));
  }
  return out;
}

}  // namespace kovix::server
