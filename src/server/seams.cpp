#include "server/seams.hpp"

#include "server/backend.hpp"

namespace kovix::server {

void close_document(Documents&, std::string_view) {}

asio::awaitable<std::vector<lsp::Diagnostic>> on_document_change(std::shared_ptr<Backend>, std::string,
                                                                 std::string) {
  co_return std::vector<lsp::Diagnostic>{};
}

void ensure_workspace(Backend&, const std::filesystem::path&, std::optional<std::filesystem::path>) {}

void mark_reload_needed(runtime::PoisonableMutex<ReloadMarker>& marker) {
  auto guard = marker.lock();
  if (guard.ok() && !guard.value()->has_value()) **guard = std::chrono::steady_clock::now();
}

void refresh_files_task(std::shared_ptr<runtime::PoisonableMutex<EngineState>>,
                        std::shared_ptr<runtime::PoisonableMutex<ReloadMarker>>,
                        std::vector<std::filesystem::path>) {}

void file_events_task(std::shared_ptr<runtime::PoisonableMutex<std::optional<Project>>>,
                      std::vector<ComponentFileEvent>) {}

}  // namespace kovix::server
