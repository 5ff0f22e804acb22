#include "server/pipeline.hpp"

#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "bridge/diagnostic_mapping.hpp"
#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "bridge/generator_errors.hpp"
#include "component/checks.hpp"
#include "component/project_settings.hpp"
#include "features/lsp_diagnostic.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

ComponentDiagnostics written(const std::vector<component::SemanticDiagnostic>& findings,
                             std::string_view text) {
  return std::make_shared<const lsp::DiagnosticsText>(features::lsp_diagnostics_text(findings, text));
}

}  // namespace

std::vector<component::SemanticDiagnostic> check_with_settings(
    const component::ComponentFile& component, const std::optional<component::ProjectSettings>& settings) {
  component::ThemeContext theme;
  const std::set<std::string>* translation_keys = nullptr;
  if (settings) {
    theme.fields = settings->theme_fields;
    theme.other_fields = settings->theme_other_fields;
    theme.struct_name = settings->theme;
    if (!settings->translation_keys->empty()) translation_keys = settings->translation_keys.get();
  }
  return component::check_component(component, settings ? &theme : nullptr, translation_keys);
}

asio::awaitable<ComponentDiagnostics> on_document_change(std::shared_ptr<Backend> backend, std::string uri,
                                                         std::string text, bool* generating) {
  // Counted before any wait, so that a publisher still waiting for the engine sees it.
  const std::uint64_t change_number = backend->change_counter->fetch_add(1) + 1;
  std::optional<fs::path> path = lsp::uri_to_path(uri);

  std::optional<std::string> theme_struct;
  std::shared_ptr<const ParsedDocument> snapshot;
  ComponentDiagnostics diagnostics;
  if (text.size() >= kLargeDocumentBytes) {
    // The parse, the settings and the checks run on the blocking pool, the lock held only to store
    // the outcome: a large text holds up no other document meanwhile. Its own messages wait for
    // it in its turn (DocumentTurns).
    struct Checked {
      ParsedText text;
      std::optional<std::string> theme;
      ComponentDiagnostics diagnostics;
    };
    Checked checked = co_await runtime::run_blocking([&text, &path] {
      Checked out{parse_text(std::move(text)), std::nullopt, nullptr};
      if (!out.text.parsed) {
        out.diagnostics = written(out.text.error, *out.text.unparsed);
        return out;
      }
      std::optional<component::ProjectSettings> settings;
      if (path) settings = component::load_project_settings(*path);
      out.theme = settings ? settings->theme : std::nullopt;
      out.diagnostics =
          written(check_with_settings(out.text.parsed->component, settings), out.text.parsed->text);
      return out;
    });
    snapshot = checked.text.parsed;
    {
      auto documents = co_await backend->documents->write();
      store_parsed(*documents, uri, std::move(checked.text));
    }
    if (!snapshot) co_return checked.diagnostics;
    theme_struct = std::move(checked.theme);
    diagnostics = std::move(checked.diagnostics);
  } else {
    auto documents = co_await backend->documents->write();
    std::vector<component::SemanticDiagnostic> parse_error =
        update_document(*documents, uri, std::move(text));
    if (!parse_error.empty()) co_return written(parse_error, *documents->get_text(uri));

    const ParsedDocument& parsed = *documents->get_component(uri);
    std::optional<component::ProjectSettings> settings;
    if (path) settings = component::load_project_settings(*path);
    std::vector<component::SemanticDiagnostic> findings = check_with_settings(parsed.component, settings);

    theme_struct = settings ? settings->theme : std::nullopt;
    snapshot = documents->share_component(uri);
    settings.reset();
    documents.reset();
    diagnostics = written(findings, snapshot->text);
  }

  if (path) spawn_project_cache_update(*backend, *path, snapshot->text);
  if (path && bridge::generated_path(*path)) {
    if (generating != nullptr) *generating = true;
    // Posted, never run inline: the read loop publishes `diagnostics` before generation starts.
    spawn_generation(backend, GenerationInput{std::move(uri), std::move(*path), std::move(snapshot),
                                              std::move(theme_struct), diagnostics, change_number});
  }
  co_return diagnostics;
}

asio::awaitable<void> publish_after_load(std::shared_ptr<Backend> backend, fs::path cargo_root) {
  std::vector<std::pair<std::string, std::shared_ptr<const ParsedDocument>>> open;
  {
    auto documents = co_await backend->documents->read();
    for (const auto& [uri, parsed] : documents->components) {
      // A document whose latest text did not parse shows its parse error alone.
      const std::string* latest = documents->get_text(uri);
      if (latest != nullptr && (latest == &parsed->text || *latest == parsed->text))
        open.emplace_back(uri, parsed);
    }
  }
  // No change is counted: a change made meanwhile moves the counter on and publishes for itself.
  const std::uint64_t change_number = backend->change_counter->load();
  for (auto& [uri, parsed] : open) {
    std::optional<fs::path> path = lsp::uri_to_path(uri);
    if (!path || bridge::find_cargo_root(*path) != cargo_root) continue;
    std::optional<component::ProjectSettings> settings = component::load_project_settings(*path);
    ComponentDiagnostics diagnostics =
        written(check_with_settings(parsed->component, settings), parsed->text);
    spawn_generation(backend, GenerationInput{std::move(uri), std::move(*path), std::move(parsed),
                                              settings ? settings->theme : std::nullopt,
                                              std::move(diagnostics), change_number});
  }
}

void on_workspace_ready(std::weak_ptr<Backend> backend, fs::path cargo_root) {
  runtime::post(runtime::Runtime::current().executor(),
                [backend = std::move(backend), cargo_root = std::move(cargo_root)] {
                  if (std::shared_ptr<Backend> alive = backend.lock())
                    runtime::spawn(publish_after_load(alive, cargo_root));
                });
}

void spawn_project_cache_update(Backend& backend, fs::path component_path, std::string text) {
  runtime::spawn_blocking(
      [project = backend.project, path = std::move(component_path), text = std::move(text)]() mutable {
        project_cache_task(std::move(project), std::move(path), std::move(text));
      });
}

void spawn_generation(std::shared_ptr<Backend> backend, GenerationInput input) {
  runtime::spawn(generation_task(std::move(backend), std::move(input)));
}

std::string write_failure_message(const bridge::WriteFailure& failure) {
  return "kovix-analyzer: cannot write " + failure.path.string() + ": " + failure.cause;
}

namespace {

// Whether the document's latest text is still `snapshot`.
asio::awaitable<bool> still_holds(Backend& backend, const std::string& uri, const std::string& snapshot) {
  auto documents = co_await backend.documents->read();
  const std::string* latest = documents->get_text(uri);
  co_return latest != nullptr && (latest == &snapshot || *latest == snapshot);
}

// Whether the document's latest text is still the one `parsed` was made from, and not a later
// change's (which may hold the same bytes and generates for itself).
asio::awaitable<bool> still_latest(Backend& backend, const std::string& uri, const ParsedDocument& parsed) {
  auto documents = co_await backend.documents->read();
  co_return documents->get_text(uri) == &parsed.text;
}

struct Generation {
  fs::path cargo_root;
  std::optional<bridge::GeneratedComponent> generated;  // none when the component does not generate
  std::vector<lsp::Diagnostic> generator_errors;
  std::vector<bridge::WriteFailure> failures;
};

}  // namespace

asio::awaitable<void> generation_task(std::shared_ptr<Backend> backend, GenerationInput input) {
  auto turn = co_await backend->generation->write();
  // A later change of the document generates for itself: a burst of keystrokes costs one
  // generation, and the tasks waiting here never outnumber the changes of one generation's time.
  if (!co_await still_latest(*backend, input.uri, *input.parsed)) co_return;
  std::shared_ptr<const std::string> snapshot(input.parsed, &input.parsed->text);
  std::optional<Generation> outcome;
  try {
    outcome = co_await runtime::run_background(
        [&input, writes = backend->build_writes]() -> std::optional<Generation> {
          std::optional<fs::path> root = bridge::find_cargo_root(input.component_path);
          if (!root) return std::nullopt;
          Generation out{
              std::move(*root),
              bridge::generate_component(input.component_path, input.parsed->component, input.theme),
              {},
              {}};
          if (!out.generated) return out;
          out.failures = writes->write(*out.generated, input.change_number).failures;
          out.generator_errors =
              bridge::generator_diagnostics(out.generated->text, out.generated->line_map, input.parsed->text);
          return out;
        });
  } catch (const std::exception&) {
    co_return;
  }
  if (!outcome) co_return;
  if (!outcome->generated) {
    // Asked for all the same, as after every open of a component below a Cargo root.
    turn.reset();
    ensure_workspace(*backend, outcome->cargo_root, bridge::generated_path(input.component_path));
    co_return;
  }
  for (const bridge::WriteFailure& failure : outcome->failures) {
    std::fprintf(stderr, "%s (%s)\n", write_failure_message(failure).c_str(),
                 failure.detail.empty() ? "no further detail" : failure.detail.c_str());
    lsp::log_message(backend->client, lsp::kMessageWarning, write_failure_message(failure));
  }
  if (!outcome->generator_errors.empty()) {
    if (!co_await still_holds(*backend, input.uri, *snapshot)) co_return;
    lsp::publish_diagnostics(backend->client, input.uri, *input.component_diagnostics,
                             bridge::merge_generator_errors(outcome->generator_errors, {}));
  }
  turn.reset();
  bridge::GeneratedComponent& generated = *outcome->generated;
  ensure_workspace(*backend, outcome->cargo_root, generated.path);

  PublishDiagnosticsInput publish;
  publish.uri = std::move(input.uri);
  publish.snapshot = std::move(snapshot);
  publish.component_diagnostics = std::move(input.component_diagnostics);
  publish.generator_errors = std::move(outcome->generator_errors);
  publish.change_number = input.change_number;
  publish.generated_path = std::move(generated.path);
  publish.generated_text = std::move(generated.text);
  publish.line_map = std::move(generated.line_map);
  publish.spans = std::move(generated.spans);
  publish.client = backend->client;
  publish.log_client = backend->client;
  publish.documents = backend->documents;
  publish.engine = backend->engine;
  publish.change_counter = backend->change_counter;
  publish.reload_marker = backend->reload_marker;
  co_await publish_diagnostics_task(std::move(publish));
}

asio::awaitable<void> publish_diagnostics_task(PublishDiagnosticsInput input) {
  std::optional<std::vector<lsp::Diagnostic>> engine_diagnostics;
  try {
    engine_diagnostics = co_await runtime::run_background(
        [task = bridge::DiagnosticsTaskInput{std::move(input.generated_path), input.generated_text,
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
    if (latest == nullptr || (latest != input.snapshot.get() && *latest != *input.snapshot)) co_return;
  }
  lsp::publish_diagnostics(
      input.client, input.uri, *input.component_diagnostics,
      bridge::merge_generator_errors(input.generator_errors,
                                     combine_diagnostics(std::move(*engine_diagnostics), input.generated_text,
                                                         input.line_map, input.spans, *input.snapshot)));
}

std::vector<lsp::Diagnostic> combine_diagnostics(std::vector<lsp::Diagnostic> engine_diagnostics,
                                                 std::string_view generated_text,
                                                 const codegen::LineMap& line_map,
                                                 const std::vector<codegen::SourceSpan>& spans,
                                                 std::string_view component_text) {
  return bridge::place_engine_diagnostics(std::move(engine_diagnostics), generated_text, line_map, spans,
                                          component_text);
}

}  // namespace kovix::server
