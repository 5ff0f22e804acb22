#include "server/handlers/document_link.hpp"

#include <filesystem>
#include <optional>
#include <vector>

#include "component/project_config.hpp"
#include "features/symbols.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "support/paths.hpp"

namespace kovix::server {

namespace fs = std::filesystem;

namespace {

// The directory image sources are resolved against; none without a path or a parent.
std::optional<fs::path> link_base(const fs::path& path) {
  if (std::optional<fs::path> project = component::find_kovix_root(path))
    return component::assets_dir(*project);
  return parent_dir(path);
}

}  // namespace

asio::awaitable<HandlerResult> handle_document_link(std::shared_ptr<Backend> backend,
                                                    lsp::DocumentLinkParams params) {
  std::optional<fs::path> path = lsp::uri_to_path(params.text_document.uri);
  if (!path) co_return null_answer();
  // The document first: a request for one that is not open costs no walk and no read of kovix.toml.
  std::optional<lsp::JsonText> links =
      co_await on_last_parse_pooled(*backend, params.text_document.uri, [path](const ParsedDocument& parsed) {
        std::optional<fs::path> base = link_base(*path);
        if (!base) return null_answer();
        std::vector<lsp::DocumentLink> found;
        lsp::PositionIndex positions(parsed.text);
        features::document_links(parsed.component.view, positions, *base, found);
        for (const component::PreviewSection& preview : parsed.component.previews) {
          features::document_links(preview.body, positions, *base, found);
        }
        return answer_json(found);
      });
  co_return links.value_or(null_answer());
}

}  // namespace kovix::server
