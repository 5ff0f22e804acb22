#include "server/handlers/rename.hpp"

#include <utility>

#include "bridge/rename.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/project_index.hpp"

namespace kovix::server {

namespace {

asio::awaitable<std::optional<std::string>> open_text(std::shared_ptr<Backend> backend, std::string uri) {
  co_return co_await latest_text(*backend, uri);
}

}  // namespace

bridge::RenameServices rename_services(const std::shared_ptr<Backend>& backend) {
  bridge::RenameServices services;
  services.engine = engine_access(*backend);
  services.open_text = [backend](std::string uri) { return open_text(backend, std::move(uri)); };
  services.find_component = [backend](std::filesystem::path root, std::string tag) {
    return with_project(backend->project, std::move(root), FindComponent{std::move(tag)},
                        project_log(*backend));
  };
  return services;
}

asio::awaitable<HandlerResult> handle_rename(std::shared_ptr<Backend> backend, lsp::RenameParams params) {
  const std::string& uri = params.text_document_position.text_document.uri;
  std::optional<std::string> text = co_await latest_text(*backend, uri);
  if (!text) co_return null_answer();
  const bridge::RenameServices services = rename_services(backend);
  features::Renamed renamed =
      co_await bridge::rename(services, uri, *text, params.text_document_position.position, params.new_name);
  if (!renamed) co_return Err(std::move(renamed).error());
  co_return answer_json(renamed.value());
}

}  // namespace kovix::server
