#include "server/handlers/prepare_rename.hpp"

#include <optional>
#include <string>

#include "features/occurrences.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "server/handlers/answer.hpp"
#include "server/handlers/preamble.hpp"

namespace kovix::server {

asio::awaitable<HandlerResult> handle_prepare_rename(std::shared_ptr<Backend> backend,
                                                     lsp::TextDocumentPositionParams params) {
  std::optional<std::string> text = co_await latest_text(*backend, params.text_document.uri);
  if (!text) co_return null_answer();
  co_return answer_json(prepare_rename_range(*text, params.position));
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
