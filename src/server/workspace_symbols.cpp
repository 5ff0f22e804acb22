#include "server/workspace_symbols.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "component/project_config.hpp"
#include "protocol/records.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/project_index.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_workspace_symbol(std::shared_ptr<Backend> backend,
                                                       lsp::WorkspaceSymbolParams params) {
  std::optional<fs::path> root;
  {
    auto documents = co_await backend->documents->read();
    if (documents->texts.empty()) co_return null_answer();
    auto path = lsp::uri_to_path(documents->texts.begin()->first);
    if (!path) co_return null_answer();
    root = component::find_workspace_root(*path);
    if (!root) root = component::find_kovix_root(*path);
    if (!root) co_return null_answer();
  }

  auto symbols = co_await with_project(backend->project, std::move(*root),
                                       WorkspaceSymbols{std::move(params.query)}, project_log(*backend));
  if (!symbols) co_return null_answer();
  co_return answer_json(*symbols);
}

}  // namespace kovix::server
