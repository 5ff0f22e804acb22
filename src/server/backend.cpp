#include "server/backend.hpp"

#include <utility>

#include "server/pipeline.hpp"

namespace kovix::server {

std::shared_ptr<Backend> Backend::create(lsp::Client client) {
  auto backend = std::make_shared<Backend>();
  backend->client = std::move(client);
  backend->documents = std::make_shared<runtime::AsyncRwLock<Documents>>();
  backend->engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  backend->project = std::make_shared<runtime::PoisonableMutex<std::optional<Project>>>();
  backend->completion_cache = std::make_shared<runtime::PoisonableMutex<CompletionCache>>();
  backend->change_counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  backend->reload_marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();
  backend->build_writes = std::make_shared<bridge::BuildWrites>();
  backend->generation = std::make_shared<runtime::AsyncRwLock<runtime::JoinHandle>>();
  backend->recheck = std::make_shared<bridge::RecheckClock>();
  backend->turns = std::make_shared<DocumentTurns>();
  backend->hint_refresh = std::make_shared<InlayHintRefresh>();
  // Weak: the engine state must not keep the Backend, and with it a Client, alive.
  std::weak_ptr<Backend> weak = backend;
  auto engine = backend->engine->lock();
  (*engine)->on_ready = [weak](const std::filesystem::path& cargo_root) {
    on_workspace_ready(weak, cargo_root);
  };
  (*engine)->on_sources_changed = [weak] { on_engine_sources_changed(weak); };
  return backend;
}

void ensure_workspace(Backend& backend, const std::filesystem::path& cargo_root,
                      std::optional<std::filesystem::path> warm_up) {
  bridge::ensure_workspace(backend.client, backend.engine, *backend.reload_marker, cargo_root,
                           std::move(warm_up));
}

ProjectLog project_log(const Backend& backend) {
  return [client = backend.client.weak()](std::string_view line) {
    if (std::optional<lsp::Client> open = client.lock()) lsp::log_message(*open, lsp::kMessageWarning, line);
  };
}

}  // namespace kovix::server
