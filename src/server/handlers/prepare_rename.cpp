#include "server/handlers/prepare_rename.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "features/occurrences.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"
#include "server/handlers/rename.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  const lsp::Position at = params.position;
  std::optional<lsp::Range> range = prepare_rename_range(*text, at);
  // A Rust name the engine finds declared in a library is refused here already, before the
  // editor asks for the new name.
  const bool markup_name = features::class_at(*text, at.line, at.character) ||
                           features::signal_at(*text, at.line, at.character) ||
                           features::element_at(*text, at.line, at.character);
  if (range && !markup_name) {
    if (std::optional<std::filesystem::path> path = lsp::uri_to_path(params.text_document.uri)) {
      std::optional<std::string> theme = theme_of(settings_for(path));
      if (auto refusal = co_await library_refusal(backend, *path, *text, theme, at))
        co_return Err(std::move(*refusal));
    }
  }
  co_return answer_json(range);
}

std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position at) {
  if (features::class_at(text, at.line, at.character))
    return features::class_range_at(text, at.line, at.character);
  if (features::signal_at(text, at.line, at.character))
    return features::name_range_at(text, at.line, at.character);
  if (features::element_at(text, at.line, at.character)) {
    return features::element_range_at(text, at.line, at.character);
  }
  // A header line holds no Rust code, whatever the section it opens.
  const features::Section section = features::section_at_line(text, at.line);
  if (section != features::Section::Logic && section != features::Section::View) return std::nullopt;
  if (features::is_header_line_at(text, at.line)) return std::nullopt;
  std::optional<std::string_view> line = lsp::line_text(text, at.line);
  if (!line) return std::nullopt;
  // line_text keeps a carriage return before the line feed; a CRLF line ends before it.
  if (line->ends_with('\r')) line->remove_suffix(1);
  std::optional<lsp::Word> word = lsp::word_at(*line, at.character);
  if (!word) return std::nullopt;
  return lsp::line_range(at.line, *line, word->offset, word->text.size());
}

}  // namespace kovix::server
