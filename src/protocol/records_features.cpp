// The conversions of the request parameters and answers of the editor features
// (records_features.def).

#include "protocol/decode_table.hpp"
#include "protocol/records.hpp"
#include "protocol/records_tables.hpp"

namespace kovix::lsp {

// clang-format off
#define KOVIX_RECORD_PASS_DEFINITIONS
#include "protocol/record_pass.hpp"
#include "protocol/records_features.def"
#undef KOVIX_RECORD_PASS_DEFINITIONS
#include "protocol/record_pass.hpp"
// clang-format on

KOVIX_UNTAGGED(CompletionTextEdit, TextEdit, InsertReplaceEdit)
KOVIX_UNTAGGED(HoverContents, std::vector<MarkedString>, MarkedString, MarkupContent)
KOVIX_UNTAGGED(ParameterLabel, std::string, std::array<std::uint32_t, 2>)
KOVIX_UNTAGGED(GotoDefinitionResponse, Location, std::vector<Location>, std::vector<LocationLink>)
KOVIX_UNTAGGED(InlayHintLabelPartTooltip, std::string, MarkupContent)
KOVIX_UNTAGGED(InlayHintLabel, std::string, std::vector<InlayHintLabelPart>)
KOVIX_UNTAGGED(InlayHintTooltip, std::string, MarkupContent)
KOVIX_UNTAGGED(FormattingProperty, bool, std::int32_t, std::string)
KOVIX_UNTAGGED(CodeActionOrCommand, Command, CodeAction)
KOVIX_UNTAGGED(DocumentSymbolResponse, std::vector<SymbolInformation>, std::vector<DocumentSymbol>)

// The tokens travel as one flat array, five numbers per token: every member of a token.
static_assert(table::aggregate_member_count<SemanticToken>() == 5, "a token's members are written below");
bool from_json(const Json& j, SemanticTokenData& out, Decoder& d) {
  std::vector<std::uint32_t> numbers;
  if (!from_json(j, numbers, d)) return false;
  if (numbers.size() % 5 != 0) return d.fail("Length is not divisible by 5");
  out.clear();
  for (std::size_t i = 0; i < numbers.size(); i += 5) {
    out.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3], numbers[i + 4]});
  }
  return true;
}

Json to_json(const SemanticTokenData& value) {
  Json out = Json::array();
  for (const SemanticToken& t : value) {
    out.push_back(t.delta_line);
    out.push_back(t.delta_start);
    out.push_back(t.length);
    out.push_back(t.token_type);
    out.push_back(t.token_modifiers_bitset);
  }
  return out;
}

void append_value(std::string& out, const SemanticTokenData& value) {
  out.push_back('[');
  bool first = true;
  for (const SemanticToken& t : value) {
    for (std::uint32_t number :
         {t.delta_line, t.delta_start, t.length, t.token_type, t.token_modifiers_bitset}) {
      if (!first) out.push_back(',');
      first = false;
      append_json_unsigned(out, number);
    }
  }
  out.push_back(']');
}

}  // namespace kovix::lsp
