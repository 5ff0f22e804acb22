#include "server/handlers/document_features.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "component/project_config.hpp"
#include "features/code_actions.hpp"
#include "features/colors.hpp"
#include "features/folding.hpp"
#include "features/selection_range.hpp"
#include "features/semantic_tokens.hpp"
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

asio::awaitable<HandlerResult> handle_code_action(std::shared_ptr<Backend> backend,
                                                  lsp::CodeActionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  std::vector<lsp::CodeAction> actions =
      features::code_actions(*text, params.text_document.uri, params.context.diagnostics);
  if (actions.empty()) co_return null_answer();
  co_return answer_json(actions);
}

asio::awaitable<HandlerResult> handle_code_lens(std::shared_ptr<Backend> backend,
                                                lsp::CodeLensParams params) {
  const std::string& uri = params.text_document.uri;
  std::optional<lsp::JsonText> lenses =
      co_await on_last_parse_pooled(*backend, uri, [uri](const ParsedDocument& parsed) {
        return answer_json(features::preview_code_lenses(parsed.component, uri));
      });
  co_return lenses.value_or(null_answer());
}

asio::awaitable<HandlerResult> handle_selection_range(std::shared_ptr<Backend> backend,
                                                      lsp::SelectionRangeParams params) {
  std::optional<lsp::JsonText> ranges = co_await on_latest_text_pooled(
      *backend, params.text_document.uri, [positions = std::move(params.positions)](const std::string& text) {
        return answer_json(features::selection_ranges(text, positions));
      });
  co_return ranges.value_or(null_answer());
}

asio::awaitable<HandlerResult> handle_folding_range(std::shared_ptr<Backend> backend,
                                                    lsp::FoldingRangeParams params) {
  std::optional<lsp::JsonText> ranges =
      co_await on_latest_text_pooled(*backend, params.text_document.uri, [](const std::string& text) {
        return answer_json(features::folding_ranges(text));
      });
  co_return ranges.value_or(null_answer());
}

asio::awaitable<HandlerResult> handle_document_color(std::shared_ptr<Backend> backend,
                                                     lsp::DocumentColorParams params) {
  std::optional<lsp::JsonText> colors =
      co_await on_last_parse_pooled(*backend, params.text_document.uri, [](const ParsedDocument& parsed) {
        return answer_json(features::document_colors(parsed.component, parsed.text));
      });
  co_return colors.value_or(empty_list_answer());
}

std::vector<lsp::ColorPresentation> color_presentation(const lsp::ColorPresentationParams& params) {
  return {lsp::ColorPresentation{features::color_to_hex(params.color), std::nullopt, std::nullopt}};
}

asio::awaitable<HandlerResult> handle_color_presentation(std::shared_ptr<Backend>,
                                                         lsp::ColorPresentationParams params) {
  co_return answer_json(color_presentation(params));
}

asio::awaitable<HandlerResult> handle_document_symbol(std::shared_ptr<Backend> backend,
                                                      lsp::DocumentSymbolParams params) {
  std::optional<lsp::JsonText> symbols =
      co_await on_last_parse_pooled(*backend, params.text_document.uri, [](const ParsedDocument& parsed) {
        return answer_json(features::document_symbols(parsed.component, parsed.text));
      });
  co_return symbols.value_or(null_answer());
}

asio::awaitable<HandlerResult> handle_semantic_tokens(std::shared_ptr<Backend> backend,
                                                      lsp::SemanticTokensParams params) {
  std::optional<lsp::JsonText> tokens =
      co_await on_latest_text_pooled(*backend, params.text_document.uri, [](const std::string& text) {
        const std::vector<std::uint32_t> numbers = features::semantic_tokens(text);
        lsp::SemanticTokens out;
        out.data.reserve(numbers.size() / 5);
        for (std::size_t i = 0; i + 5 <= numbers.size(); i += 5) {
          out.data.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3], numbers[i + 4]});
        }
        return answer_json(out);
      });
  co_return tokens.value_or(null_answer());
}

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
