#pragma once
// The Language Server Protocol records the server reads and writes (LSP 3.17), mirroring the
// protocol's published types member for member: the parameters of every request and document
// notification the server handles, and every answer it sends.
//
// Each record has `from_json(const Json&, T&, Decoder&)` (the rules are in decode_table.hpp) and
// `to_json(const T&)`; `Json j = record;` works too. Members are in the protocol's order of
// declaration, which is also the order of a record's array form. URIs are kept as the text the
// client sent; members holding one are checked against RFC 3986 when decoded.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/decode.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/position.hpp"

namespace kovix::lsp {

// ---------------------------------------------------------------------------------------------
// Enumerations. The numeric ones are open: any i32 is accepted and kept.

enum class DiagnosticSeverity : std::int32_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };
enum class DiagnosticTag : std::int32_t { Unnecessary = 1, Deprecated = 2 };
enum class CompletionItemKind : std::int32_t {
  Text = 1,
  Method,
  Function,
  Constructor,
  Field,
  Variable,
  Class,
  Interface,
  Module,
  Property,
  Unit,
  Value,
  Enum,
  Keyword,
  Snippet,
  Color,
  File,
  Reference,
  Folder,
  EnumMember,
  Constant,
  Struct,
  Event,
  Operator,
  TypeParameter,
};
enum class CompletionItemTag : std::int32_t { Deprecated = 1 };
enum class CompletionTriggerKind : std::int32_t {
  Invoked = 1,
  TriggerCharacter = 2,
  TriggerForIncompleteCompletions = 3
};
enum class InsertTextFormat : std::int32_t { PlainText = 1, Snippet = 2 };
enum class InsertTextMode : std::int32_t { AsIs = 1, AdjustIndentation = 2 };
enum class SignatureHelpTriggerKind : std::int32_t { Invoked = 1, TriggerCharacter = 2, ContentChange = 3 };
enum class InlayHintKind : std::int32_t { Type = 1, Parameter = 2 };
enum class DocumentHighlightKind : std::int32_t { Text = 1, Read = 2, Write = 3 };
enum class CodeActionTriggerKind : std::int32_t { Invoked = 1, Automatic = 2 };
enum class SymbolKind : std::int32_t {
  File = 1,
  Module,
  Namespace,
  Package,
  Class,
  Method,
  Property,
  Field,
  Constructor,
  Enum,
  Interface,
  Function,
  Variable,
  Constant,
  String,
  Number,
  Boolean,
  Array,
  Object,
  Key,
  Null,
  EnumMember,
  Struct,
  Event,
  Operator,
  TypeParameter,
};
enum class SymbolTag : std::int32_t { Deprecated = 1 };
enum class FileChangeType : std::int32_t { Created = 1, Changed = 2, Deleted = 3 };

template <typename E>
inline constexpr bool kIntegerEnum = false;
template <>
inline constexpr bool kIntegerEnum<DiagnosticSeverity> = true;
template <>
inline constexpr bool kIntegerEnum<DiagnosticTag> = true;
template <>
inline constexpr bool kIntegerEnum<CompletionItemKind> = true;
template <>
inline constexpr bool kIntegerEnum<CompletionItemTag> = true;
template <>
inline constexpr bool kIntegerEnum<CompletionTriggerKind> = true;
template <>
inline constexpr bool kIntegerEnum<InsertTextFormat> = true;
template <>
inline constexpr bool kIntegerEnum<InsertTextMode> = true;
template <>
inline constexpr bool kIntegerEnum<SignatureHelpTriggerKind> = true;
template <>
inline constexpr bool kIntegerEnum<InlayHintKind> = true;
template <>
inline constexpr bool kIntegerEnum<DocumentHighlightKind> = true;
template <>
inline constexpr bool kIntegerEnum<CodeActionTriggerKind> = true;
template <>
inline constexpr bool kIntegerEnum<SymbolKind> = true;
template <>
inline constexpr bool kIntegerEnum<SymbolTag> = true;
template <>
inline constexpr bool kIntegerEnum<FileChangeType> = true;

template <typename E>
requires kIntegerEnum<E>
bool from_json(const Json& j, E& out, Decoder& d) {
  std::int32_t value = 0;
  if (!from_json(j, value, d)) return false;
  out = static_cast<E>(value);
  return true;
}
template <typename E>
requires kIntegerEnum<E> Json to_json(E value) { return Json(static_cast<std::int32_t>(value)); }
template <typename E>
requires kIntegerEnum<E>
void append_value(std::string& out, E value) { append_json_integer(out, static_cast<std::int32_t>(value)); }

// Written as the lower-case names "plaintext" and "markdown".
enum class MarkupKind { PlainText, Markdown };
// Written as "comment", "imports" and "region".
enum class FoldingRangeKind { Comment, Imports, Region };

// Code action kinds are open texts such as "quickfix" or "refactor.extract".
using CodeActionKind = std::string;
inline constexpr std::string_view kCodeActionQuickFix = "quickfix";

// ---------------------------------------------------------------------------------------------
// Basic structures. Position and Range are in position.hpp.

struct Location {
  std::string uri;
  Range range;
  friend bool operator==(const Location&, const Location&) = default;
};

struct LocationLink {
  std::optional<Range> origin_selection_range;
  std::string target_uri;
  Range target_range;
  Range target_selection_range;
  friend bool operator==(const LocationLink&, const LocationLink&) = default;
};

struct TextDocumentIdentifier {
  std::string uri;
  friend bool operator==(const TextDocumentIdentifier&, const TextDocumentIdentifier&) = default;
};

struct TextDocumentItem {
  std::string uri;
  std::string language_id;
  std::int32_t version = 0;
  std::string text;
  friend bool operator==(const TextDocumentItem&, const TextDocumentItem&) = default;
};

struct VersionedTextDocumentIdentifier {
  std::string uri;
  std::int32_t version = 0;
  friend bool operator==(const VersionedTextDocumentIdentifier&,
                         const VersionedTextDocumentIdentifier&) = default;
};

// Its version is written as null when absent.
struct OptionalVersionedTextDocumentIdentifier {
  std::string uri;
  std::optional<std::int32_t> version;
  friend bool operator==(const OptionalVersionedTextDocumentIdentifier&,
                         const OptionalVersionedTextDocumentIdentifier&) = default;
};

struct TextDocumentPositionParams {
  TextDocumentIdentifier text_document;
  Position position;
  friend bool operator==(const TextDocumentPositionParams&, const TextDocumentPositionParams&) = default;
};

// An integer or a text: progress tokens and diagnostic codes.
struct NumberOrString : std::variant<std::int32_t, std::string> {
  using variant::variant;
};
using ProgressToken = NumberOrString;

struct WorkDoneProgressParams {
  std::optional<ProgressToken> work_done_token;
  friend bool operator==(const WorkDoneProgressParams&, const WorkDoneProgressParams&) = default;
};

struct PartialResultParams {
  std::optional<ProgressToken> partial_result_token;
  friend bool operator==(const PartialResultParams&, const PartialResultParams&) = default;
};

struct MarkupContent {
  MarkupKind kind = MarkupKind::PlainText;
  std::string value;
  friend bool operator==(const MarkupContent&, const MarkupContent&) = default;
};

// A plain text or a markup content.
struct Documentation : std::variant<std::string, MarkupContent> {
  using variant::variant;
};

struct LanguageString {
  std::string language;
  std::string value;
  friend bool operator==(const LanguageString&, const LanguageString&) = default;
};

// Markdown text, or a code block in a language.
struct MarkedString : std::variant<std::string, LanguageString> {
  using variant::variant;
};

struct Command {
  std::string title;
  std::string command;
  std::optional<std::vector<Json>> arguments;
  friend bool operator==(const Command&, const Command&) = default;
};

struct TextEdit {
  Range range;
  std::string new_text;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct AnnotatedTextEdit {
  TextEdit text_edit;  // written inline
  std::string annotation_id;
  friend bool operator==(const AnnotatedTextEdit&, const AnnotatedTextEdit&) = default;
};

// A text edit, plain or annotated. A decoded annotated edit that is also a valid plain edit
// reads as the plain one, the first choice.
struct TextEditOrAnnotated : std::variant<TextEdit, AnnotatedTextEdit> {
  using variant::variant;
};

// ---------------------------------------------------------------------------------------------
// Workspace edits.

struct TextDocumentEdit {
  OptionalVersionedTextDocumentIdentifier text_document;
  std::vector<TextEditOrAnnotated> edits;
  friend bool operator==(const TextDocumentEdit&, const TextDocumentEdit&) = default;
};

struct CreateFileOptions {
  std::optional<bool> overwrite;
  std::optional<bool> ignore_if_exists;
  friend bool operator==(const CreateFileOptions&, const CreateFileOptions&) = default;
};

struct CreateFile {
  std::string uri;
  std::optional<CreateFileOptions> options;
  std::optional<std::string> annotation_id;
  friend bool operator==(const CreateFile&, const CreateFile&) = default;
};

struct RenameFileOptions {
  std::optional<bool> overwrite;
  std::optional<bool> ignore_if_exists;
  friend bool operator==(const RenameFileOptions&, const RenameFileOptions&) = default;
};

struct RenameFile {
  std::string old_uri;
  std::string new_uri;
  std::optional<RenameFileOptions> options;
  std::optional<std::string> annotation_id;
  friend bool operator==(const RenameFile&, const RenameFile&) = default;
};

struct DeleteFileOptions {
  std::optional<bool> recursive;
  std::optional<bool> ignore_if_not_exists;
  std::optional<std::string> annotation_id;
  friend bool operator==(const DeleteFileOptions&, const DeleteFileOptions&) = default;
};

struct DeleteFile {
  std::string uri;
  std::optional<DeleteFileOptions> options;
  friend bool operator==(const DeleteFile&, const DeleteFile&) = default;
};

// A file operation, written with its "kind": "create", "rename" or "delete".
struct ResourceOp : std::variant<CreateFile, RenameFile, DeleteFile> {
  using variant::variant;
};

struct DocumentChangeOperation : std::variant<ResourceOp, TextDocumentEdit> {
  using variant::variant;
};

// Text-document edits alone, or mixed with file operations.
struct DocumentChanges : std::variant<std::vector<TextDocumentEdit>, std::vector<DocumentChangeOperation>> {
  using variant::variant;
};

struct ChangeAnnotation {
  std::string label;
  std::optional<bool> needs_confirmation;
  std::optional<std::string> description;
  friend bool operator==(const ChangeAnnotation&, const ChangeAnnotation&) = default;
};

struct WorkspaceEdit {
  std::optional<std::map<std::string, std::vector<TextEdit>>> changes;  // keyed by document URI
  std::optional<DocumentChanges> document_changes;
  std::optional<std::map<std::string, ChangeAnnotation>> change_annotations;
  friend bool operator==(const WorkspaceEdit&, const WorkspaceEdit&) = default;
};

// ---------------------------------------------------------------------------------------------
// Diagnostics.

struct CodeDescription {
  std::string href;
  friend bool operator==(const CodeDescription&, const CodeDescription&) = default;
};

struct DiagnosticRelatedInformation {
  Location location;
  std::string message;
  friend bool operator==(const DiagnosticRelatedInformation&, const DiagnosticRelatedInformation&) = default;
};

struct Diagnostic {
  Range range;
  std::optional<DiagnosticSeverity> severity;
  std::optional<NumberOrString> code;
  std::optional<CodeDescription> code_description;
  std::optional<std::string> source;
  std::string message;
  std::optional<std::vector<DiagnosticRelatedInformation>> related_information;
  std::optional<std::vector<DiagnosticTag>> tags;
  std::optional<Json> data;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct PublishDiagnosticsParams {
  std::string uri;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::int32_t> version;
  friend bool operator==(const PublishDiagnosticsParams&, const PublishDiagnosticsParams&) = default;
};

// ---------------------------------------------------------------------------------------------
// Document notifications. These records and those nested in them also decode from arrays.

struct DidOpenTextDocumentParams {
  TextDocumentItem text_document;
  friend bool operator==(const DidOpenTextDocumentParams&, const DidOpenTextDocumentParams&) = default;
};

struct TextDocumentContentChangeEvent {
  std::optional<Range> range;
  std::optional<std::uint32_t> range_length;
  std::string text;
  friend bool operator==(const TextDocumentContentChangeEvent&,
                         const TextDocumentContentChangeEvent&) = default;
};

struct DidChangeTextDocumentParams {
  VersionedTextDocumentIdentifier text_document;
  std::vector<TextDocumentContentChangeEvent> content_changes;
  friend bool operator==(const DidChangeTextDocumentParams&, const DidChangeTextDocumentParams&) = default;
};

struct DidCloseTextDocumentParams {
  TextDocumentIdentifier text_document;
  friend bool operator==(const DidCloseTextDocumentParams&, const DidCloseTextDocumentParams&) = default;
};

struct FileEvent {
  std::string uri;
  FileChangeType type = FileChangeType::Created;
  friend bool operator==(const FileEvent&, const FileEvent&) = default;
};

struct DidChangeWatchedFilesParams {
  std::vector<FileEvent> changes;
  friend bool operator==(const DidChangeWatchedFilesParams&, const DidChangeWatchedFilesParams&) = default;
};

// ---------------------------------------------------------------------------------------------
// Completion.

struct CompletionContext {
  CompletionTriggerKind trigger_kind = CompletionTriggerKind::Invoked;
  std::optional<std::string> trigger_character;
  friend bool operator==(const CompletionContext&, const CompletionContext&) = default;
};

struct CompletionParams {
  TextDocumentPositionParams text_document_position;  // written inline
  WorkDoneProgressParams work_done_progress_params;   // written inline
  PartialResultParams partial_result_params;          // written inline
  std::optional<CompletionContext> context;
  friend bool operator==(const CompletionParams&, const CompletionParams&) = default;
};

struct CompletionItemLabelDetails {
  std::optional<std::string> detail;
  std::optional<std::string> description;
  friend bool operator==(const CompletionItemLabelDetails&, const CompletionItemLabelDetails&) = default;
};

struct InsertReplaceEdit {
  std::string new_text;
  Range insert;
  Range replace;
  friend bool operator==(const InsertReplaceEdit&, const InsertReplaceEdit&) = default;
};

struct CompletionTextEdit : std::variant<TextEdit, InsertReplaceEdit> {
  using variant::variant;
};

// Its array form holds the 18 members in this order.
struct CompletionItem {
  std::string label;
  std::optional<CompletionItemLabelDetails> label_details;
  std::optional<CompletionItemKind> kind;
  std::optional<std::string> detail;
  std::optional<Documentation> documentation;
  std::optional<bool> deprecated;
  std::optional<bool> preselect;
  std::optional<std::string> sort_text;
  std::optional<std::string> filter_text;
  std::optional<std::string> insert_text;
  std::optional<InsertTextFormat> insert_text_format;
  std::optional<InsertTextMode> insert_text_mode;
  std::optional<CompletionTextEdit> text_edit;
  std::optional<std::vector<TextEdit>> additional_text_edits;
  std::optional<Command> command;
  std::optional<std::vector<std::string>> commit_characters;
  std::optional<Json> data;
  std::optional<std::vector<CompletionItemTag>> tags;
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

// ---------------------------------------------------------------------------------------------
// Hover, signature help, definition, inlay hints.

struct HoverParams {
  TextDocumentPositionParams text_document_position_params;  // written inline
  WorkDoneProgressParams work_done_progress_params;          // written inline
  friend bool operator==(const HoverParams&, const HoverParams&) = default;
};

struct HoverContents : std::variant<std::vector<MarkedString>, MarkedString, MarkupContent> {
  using variant::variant;
};

struct Hover {
  HoverContents contents;
  std::optional<Range> range;
  friend bool operator==(const Hover&, const Hover&) = default;
};

// A text, or the start and end offsets of the parameter within the signature's label.
struct ParameterLabel : std::variant<std::string, std::array<std::uint32_t, 2>> {
  using variant::variant;
};

struct ParameterInformation {
  ParameterLabel label;
  std::optional<Documentation> documentation;
  friend bool operator==(const ParameterInformation&, const ParameterInformation&) = default;
};

struct SignatureInformation {
  std::string label;
  std::optional<Documentation> documentation;
  std::optional<std::vector<ParameterInformation>> parameters;
  std::optional<std::uint32_t> active_parameter;
  friend bool operator==(const SignatureInformation&, const SignatureInformation&) = default;
};

struct SignatureHelp {
  std::vector<SignatureInformation> signatures;
  std::optional<std::uint32_t> active_signature;
  std::optional<std::uint32_t> active_parameter;
  friend bool operator==(const SignatureHelp&, const SignatureHelp&) = default;
};

struct SignatureHelpContext {
  SignatureHelpTriggerKind trigger_kind = SignatureHelpTriggerKind::Invoked;
  std::optional<std::string> trigger_character;
  bool is_retrigger = false;
  std::optional<SignatureHelp> active_signature_help;
  friend bool operator==(const SignatureHelpContext&, const SignatureHelpContext&) = default;
};

struct SignatureHelpParams {
  std::optional<SignatureHelpContext> context;
  TextDocumentPositionParams text_document_position_params;  // written inline
  WorkDoneProgressParams work_done_progress_params;          // written inline
  friend bool operator==(const SignatureHelpParams&, const SignatureHelpParams&) = default;
};

struct GotoDefinitionParams {
  TextDocumentPositionParams text_document_position_params;  // written inline
  WorkDoneProgressParams work_done_progress_params;          // written inline
  PartialResultParams partial_result_params;                 // written inline
  friend bool operator==(const GotoDefinitionParams&, const GotoDefinitionParams&) = default;
};

// One location, a list of them, or a list of links.
struct GotoDefinitionResponse : std::variant<Location, std::vector<Location>, std::vector<LocationLink>> {
  using variant::variant;
};

struct InlayHintParams {
  WorkDoneProgressParams work_done_progress_params;  // written inline
  TextDocumentIdentifier text_document;
  Range range;
  friend bool operator==(const InlayHintParams&, const InlayHintParams&) = default;
};

struct InlayHintLabelPartTooltip : std::variant<std::string, MarkupContent> {
  using variant::variant;
};

struct InlayHintLabelPart {
  std::string value;
  std::optional<InlayHintLabelPartTooltip> tooltip;
  std::optional<Location> location;
  std::optional<Command> command;
  friend bool operator==(const InlayHintLabelPart&, const InlayHintLabelPart&) = default;
};

struct InlayHintLabel : std::variant<std::string, std::vector<InlayHintLabelPart>> {
  using variant::variant;
};

struct InlayHintTooltip : std::variant<std::string, MarkupContent> {
  using variant::variant;
};

struct InlayHint {
  Position position;
  InlayHintLabel label;
  std::optional<InlayHintKind> kind;
  std::optional<std::vector<TextEdit>> text_edits;
  std::optional<InlayHintTooltip> tooltip;
  std::optional<bool> padding_left;
  std::optional<bool> padding_right;
  std::optional<Json> data;
  friend bool operator==(const InlayHint&, const InlayHint&) = default;
};

// ---------------------------------------------------------------------------------------------
// References, highlights, rename.

struct ReferenceContext {
  bool include_declaration = false;
  friend bool operator==(const ReferenceContext&, const ReferenceContext&) = default;
};

struct ReferenceParams {
  TextDocumentPositionParams text_document_position;  // written inline
  WorkDoneProgressParams work_done_progress_params;   // written inline
  PartialResultParams partial_result_params;          // written inline
  ReferenceContext context;
  friend bool operator==(const ReferenceParams&, const ReferenceParams&) = default;
};

struct DocumentHighlightParams {
  TextDocumentPositionParams text_document_position_params;  // written inline
  WorkDoneProgressParams work_done_progress_params;          // written inline
  PartialResultParams partial_result_params;                 // written inline
  friend bool operator==(const DocumentHighlightParams&, const DocumentHighlightParams&) = default;
};

struct DocumentHighlight {
  Range range;
  std::optional<DocumentHighlightKind> kind;
  friend bool operator==(const DocumentHighlight&, const DocumentHighlight&) = default;
};

struct RenameParams {
  TextDocumentPositionParams text_document_position;  // written inline
  std::string new_name;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  friend bool operator==(const RenameParams&, const RenameParams&) = default;
};

// ---------------------------------------------------------------------------------------------
// Formatting.

struct FormattingProperty : std::variant<bool, std::int32_t, std::string> {
  using variant::variant;
};

struct FormattingOptions {
  std::uint32_t tab_size = 0;  // in spaces
  bool insert_spaces = false;
  // Every other member of the object; each must be a boolean, an i32 or a text.
  std::map<std::string, FormattingProperty> properties;
  std::optional<bool> trim_trailing_whitespace;
  std::optional<bool> insert_final_newline;
  std::optional<bool> trim_final_newlines;
  friend bool operator==(const FormattingOptions&, const FormattingOptions&) = default;
};

struct DocumentFormattingParams {
  TextDocumentIdentifier text_document;
  FormattingOptions options;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  friend bool operator==(const DocumentFormattingParams&, const DocumentFormattingParams&) = default;
};

struct DocumentRangeFormattingParams {
  TextDocumentIdentifier text_document;
  Range range;
  FormattingOptions options;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  friend bool operator==(const DocumentRangeFormattingParams&,
                         const DocumentRangeFormattingParams&) = default;
};

// ---------------------------------------------------------------------------------------------
// Code actions and code lenses.

struct CodeActionContext {
  std::vector<Diagnostic> diagnostics;
  std::optional<std::vector<CodeActionKind>> only;
  std::optional<CodeActionTriggerKind> trigger_kind;
  friend bool operator==(const CodeActionContext&, const CodeActionContext&) = default;
};

struct CodeActionParams {
  TextDocumentIdentifier text_document;
  Range range;
  CodeActionContext context;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const CodeActionParams&, const CodeActionParams&) = default;
};

struct CodeActionDisabled {
  std::string reason;
  friend bool operator==(const CodeActionDisabled&, const CodeActionDisabled&) = default;
};

struct CodeAction {
  std::string title;
  std::optional<CodeActionKind> kind;
  std::optional<std::vector<Diagnostic>> diagnostics;
  std::optional<WorkspaceEdit> edit;
  std::optional<Command> command;
  std::optional<bool> is_preferred;
  std::optional<CodeActionDisabled> disabled;
  std::optional<Json> data;
  friend bool operator==(const CodeAction&, const CodeAction&) = default;
};

struct CodeActionOrCommand : std::variant<Command, CodeAction> {
  using variant::variant;
};

struct CodeLensParams {
  TextDocumentIdentifier text_document;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const CodeLensParams&, const CodeLensParams&) = default;
};

struct CodeLens {
  Range range;
  std::optional<Command> command;
  std::optional<Json> data;
  friend bool operator==(const CodeLens&, const CodeLens&) = default;
};

// ---------------------------------------------------------------------------------------------
// Selection ranges and folding.

struct SelectionRangeParams {
  TextDocumentIdentifier text_document;
  std::vector<Position> positions;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const SelectionRangeParams&, const SelectionRangeParams&) = default;
};

struct SelectionRange {
  Range range;
  std::shared_ptr<SelectionRange> parent;  // absent when null
};

struct FoldingRangeParams {
  TextDocumentIdentifier text_document;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const FoldingRangeParams&, const FoldingRangeParams&) = default;
};

struct FoldingRange {
  std::uint32_t start_line = 0;
  std::optional<std::uint32_t> start_character;  // UTF-16 code units
  std::uint32_t end_line = 0;
  std::optional<std::uint32_t> end_character;  // UTF-16 code units
  std::optional<FoldingRangeKind> kind;
  std::optional<std::string> collapsed_text;
  friend bool operator==(const FoldingRange&, const FoldingRange&) = default;
};

// ---------------------------------------------------------------------------------------------
// Colours.

struct DocumentColorParams {
  TextDocumentIdentifier text_document;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const DocumentColorParams&, const DocumentColorParams&) = default;
};

// Components in [0, 1], f32 like the protocol's published type.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct ColorInformation {
  Range range;
  Color color;
  friend bool operator==(const ColorInformation&, const ColorInformation&) = default;
};

struct ColorPresentationParams {
  TextDocumentIdentifier text_document;
  Color color;
  Range range;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const ColorPresentationParams&, const ColorPresentationParams&) = default;
};

struct ColorPresentation {
  std::string label;
  std::optional<TextEdit> text_edit;
  std::optional<std::vector<TextEdit>> additional_text_edits;
  friend bool operator==(const ColorPresentation&, const ColorPresentation&) = default;
};

// ---------------------------------------------------------------------------------------------
// Symbols.

struct DocumentSymbolParams {
  TextDocumentIdentifier text_document;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const DocumentSymbolParams&, const DocumentSymbolParams&) = default;
};

struct DocumentSymbol {
  std::string name;
  std::optional<std::string> detail;
  SymbolKind kind = SymbolKind::File;
  std::optional<std::vector<SymbolTag>> tags;
  std::optional<bool> deprecated;
  Range range;
  Range selection_range;
  std::optional<std::vector<DocumentSymbol>> children;
  friend bool operator==(const DocumentSymbol&, const DocumentSymbol&) = default;
};

struct SymbolInformation {
  std::string name;
  SymbolKind kind = SymbolKind::File;
  std::optional<std::vector<SymbolTag>> tags;
  std::optional<bool> deprecated;
  Location location;
  std::optional<std::string> container_name;
  friend bool operator==(const SymbolInformation&, const SymbolInformation&) = default;
};

// A flat list of symbol informations or a tree of document symbols.
struct DocumentSymbolResponse : std::variant<std::vector<SymbolInformation>, std::vector<DocumentSymbol>> {
  using variant::variant;
};

struct WorkspaceSymbolParams {
  PartialResultParams partial_result_params;         // written inline
  WorkDoneProgressParams work_done_progress_params;  // written inline
  std::string query;
  friend bool operator==(const WorkspaceSymbolParams&, const WorkspaceSymbolParams&) = default;
};

// ---------------------------------------------------------------------------------------------
// Semantic tokens and document links.

struct SemanticTokensParams {
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  TextDocumentIdentifier text_document;
  friend bool operator==(const SemanticTokensParams&, const SemanticTokensParams&) = default;
};

// Relative to the previous token: lines, and UTF-16 columns when on the same line.
struct SemanticToken {
  std::uint32_t delta_line = 0;
  std::uint32_t delta_start = 0;
  std::uint32_t length = 0;  // UTF-16 code units
  std::uint32_t token_type = 0;
  std::uint32_t token_modifiers_bitset = 0;
  friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

// Written as one flat array of numbers, five per token.
struct SemanticTokenData : std::vector<SemanticToken> {
  using vector::vector;
};

struct SemanticTokens {
  std::optional<std::string> result_id;
  SemanticTokenData data;
  friend bool operator==(const SemanticTokens&, const SemanticTokens&) = default;
};

struct DocumentLinkParams {
  TextDocumentIdentifier text_document;
  WorkDoneProgressParams work_done_progress_params;  // written inline
  PartialResultParams partial_result_params;         // written inline
  friend bool operator==(const DocumentLinkParams&, const DocumentLinkParams&) = default;
};

struct DocumentLink {
  Range range;
  std::optional<std::string> target;  // a URI
  std::optional<std::string> tooltip;
  std::optional<Json> data;
  friend bool operator==(const DocumentLink&, const DocumentLink&) = default;
};

// ---------------------------------------------------------------------------------------------
// Conversions.

#define KOVIX_LSP_CONVERSIONS(T)                                       \
  bool from_json(const Json& j, T& out, Decoder& d);                   \
  Json to_json(const T& value);                                        \
  inline void to_json(Json& j, const T& value) { j = to_json(value); } \
  void append_value(std::string& out, const T& value);

KOVIX_LSP_CONVERSIONS(MarkupKind)
KOVIX_LSP_CONVERSIONS(FoldingRangeKind)
KOVIX_LSP_CONVERSIONS(Position)
KOVIX_LSP_CONVERSIONS(Range)
KOVIX_LSP_CONVERSIONS(Location)
KOVIX_LSP_CONVERSIONS(LocationLink)
KOVIX_LSP_CONVERSIONS(TextDocumentIdentifier)
KOVIX_LSP_CONVERSIONS(TextDocumentItem)
KOVIX_LSP_CONVERSIONS(VersionedTextDocumentIdentifier)
KOVIX_LSP_CONVERSIONS(OptionalVersionedTextDocumentIdentifier)
KOVIX_LSP_CONVERSIONS(TextDocumentPositionParams)
KOVIX_LSP_CONVERSIONS(NumberOrString)
KOVIX_LSP_CONVERSIONS(WorkDoneProgressParams)
KOVIX_LSP_CONVERSIONS(PartialResultParams)
KOVIX_LSP_CONVERSIONS(MarkupContent)
KOVIX_LSP_CONVERSIONS(Documentation)
KOVIX_LSP_CONVERSIONS(LanguageString)
KOVIX_LSP_CONVERSIONS(MarkedString)
KOVIX_LSP_CONVERSIONS(Command)
KOVIX_LSP_CONVERSIONS(TextEdit)
KOVIX_LSP_CONVERSIONS(AnnotatedTextEdit)
KOVIX_LSP_CONVERSIONS(TextEditOrAnnotated)
KOVIX_LSP_CONVERSIONS(TextDocumentEdit)
KOVIX_LSP_CONVERSIONS(CreateFileOptions)
KOVIX_LSP_CONVERSIONS(CreateFile)
KOVIX_LSP_CONVERSIONS(RenameFileOptions)
KOVIX_LSP_CONVERSIONS(RenameFile)
KOVIX_LSP_CONVERSIONS(DeleteFileOptions)
KOVIX_LSP_CONVERSIONS(DeleteFile)
KOVIX_LSP_CONVERSIONS(ResourceOp)
KOVIX_LSP_CONVERSIONS(DocumentChangeOperation)
KOVIX_LSP_CONVERSIONS(DocumentChanges)
KOVIX_LSP_CONVERSIONS(ChangeAnnotation)
KOVIX_LSP_CONVERSIONS(WorkspaceEdit)
KOVIX_LSP_CONVERSIONS(CodeDescription)
KOVIX_LSP_CONVERSIONS(DiagnosticRelatedInformation)
KOVIX_LSP_CONVERSIONS(Diagnostic)
KOVIX_LSP_CONVERSIONS(PublishDiagnosticsParams)
KOVIX_LSP_CONVERSIONS(DidOpenTextDocumentParams)
KOVIX_LSP_CONVERSIONS(TextDocumentContentChangeEvent)
KOVIX_LSP_CONVERSIONS(DidChangeTextDocumentParams)
KOVIX_LSP_CONVERSIONS(DidCloseTextDocumentParams)
KOVIX_LSP_CONVERSIONS(FileEvent)
KOVIX_LSP_CONVERSIONS(DidChangeWatchedFilesParams)
KOVIX_LSP_CONVERSIONS(CompletionContext)
KOVIX_LSP_CONVERSIONS(CompletionParams)
KOVIX_LSP_CONVERSIONS(CompletionItemLabelDetails)
KOVIX_LSP_CONVERSIONS(InsertReplaceEdit)
KOVIX_LSP_CONVERSIONS(CompletionTextEdit)
KOVIX_LSP_CONVERSIONS(CompletionItem)
KOVIX_LSP_CONVERSIONS(HoverParams)
KOVIX_LSP_CONVERSIONS(HoverContents)
KOVIX_LSP_CONVERSIONS(Hover)
KOVIX_LSP_CONVERSIONS(ParameterLabel)
KOVIX_LSP_CONVERSIONS(ParameterInformation)
KOVIX_LSP_CONVERSIONS(SignatureInformation)
KOVIX_LSP_CONVERSIONS(SignatureHelp)
KOVIX_LSP_CONVERSIONS(SignatureHelpContext)
KOVIX_LSP_CONVERSIONS(SignatureHelpParams)
KOVIX_LSP_CONVERSIONS(GotoDefinitionParams)
KOVIX_LSP_CONVERSIONS(GotoDefinitionResponse)
KOVIX_LSP_CONVERSIONS(InlayHintParams)
KOVIX_LSP_CONVERSIONS(InlayHintLabelPartTooltip)
KOVIX_LSP_CONVERSIONS(InlayHintLabelPart)
KOVIX_LSP_CONVERSIONS(InlayHintLabel)
KOVIX_LSP_CONVERSIONS(InlayHintTooltip)
KOVIX_LSP_CONVERSIONS(InlayHint)
KOVIX_LSP_CONVERSIONS(ReferenceContext)
KOVIX_LSP_CONVERSIONS(ReferenceParams)
KOVIX_LSP_CONVERSIONS(DocumentHighlightParams)
KOVIX_LSP_CONVERSIONS(DocumentHighlight)
KOVIX_LSP_CONVERSIONS(RenameParams)
KOVIX_LSP_CONVERSIONS(FormattingProperty)
KOVIX_LSP_CONVERSIONS(FormattingOptions)
KOVIX_LSP_CONVERSIONS(DocumentFormattingParams)
KOVIX_LSP_CONVERSIONS(DocumentRangeFormattingParams)
KOVIX_LSP_CONVERSIONS(CodeActionContext)
KOVIX_LSP_CONVERSIONS(CodeActionParams)
KOVIX_LSP_CONVERSIONS(CodeActionDisabled)
KOVIX_LSP_CONVERSIONS(CodeAction)
KOVIX_LSP_CONVERSIONS(CodeActionOrCommand)
KOVIX_LSP_CONVERSIONS(CodeLensParams)
KOVIX_LSP_CONVERSIONS(CodeLens)
KOVIX_LSP_CONVERSIONS(SelectionRangeParams)
KOVIX_LSP_CONVERSIONS(SelectionRange)
KOVIX_LSP_CONVERSIONS(FoldingRangeParams)
KOVIX_LSP_CONVERSIONS(FoldingRange)
KOVIX_LSP_CONVERSIONS(DocumentColorParams)
KOVIX_LSP_CONVERSIONS(Color)
KOVIX_LSP_CONVERSIONS(ColorInformation)
KOVIX_LSP_CONVERSIONS(ColorPresentationParams)
KOVIX_LSP_CONVERSIONS(ColorPresentation)
KOVIX_LSP_CONVERSIONS(DocumentSymbolParams)
KOVIX_LSP_CONVERSIONS(DocumentSymbol)
KOVIX_LSP_CONVERSIONS(SymbolInformation)
KOVIX_LSP_CONVERSIONS(DocumentSymbolResponse)
KOVIX_LSP_CONVERSIONS(WorkspaceSymbolParams)
KOVIX_LSP_CONVERSIONS(SemanticTokensParams)
KOVIX_LSP_CONVERSIONS(SemanticTokenData)
KOVIX_LSP_CONVERSIONS(SemanticTokens)
KOVIX_LSP_CONVERSIONS(DocumentLinkParams)
KOVIX_LSP_CONVERSIONS(DocumentLink)

#undef KOVIX_LSP_CONVERSIONS

// Lists of records, as most answers are.
template <typename T>
Json to_json(const std::vector<T>& values) {
  Json out = Json::array();
  for (const T& v : values) out.push_back(to_json(v));
  return out;
}
template <typename T>
void append_value(std::string& out, const std::vector<T>& values) {
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out.push_back(',');
    append_value(out, values[i]);
  }
  out.push_back(']');
}

// A record (or a list of them) written straight to compact JSON text: the same bytes as
// write_json(to_json(value)).
template <typename T>
JsonText record_text(const T& value) {
  JsonText written;
  written.text.reserve(128);
  append_value(written.text, value);
  return written;
}

}  // namespace kovix::lsp
