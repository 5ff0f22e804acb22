#include "features/semantic_tokens.hpp"

#include <algorithm>

#include "component/vocabulary.hpp"
#include "features/occurrences.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::features {

void push_token(std::vector<SemanticToken>& tokens, std::uint32_t line, std::string_view line_text,
                std::size_t byte_start, std::size_t byte_length, std::uint32_t type) {
  const std::uint32_t start = byte_to_column(line_text, byte_start);
  const std::uint32_t end = byte_to_column(line_text, byte_start + byte_length);
  tokens.push_back({line, start, end - start, type});
}

std::vector<std::uint32_t> semantic_tokens(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  std::vector<SemanticToken> tokens;
  for (std::size_t n = 0; n < lines.size() && n < sections.size(); ++n) {
    const std::string_view line = lines[n];
    const auto line_number = static_cast<std::uint32_t>(n);
    const Section section = sections[n];
    if (section != Section::Style && section != Section::View) continue;
    // A reference's token covers its sign and its name.
    for (const LineReference& ref : class_references(line)) {
      push_token(tokens, line_number, line, ref.offset - 1, ref.name.size() + 1, kTokenClass);
    }
    if (section != Section::View) continue;
    for (const LineReference& ref : dollar_references(line)) {
      push_token(tokens, line_number, line, ref.offset, ref.name.size() + 1, kTokenVariable);
    }
    if (const auto word = lsp::first_word(line); word && is_element_word(word->text)) {
      push_token(tokens, line_number, line, word->offset, word->text.size(),
                 component::is_builtin_tag(word->text) ? kTokenKeyword : kTokenFunction);
    }
  }
  std::stable_sort(tokens.begin(), tokens.end(), [](const SemanticToken& a, const SemanticToken& b) {
    return a.line != b.line ? a.line < b.line : a.start < b.start;
  });

  std::vector<std::uint32_t> data;
  data.reserve(tokens.size() * 5);
  std::uint32_t previous_line = 0;
  std::uint32_t previous_start = 0;
  for (const SemanticToken& token : tokens) {
    const bool same_line = token.line == previous_line;
    data.push_back(token.line - previous_line);
    data.push_back(same_line ? token.start - previous_start : token.start);
    data.push_back(token.length);
    data.push_back(token.type);
    data.push_back(0);
    previous_line = token.line;
    previous_start = token.start;
  }
  return data;
}

}  // namespace kovix::features
