#include "features/semantic_tokens.hpp"

#include <algorithm>

#include "component/vocabulary.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"

namespace kovix::features {
namespace {

// Every `sigil` followed by at least one character accepted by `is_name_char` becomes a token
// over the sigil and the name; the scan goes on after the name.
template <typename NameChar>
void push_sigil_tokens(std::vector<SemanticToken>& tokens, std::uint32_t line_number, std::string_view line,
                       char sigil, NameChar is_name_char, std::uint32_t type) {
  std::size_t k = 0;
  while (k < line.size()) {
    if (line[k] != sigil) {
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    while (end < line.size() && is_name_char(line[end])) ++end;
    if (end > k + 1) {
      push_token(tokens, line_number, line, k, end - k, type);
      k = end;
    } else {
      ++k;
    }
  }
}

bool all_identifier_chars(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return is_identifier_char(c); });
}

}  // namespace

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
    if (sections[n] == Section::Style) {
      push_sigil_tokens(tokens, line_number, line, '@', is_class_name_char, kTokenClass);
    } else if (sections[n] == Section::View) {
      if (const auto word = lsp::first_word(line)) {
        if (all_identifier_chars(word->text) && !is_control_flow_keyword(word->text)) {
          push_token(tokens, line_number, line, word->offset, word->text.size(),
                     component::is_builtin_tag(word->text) ? kTokenKeyword : kTokenFunction);
        }
      }
      push_sigil_tokens(tokens, line_number, line, '@', is_class_name_char, kTokenClass);
      push_sigil_tokens(tokens, line_number, line, '$', is_identifier_char, kTokenVariable);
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
