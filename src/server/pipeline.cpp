#include "server/pipeline.hpp"

#include <algorithm>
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
#include "server/watched_files.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

ComponentDiagnostics written(const std::vector<component::SemanticDiagnostic>& findings,
                             std::string_view text) {
  return std::make_shared<const lsp::DiagnosticsText>(features::lsp_diagnostics_text(findings, text));
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The document's engine findings moved from `before` onto its latest text, kept for the next change.
std::vector<lsp::Diagnostic> carry_engine_findings(Documents& documents, std::string_view uri,
                                                   const std::string* before) {
  auto found = documents.engine_findings.find(uri);
  if (found == documents.engine_findings.end()) return {};
  const std::string* after = documents.get_text(uri);
  if (before == nullptr || after == nullptr) {
    documents.engine_findings.erase(found);
    return {};
  }
  found->second = carry_across_edit(std::move(found->second), *before, *after);
  return found->second;
}

}  // namespace

std::vector<lsp::Diagnostic> carry_across_edit(std::vector<lsp::Diagnostic> diagnostics,
                                               std::string_view before, std::string_view after) {
  if (diagnostics.empty() || before == after) return diagnostics;
  const std::vector<std::string_view> old_lines = lines_of(before);
  const std::vector<std::string_view> new_lines = lines_of(after);
  const std::size_t common = std::min(old_lines.size(), new_lines.size());
  std::size_t head = 0;
  while (head < common && old_lines[head] == new_lines[head]) ++head;
  std::size_t tail = 0;
  while (tail < common - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail])
    ++tail;
  const std::size_t edited_end = old_lines.size() - tail;  // the edited lines of `before`: [head, edited_end)
  const std::int64_t delta =
      static_cast<std::int64_t>(new_lines.size()) - static_cast<std::int64_t>(old_lines.size());
  // Never below `head`, as the line is at or past the edit.
  const auto moved = [delta](std::uint32_t line) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(line) + delta);
  };
  std::vector<lsp::Diagnostic> out;
  out.reserve(diagnostics.size());
  for (lsp::Diagnostic& diagnostic : diagnostics) {
    const std::uint32_t start = diagnostic.range.start.line;
    const std::uint32_t end = std::max(start, diagnostic.range.end.line);
    if (end < head) {
      out.push_back(std::move(diagnostic));
    } else if (start >= edited_end) {
      diagnostic.range.start.line = moved(diagnostic.range.start.line);
      diagnostic.range.end.line = moved(diagnostic.range.end.line);
      out.push_back(std::move(diagnostic));
    }
  }
  return out;
}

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

namespace {

// A text parsed and checked before it is stored.
struct CheckedText {
  ParsedText text;
  std::optional<std::string> theme;  // of the project settings; none when the text does not parse
  ComponentDiagnostics diagnostics;
};

CheckedText check_text(std::string text, const std::optional<fs::path>& path) {
  CheckedText out{parse_text(std::move(text)), std::nullopt, nullptr};
  if (!out.text.parsed) {
    out.diagnostics = written(out.text.error, *out.text.unparsed);
    return out;
  }
  std::optional<component::ProjectSettings> settings;
  if (path) settings = component::load_project_settings(*path);
  out.theme = settings ? settings->theme : std::nullopt;
  out.diagnostics = written(check_with_settings(out.text.parsed->component, settings), out.text.parsed->text);
  return out;
}

}  // namespace

asio::awaitable<DocumentChange> on_document_change(std::shared_ptr<Backend> backend, std::string uri,
                                                   std::string text) {
  // Counted before any wait, so that a publisher still waiting for the engine sees it.
  const std::uint64_t change_number = backend->change_counter->fetch_add(1) + 1;
  recheck_workspace_files(backend);
  std::optional<fs::path> path = lsp::uri_to_path(uri);

  // A large text is parsed and checked on the blocking pool: it holds up no other document
  // meanwhile, and its own messages wait for it in its turn (DocumentTurns).
  CheckedText checked;
  if (text.size() >= kLargeDocumentBytes) {
    checked = co_await runtime::run_blocking([&text, &path] { return check_text(std::move(text), path); });
  } else {
    checked = check_text(std::move(text), path);
  }
  DocumentChange change;
  change.diagnostics = checked.diagnostics;
  std::shared_ptr<const ParsedDocument> snapshot = checked.text.parsed;
  // The engine's last findings moved onto the new text; they go out with this change's
  // publications until the engine answers again.
  std::vector<lsp::Diagnostic> findings_carried;
  {
    auto documents = co_await backend->documents->write();
    const std::shared_ptr<const std::string> before = documents->share_text(uri);
    store_parsed(*documents, uri, std::move(checked.text));
    findings_carried = carry_engine_findings(*documents, uri, before.get());
  }
  // A text that does not parse shows its parse error alone; the findings wait for one that does.
  if (!snapshot) co_return change;
  change.carried = findings_carried;

  if (path) spawn_project_cache_update(*backend, *path, snapshot->text);
  if (path && bridge::generated_path(*path)) {
    change.generating = true;
    // Posted, never run inline: the read loop publishes the diagnostics before generation starts.
    spawn_generation(backend, GenerationInput{std::move(uri), std::move(*path), std::move(snapshot),
                                              std::move(checked.theme), change.diagnostics, change_number,
                                              std::move(findings_carried)});
  }
  co_return change;
}

asio::awaitable<void> publish_after_load(std::shared_ptr<Backend> backend, fs::path cargo_root) {
  struct Open {
    std::string uri;
    std::shared_ptr<const ParsedDocument> parsed;
    std::vector<lsp::Diagnostic> findings;
  };
  std::vector<Open> open;
  {
    auto documents = co_await backend->documents->read();
    for (const auto& [uri, parsed] : documents->components) {
      // A document whose latest text did not parse shows its parse error alone.
      const std::string* latest = documents->get_text(uri);
      if (latest == nullptr || (latest != &parsed->text && *latest != parsed->text)) continue;
      const auto findings = documents->engine_findings.find(uri);
      open.push_back(
          {uri, parsed,
           findings == documents->engine_findings.end() ? std::vector<lsp::Diagnostic>{} : findings->second});
    }
  }
  // No change is counted: a change made meanwhile moves the counter on and publishes for itself.
  const std::uint64_t change_number = backend->change_counter->load();
  for (Open& document : open) {
    std::optional<fs::path> path = lsp::uri_to_path(document.uri);
    if (!path || bridge::find_cargo_root(*path) != cargo_root) continue;
    std::optional<component::ProjectSettings> settings = component::load_project_settings(*path);
    ComponentDiagnostics diagnostics =
        written(check_with_settings(document.parsed->component, settings), document.parsed->text);
    spawn_generation(backend,
                     GenerationInput{std::move(document.uri), std::move(*path), std::move(document.parsed),
                                     settings ? settings->theme : std::nullopt, std::move(diagnostics),
                                     change_number, std::move(document.findings)});
  }
}

void on_workspace_ready(std::weak_ptr<Backend> backend, fs::path cargo_root) {
  runtime::post(runtime::Runtime::current().executor(),
                [backend = std::move(backend), cargo_root = std::move(cargo_root)] {
                  std::shared_ptr<Backend> alive = backend.lock();
                  if (!alive) return;
                  alive->hint_refresh->answers_changed(alive->client);
                  runtime::spawn(publish_after_load(alive, cargo_root));
                });
}

void on_engine_sources_changed(std::weak_ptr<Backend> backend) {
  // On the event loop: the last Backend must not be let go on the engine's thread.
  runtime::post(runtime::Runtime::current().executor(), [backend = std::move(backend)] {
    if (std::shared_ptr<Backend> alive = backend.lock()) alive->hint_refresh->answers_changed(alive->client);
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
  bool write_left = false;  // the module was written before: its new text is written beside the engine
};

void report_write_failures(const lsp::Client& client, const std::vector<bridge::WriteFailure>& failures) {
  for (const bridge::WriteFailure& failure : failures) {
    std::fprintf(stderr, "%s (%s)\n", write_failure_message(failure).c_str(),
                 failure.detail.empty() ? "no further detail" : failure.detail.c_str());
    lsp::log_message(client, lsp::kMessageWarning, write_failure_message(failure));
  }
}

// The write of a module's new text, beside the engine's reading of it.
asio::awaitable<void> write_task(std::shared_ptr<bridge::BuildWrites> writes, lsp::Client client,
                                 bridge::GeneratedComponent generated, std::uint64_t change) {
  try {
    std::vector<bridge::WriteFailure> failures =
        co_await runtime::run_background([&]() { return writes->write(generated, change).failures; });
    report_write_failures(client, failures);
  } catch (const std::exception&) {
  }
}

}  // namespace

asio::awaitable<void> generation_task(std::shared_ptr<Backend> backend, GenerationInput input) {
  auto turn = co_await backend->generation->write();
  // A later change of the document generates for itself: a burst of keystrokes costs one
  // generation, and the tasks waiting here never outnumber the changes of one generation's time.
  if (!co_await still_latest(*backend, input.uri, *input.parsed)) co_return;
  // The writes go out in the order of the changes.
  co_await std::exchange(*turn, runtime::JoinHandle()).join();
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
          // A module's first write comes before everything else: the workspace may find it on disk.
          out.write_left = writes->known(out.generated->path);
          if (!out.write_left) out.failures = writes->write(*out.generated, input.change_number).failures;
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
  report_write_failures(backend->client, outcome->failures);
  if (outcome->write_left) {
    *turn = runtime::spawn(
        write_task(backend->build_writes, backend->client, *outcome->generated, input.change_number));
  }
  if (!outcome->generator_errors.empty()) {
    if (!co_await still_holds(*backend, input.uri, *snapshot)) co_return;
    lsp::publish_diagnostics(
        backend->client, input.uri, *input.component_diagnostics,
        bridge::merge_generator_errors(outcome->generator_errors, input.carried_findings));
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
  publish.logic_end = generated.logic_end;
  publish.client = backend->client;
  publish.documents = backend->documents;
  publish.engine = backend->engine;
  publish.change_counter = backend->change_counter;
  publish.reload_marker = backend->reload_marker;
  co_await publish_diagnostics_task(std::move(publish));
}

asio::awaitable<void> publish_diagnostics_task(PublishDiagnosticsInput input) {
  std::optional<std::vector<lsp::Diagnostic>> engine_diagnostics;
  try {
    // Placed on the component's lines beside the engine, so that the loop, which answers the
    // requests sent meanwhile, only publishes them.
    engine_diagnostics = co_await runtime::run_background(
        [task = bridge::DiagnosticsTaskInput{std::move(input.generated_path), input.generated_text,
                                             input.change_counter, input.change_number, input.engine,
                                             input.reload_marker, input.client},
         &input]() mutable -> std::optional<std::vector<lsp::Diagnostic>> {
          std::optional<std::vector<lsp::Diagnostic>> found = bridge::diagnostics_task(std::move(task));
          if (!found) return std::nullopt;
          return bridge::place_engine_diagnostics(std::move(*found), input.generated_text, input.line_map,
                                                  input.spans, *input.snapshot, input.logic_end);
        });
  } catch (const std::exception&) {
    co_return;
  }
  if (!engine_diagnostics) co_return;
  std::vector<lsp::Diagnostic> placed = std::move(*engine_diagnostics);
  {
    // Written while the text is known to be the latest, so that the next change moves them from it.
    auto documents = co_await input.documents->write();
    const std::string* latest = documents->get_text(input.uri);
    if (latest == nullptr || (latest != input.snapshot.get() && *latest != *input.snapshot)) co_return;
    documents->engine_findings.insert_or_assign(input.uri, placed);
  }
  lsp::publish_diagnostics(input.client, input.uri, *input.component_diagnostics,
                           bridge::merge_generator_errors(input.generator_errors, std::move(placed)));
}

}  // namespace kovix::server
