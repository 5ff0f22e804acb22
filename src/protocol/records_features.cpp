// Member tables of the request parameters and answers of the editor features.

#include "protocol/decode_table.hpp"
#include "protocol/records.hpp"
#include "protocol/records_mixins.hpp"

namespace kovix::lsp {

namespace table {

template <>
struct Record<CompletionContext> {
  static constexpr std::string_view kName = "CompletionContext";
  static constexpr auto kFields =
      std::tuple{member("triggerKind", &CompletionContext::trigger_kind),
                 member("triggerCharacter", &CompletionContext::trigger_character)};
};
template <>
struct Record<CompletionParams> {
  static constexpr std::string_view kName = "CompletionParams";
  static constexpr auto kFields = std::tuple{flatten(&CompletionParams::text_document_position),
                                             flatten(&CompletionParams::work_done_progress_params),
                                             flatten(&CompletionParams::partial_result_params),
                                             member("context", &CompletionParams::context)};
};
template <>
struct Record<CompletionItemLabelDetails> {
  static constexpr std::string_view kName = "CompletionItemLabelDetails";
  static constexpr auto kFields = std::tuple{member("detail", &CompletionItemLabelDetails::detail),
                                             member("description", &CompletionItemLabelDetails::description)};
};
template <>
struct Record<InsertReplaceEdit> {
  static constexpr std::string_view kName = "InsertReplaceEdit";
  static constexpr auto kFields = std::tuple{member("newText", &InsertReplaceEdit::new_text),
                                             member("insert", &InsertReplaceEdit::insert),
                                             member("replace", &InsertReplaceEdit::replace)};
};
template <>
struct Record<CompletionItem> {
  static constexpr std::string_view kName = "CompletionItem";
  static constexpr auto kFields =
      std::tuple{member("label", &CompletionItem::label),
                 member("labelDetails", &CompletionItem::label_details),
                 member("kind", &CompletionItem::kind),
                 member("detail", &CompletionItem::detail),
                 member("documentation", &CompletionItem::documentation),
                 member("deprecated", &CompletionItem::deprecated),
                 member("preselect", &CompletionItem::preselect),
                 member("sortText", &CompletionItem::sort_text),
                 member("filterText", &CompletionItem::filter_text),
                 member("insertText", &CompletionItem::insert_text),
                 member("insertTextFormat", &CompletionItem::insert_text_format),
                 member("insertTextMode", &CompletionItem::insert_text_mode),
                 member("textEdit", &CompletionItem::text_edit),
                 member("additionalTextEdits", &CompletionItem::additional_text_edits),
                 member("command", &CompletionItem::command),
                 member("commitCharacters", &CompletionItem::commit_characters),
                 member("data", &CompletionItem::data),
                 member("tags", &CompletionItem::tags)};
};
template <>
struct Record<HoverParams> {
  static constexpr std::string_view kName = "HoverParams";
  static constexpr auto kFields = std::tuple{flatten(&HoverParams::text_document_position_params),
                                             flatten(&HoverParams::work_done_progress_params)};
};
template <>
struct Record<Hover> {
  static constexpr std::string_view kName = "Hover";
  static constexpr auto kFields =
      std::tuple{member("contents", &Hover::contents), member("range", &Hover::range)};
};
template <>
struct Record<ParameterInformation> {
  static constexpr std::string_view kName = "ParameterInformation";
  static constexpr auto kFields = std::tuple{member("label", &ParameterInformation::label),
                                             member("documentation", &ParameterInformation::documentation)};
};
template <>
struct Record<SignatureInformation> {
  static constexpr std::string_view kName = "SignatureInformation";
  static constexpr auto kFields =
      std::tuple{member("label", &SignatureInformation::label),
                 member("documentation", &SignatureInformation::documentation),
                 member("parameters", &SignatureInformation::parameters),
                 member("activeParameter", &SignatureInformation::active_parameter)};
};
template <>
struct Record<SignatureHelp> {
  static constexpr std::string_view kName = "SignatureHelp";
  static constexpr auto kFields = std::tuple{member("signatures", &SignatureHelp::signatures),
                                             member("activeSignature", &SignatureHelp::active_signature),
                                             member("activeParameter", &SignatureHelp::active_parameter)};
};
template <>
struct Record<SignatureHelpContext> {
  static constexpr std::string_view kName = "SignatureHelpContext";
  static constexpr auto kFields =
      std::tuple{member("triggerKind", &SignatureHelpContext::trigger_kind),
                 member("triggerCharacter", &SignatureHelpContext::trigger_character),
                 member("isRetrigger", &SignatureHelpContext::is_retrigger),
                 member("activeSignatureHelp", &SignatureHelpContext::active_signature_help)};
};
template <>
struct Record<SignatureHelpParams> {
  static constexpr std::string_view kName = "SignatureHelpParams";
  static constexpr auto kFields = std::tuple{member("context", &SignatureHelpParams::context),
                                             flatten(&SignatureHelpParams::text_document_position_params),
                                             flatten(&SignatureHelpParams::work_done_progress_params)};
};
template <>
struct Record<GotoDefinitionParams> {
  static constexpr std::string_view kName = "GotoDefinitionParams";
  static constexpr auto kFields = std::tuple{flatten(&GotoDefinitionParams::text_document_position_params),
                                             flatten(&GotoDefinitionParams::work_done_progress_params),
                                             flatten(&GotoDefinitionParams::partial_result_params)};
};
template <>
struct Record<InlayHintParams> {
  static constexpr std::string_view kName = "InlayHintParams";
  static constexpr auto kFields = std::tuple{flatten(&InlayHintParams::work_done_progress_params),
                                             member("textDocument", &InlayHintParams::text_document),
                                             member("range", &InlayHintParams::range)};
};
template <>
struct Record<InlayHintLabelPart> {
  static constexpr std::string_view kName = "InlayHintLabelPart";
  static constexpr auto kFields = std::tuple{
      member("value", &InlayHintLabelPart::value), member("tooltip", &InlayHintLabelPart::tooltip),
      member("location", &InlayHintLabelPart::location), member("command", &InlayHintLabelPart::command)};
};
template <>
struct Record<InlayHint> {
  static constexpr std::string_view kName = "InlayHint";
  static constexpr auto kFields = std::tuple{member("position", &InlayHint::position),
                                             member("label", &InlayHint::label),
                                             member("kind", &InlayHint::kind),
                                             member("textEdits", &InlayHint::text_edits),
                                             member("tooltip", &InlayHint::tooltip),
                                             member("paddingLeft", &InlayHint::padding_left),
                                             member("paddingRight", &InlayHint::padding_right),
                                             member("data", &InlayHint::data)};
};
template <>
struct Record<ReferenceContext> {
  static constexpr std::string_view kName = "ReferenceContext";
  static constexpr auto kFields =
      std::tuple{member("includeDeclaration", &ReferenceContext::include_declaration)};
};
template <>
struct Record<ReferenceParams> {
  static constexpr std::string_view kName = "ReferenceParams";
  static constexpr auto kFields = std::tuple{
      flatten(&ReferenceParams::text_document_position), flatten(&ReferenceParams::work_done_progress_params),
      flatten(&ReferenceParams::partial_result_params), member("context", &ReferenceParams::context)};
};
template <>
struct Record<DocumentHighlightParams> {
  static constexpr std::string_view kName = "DocumentHighlightParams";
  static constexpr auto kFields = std::tuple{flatten(&DocumentHighlightParams::text_document_position_params),
                                             flatten(&DocumentHighlightParams::work_done_progress_params),
                                             flatten(&DocumentHighlightParams::partial_result_params)};
};
template <>
struct Record<DocumentHighlight> {
  static constexpr std::string_view kName = "DocumentHighlight";
  static constexpr auto kFields =
      std::tuple{member("range", &DocumentHighlight::range), member("kind", &DocumentHighlight::kind)};
};
template <>
struct Record<RenameParams> {
  static constexpr std::string_view kName = "RenameParams";
  static constexpr auto kFields =
      std::tuple{flatten(&RenameParams::text_document_position), member("newName", &RenameParams::new_name),
                 flatten(&RenameParams::work_done_progress_params)};
};
template <>
struct Record<FormattingOptions> {
  static constexpr std::string_view kName = "FormattingOptions";
  static constexpr auto kFields =
      std::tuple{member("tabSize", &FormattingOptions::tab_size),
                 member("insertSpaces", &FormattingOptions::insert_spaces),
                 flatten_map(&FormattingOptions::properties),
                 member("trimTrailingWhitespace", &FormattingOptions::trim_trailing_whitespace),
                 member("insertFinalNewline", &FormattingOptions::insert_final_newline),
                 member("trimFinalNewlines", &FormattingOptions::trim_final_newlines)};
};
template <>
struct Record<DocumentFormattingParams> {
  static constexpr std::string_view kName = "DocumentFormattingParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &DocumentFormattingParams::text_document),
                                             member("options", &DocumentFormattingParams::options),
                                             flatten(&DocumentFormattingParams::work_done_progress_params)};
};
template <>
struct Record<DocumentRangeFormattingParams> {
  static constexpr std::string_view kName = "DocumentRangeFormattingParams";
  static constexpr auto kFields =
      std::tuple{member("textDocument", &DocumentRangeFormattingParams::text_document),
                 member("range", &DocumentRangeFormattingParams::range),
                 member("options", &DocumentRangeFormattingParams::options),
                 flatten(&DocumentRangeFormattingParams::work_done_progress_params)};
};
template <>
struct Record<CodeActionContext> {
  static constexpr std::string_view kName = "CodeActionContext";
  static constexpr auto kFields = std::tuple{member("diagnostics", &CodeActionContext::diagnostics),
                                             member("only", &CodeActionContext::only),
                                             member("triggerKind", &CodeActionContext::trigger_kind)};
};
template <>
struct Record<CodeActionParams> {
  static constexpr std::string_view kName = "CodeActionParams";
  static constexpr auto kFields = std::tuple{
      member("textDocument", &CodeActionParams::text_document), member("range", &CodeActionParams::range),
      member("context", &CodeActionParams::context), flatten(&CodeActionParams::work_done_progress_params),
      flatten(&CodeActionParams::partial_result_params)};
};
template <>
struct Record<CodeActionDisabled> {
  static constexpr std::string_view kName = "CodeActionDisabled";
  static constexpr auto kFields = std::tuple{member("reason", &CodeActionDisabled::reason)};
};
template <>
struct Record<CodeAction> {
  static constexpr std::string_view kName = "CodeAction";
  static constexpr auto kFields = std::tuple{member("title", &CodeAction::title),
                                             member("kind", &CodeAction::kind),
                                             member("diagnostics", &CodeAction::diagnostics),
                                             member("edit", &CodeAction::edit),
                                             member("command", &CodeAction::command),
                                             member("isPreferred", &CodeAction::is_preferred),
                                             member("disabled", &CodeAction::disabled),
                                             member("data", &CodeAction::data)};
};
template <>
struct Record<CodeLensParams> {
  static constexpr std::string_view kName = "CodeLensParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &CodeLensParams::text_document),
                                             flatten(&CodeLensParams::work_done_progress_params),
                                             flatten(&CodeLensParams::partial_result_params)};
};
template <>
struct Record<CodeLens> {
  static constexpr std::string_view kName = "CodeLens";
  static constexpr auto kFields =
      std::tuple{member("range", &CodeLens::range), member("command", &CodeLens::command),
                 member("data", &CodeLens::data)};
};
template <>
struct Record<SelectionRangeParams> {
  static constexpr std::string_view kName = "SelectionRangeParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &SelectionRangeParams::text_document),
                                             member("positions", &SelectionRangeParams::positions),
                                             flatten(&SelectionRangeParams::work_done_progress_params),
                                             flatten(&SelectionRangeParams::partial_result_params)};
};
template <>
struct Record<SelectionRange> {
  static constexpr std::string_view kName = "SelectionRange";
  static constexpr auto kFields =
      std::tuple{member("range", &SelectionRange::range), member("parent", &SelectionRange::parent)};
};
template <>
struct Record<FoldingRangeParams> {
  static constexpr std::string_view kName = "FoldingRangeParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &FoldingRangeParams::text_document),
                                             flatten(&FoldingRangeParams::work_done_progress_params),
                                             flatten(&FoldingRangeParams::partial_result_params)};
};
template <>
struct Record<FoldingRange> {
  static constexpr std::string_view kName = "FoldingRange";
  static constexpr auto kFields = std::tuple{member("startLine", &FoldingRange::start_line),
                                             member("startCharacter", &FoldingRange::start_character),
                                             member("endLine", &FoldingRange::end_line),
                                             member("endCharacter", &FoldingRange::end_character),
                                             member("kind", &FoldingRange::kind),
                                             member("collapsedText", &FoldingRange::collapsed_text)};
};
template <>
struct Record<DocumentColorParams> {
  static constexpr std::string_view kName = "DocumentColorParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &DocumentColorParams::text_document),
                                             flatten(&DocumentColorParams::work_done_progress_params),
                                             flatten(&DocumentColorParams::partial_result_params)};
};
template <>
struct Record<Color> {
  static constexpr std::string_view kName = "Color";
  static constexpr auto kFields = std::tuple{member("red", &Color::red), member("green", &Color::green),
                                             member("blue", &Color::blue), member("alpha", &Color::alpha)};
};
template <>
struct Record<ColorInformation> {
  static constexpr std::string_view kName = "ColorInformation";
  static constexpr auto kFields =
      std::tuple{member("range", &ColorInformation::range), member("color", &ColorInformation::color)};
};
template <>
struct Record<ColorPresentationParams> {
  static constexpr std::string_view kName = "ColorPresentationParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &ColorPresentationParams::text_document),
                                             member("color", &ColorPresentationParams::color),
                                             member("range", &ColorPresentationParams::range),
                                             flatten(&ColorPresentationParams::work_done_progress_params),
                                             flatten(&ColorPresentationParams::partial_result_params)};
};
template <>
struct Record<ColorPresentation> {
  static constexpr std::string_view kName = "ColorPresentation";
  static constexpr auto kFields = std::tuple{
      member("label", &ColorPresentation::label), member("textEdit", &ColorPresentation::text_edit),
      member("additionalTextEdits", &ColorPresentation::additional_text_edits)};
};
template <>
struct Record<DocumentSymbolParams> {
  static constexpr std::string_view kName = "DocumentSymbolParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &DocumentSymbolParams::text_document),
                                             flatten(&DocumentSymbolParams::work_done_progress_params),
                                             flatten(&DocumentSymbolParams::partial_result_params)};
};
template <>
struct Record<DocumentSymbol> {
  static constexpr std::string_view kName = "DocumentSymbol";
  static constexpr auto kFields = std::tuple{member("name", &DocumentSymbol::name),
                                             member("detail", &DocumentSymbol::detail),
                                             member("kind", &DocumentSymbol::kind),
                                             member("tags", &DocumentSymbol::tags),
                                             member("deprecated", &DocumentSymbol::deprecated),
                                             member("range", &DocumentSymbol::range),
                                             member("selectionRange", &DocumentSymbol::selection_range),
                                             member("children", &DocumentSymbol::children)};
};
template <>
struct Record<SymbolInformation> {
  static constexpr std::string_view kName = "SymbolInformation";
  static constexpr auto kFields = std::tuple{member("name", &SymbolInformation::name),
                                             member("kind", &SymbolInformation::kind),
                                             member("tags", &SymbolInformation::tags),
                                             member("deprecated", &SymbolInformation::deprecated),
                                             member("location", &SymbolInformation::location),
                                             member("containerName", &SymbolInformation::container_name)};
};
template <>
struct Record<WorkspaceSymbolParams> {
  static constexpr std::string_view kName = "WorkspaceSymbolParams";
  static constexpr auto kFields = std::tuple{flatten(&WorkspaceSymbolParams::partial_result_params),
                                             flatten(&WorkspaceSymbolParams::work_done_progress_params),
                                             member("query", &WorkspaceSymbolParams::query)};
};
template <>
struct Record<SemanticTokensParams> {
  static constexpr std::string_view kName = "SemanticTokensParams";
  static constexpr auto kFields = std::tuple{flatten(&SemanticTokensParams::work_done_progress_params),
                                             flatten(&SemanticTokensParams::partial_result_params),
                                             member("textDocument", &SemanticTokensParams::text_document)};
};
template <>
struct Record<SemanticTokens> {
  static constexpr std::string_view kName = "SemanticTokens";
  static constexpr auto kFields =
      std::tuple{member("resultId", &SemanticTokens::result_id), member("data", &SemanticTokens::data)};
};
template <>
struct Record<DocumentLinkParams> {
  static constexpr std::string_view kName = "DocumentLinkParams";
  static constexpr auto kFields = std::tuple{member("textDocument", &DocumentLinkParams::text_document),
                                             flatten(&DocumentLinkParams::work_done_progress_params),
                                             flatten(&DocumentLinkParams::partial_result_params)};
};
template <>
struct Record<DocumentLink> {
  static constexpr std::string_view kName = "DocumentLink";
  static constexpr auto kFields =
      std::tuple{member("range", &DocumentLink::range), uri("target", &DocumentLink::target),
                 member("tooltip", &DocumentLink::tooltip), member("data", &DocumentLink::data)};
};

}  // namespace table

KOVIX_TABLE_RECORD(CompletionContext)
KOVIX_TABLE_RECORD(CompletionParams)
KOVIX_TABLE_RECORD(CompletionItemLabelDetails)
KOVIX_TABLE_RECORD(InsertReplaceEdit)
KOVIX_TABLE_RECORD(CompletionItem)
KOVIX_TABLE_RECORD(HoverParams)
KOVIX_TABLE_RECORD(Hover)
KOVIX_TABLE_RECORD(ParameterInformation)
KOVIX_TABLE_RECORD(SignatureInformation)
KOVIX_TABLE_RECORD(SignatureHelp)
KOVIX_TABLE_RECORD(SignatureHelpContext)
KOVIX_TABLE_RECORD(SignatureHelpParams)
KOVIX_TABLE_RECORD(GotoDefinitionParams)
KOVIX_TABLE_RECORD(InlayHintParams)
KOVIX_TABLE_RECORD(InlayHintLabelPart)
KOVIX_TABLE_RECORD(InlayHint)
KOVIX_TABLE_RECORD(ReferenceContext)
KOVIX_TABLE_RECORD(ReferenceParams)
KOVIX_TABLE_RECORD(DocumentHighlightParams)
KOVIX_TABLE_RECORD(DocumentHighlight)
KOVIX_TABLE_RECORD(RenameParams)
KOVIX_TABLE_RECORD(FormattingOptions)
KOVIX_TABLE_RECORD(DocumentFormattingParams)
KOVIX_TABLE_RECORD(DocumentRangeFormattingParams)
KOVIX_TABLE_RECORD(CodeActionContext)
KOVIX_TABLE_RECORD(CodeActionParams)
KOVIX_TABLE_RECORD(CodeActionDisabled)
KOVIX_TABLE_RECORD(CodeAction)
KOVIX_TABLE_RECORD(CodeLensParams)
KOVIX_TABLE_RECORD(CodeLens)
KOVIX_TABLE_RECORD(SelectionRangeParams)
KOVIX_TABLE_RECORD(SelectionRange)
KOVIX_TABLE_RECORD(FoldingRangeParams)
KOVIX_TABLE_RECORD(FoldingRange)
KOVIX_TABLE_RECORD(DocumentColorParams)
KOVIX_TABLE_RECORD(Color)
KOVIX_TABLE_RECORD(ColorInformation)
KOVIX_TABLE_RECORD(ColorPresentationParams)
KOVIX_TABLE_RECORD(ColorPresentation)
KOVIX_TABLE_RECORD(DocumentSymbolParams)
KOVIX_TABLE_RECORD(DocumentSymbol)
KOVIX_TABLE_RECORD(SymbolInformation)
KOVIX_TABLE_RECORD(WorkspaceSymbolParams)
KOVIX_TABLE_RECORD(SemanticTokensParams)
KOVIX_TABLE_RECORD(SemanticTokens)
KOVIX_TABLE_RECORD(DocumentLinkParams)
KOVIX_TABLE_RECORD(DocumentLink)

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

// The tokens travel as one flat array, five numbers per token.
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
