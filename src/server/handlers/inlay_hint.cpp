#include "server/handlers/inlay_hint.hpp"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/result_mapping.hpp"
#include "bridge/rust_host.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

asio::awaitable<HandlerResult> handle_inlay_hint(std::shared_ptr<Backend> backend,
                                                 lsp::InlayHintParams params) {
  // Whatever the answer, the client now holds hints that a change of the engine's answers outdates.
  backend->hint_refresh->asked();
  std::optional<fs::path> path = lsp::uri_to_path(params.text_document.uri);
  if (!path) co_return null_answer();
  std::optional<EngineCopy> copied = co_await engine_copy(*backend, params.text_document.uri, path);
  if (!copied) co_return null_answer();
  co_return answer_json(co_await bridge::ask_engine_about_module(
      engine_access(*backend), std::move(*path), std::move(copied->text), std::move(copied->theme),
      bridge::questions::inlay_hints,
      [](std::vector<bridge::EngineInlayHint> hints,
         const auto& asked) -> std::optional<std::vector<lsp::InlayHint>> {
        return bridge::place_inlay_hints(hints, asked.generated.line_map, asked.generated.text,
                                         asked.component_text);
      }));
}

}  // namespace kovix::server
