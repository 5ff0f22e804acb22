// Member tables of the basic, workspace-edit, diagnostic and notification records, and the
// conversions of the enumerations and choices that are not plain records.

#include "protocol/records.hpp"

#include <algorithm>
#include <charconv>

#include "protocol/decode_table.hpp"
#include "protocol/records_mixins.hpp"

namespace kovix::lsp {

namespace table {

template <>
struct Record<Position> {
  static constexpr std::string_view kName = "Position";
  static constexpr auto kFields =
      std::tuple{member("line", &Position::line), member("character", &Position::character)};
};
template <>
struct Record<Range> {
  static constexpr std::string_view kName = "Range";
  static constexpr auto kFields = std::tuple{member("start", &Range::start), member("end", &Range::end)};
};
template <>
struct Record<Location> {
  static constexpr std::string_view kName = "Location";
  static constexpr auto kFields = std::tuple{uri("uri", &Location::uri), member("range", &Location::range)};
};
template <>
struct Record<LocationLink> {
  static constexpr std::string_view kName = "LocationLink";
  static constexpr auto kFields = std::tuple{
      member("originSelectionRange", &LocationLink::origin_selection_range),
      uri("targetUri", &LocationLink::target_uri), member("targetRange", &LocationLink::target_range),
      member("targetSelectionRange", &LocationLink::target_selection_range)};
};
template <>
struct Record<TextDocumentIdentifier> {
  static constexpr std::string_view kName = "TextDocumentIdentifier";
  static constexpr auto kFields = std::tuple{uri("uri", &TextDocumentIdentifier::uri)};
};
template <>
struct Record<TextDocumentItem> {
  static constexpr std::string_view kName = "TextDocumentItem";
  static constexpr auto kFields =
      std::tuple{uri("uri", &TextDocumentItem::uri), member("languageId", &TextDocumentItem::language_id),
                 member("version", &TextDocumentItem::version), member("text", &TextDocumentItem::text)};
};
template <>
struct Record<VersionedTextDocumentIdentifier> {
  static constexpr std::string_view kName = "VersionedTextDocumentIdentifier";
  static constexpr auto kFields = std::tuple{uri("uri", &VersionedTextDocumentIdentifier::uri),
                                             member("version", &VersionedTextDocumentIdentifier::version)};
};
template <>
struct Record<OptionalVersionedTextDocumentIdentifier> {
  static constexpr std::string_view kName = "OptionalVersionedTextDocumentIdentifier";
  static constexpr auto kFields =
      std::tuple{uri("uri", &OptionalVersionedTextDocumentIdentifier::uri),
                 nullable("version", &OptionalVersionedTextDocumentIdentifier::version)};
};
template <>
struct Record<MarkupContent> {
  static constexpr std::string_view kName = "MarkupContent";
  static constexpr auto kFields =
      std::tuple{member("kind", &MarkupContent::kind), member("value", &MarkupContent::value)};
};
template <>
struct Record<LanguageString> {
  static constexpr std::string_view kName = "LanguageString";
  static constexpr auto kFields =
      std::tuple{member("language", &LanguageString::language), member("value", &LanguageString::value)};
};
template <>
struct Record<Command> {
  static constexpr std::string_view kName = "Command";
  static constexpr auto kFields =
      std::tuple{member("title", &Command::title), member("command", &Command::command),
                 member("arguments", &Command::arguments)};
};
template <>
struct Record<AnnotatedTextEdit> {
  static constexpr std::string_view kName = "AnnotatedTextEdit";
  static constexpr auto kFields = std::tuple{flatten(&AnnotatedTextEdit::text_edit),
                                             member("annotationId", &AnnotatedTextEdit::annotation_id)};
};
template <>
struct Record<TextDocumentEdit> {
  static constexpr std::string_view kName = "TextDocumentEdit";
  static constexpr auto kFields = std::tuple{member("textDocument", &TextDocumentEdit::text_document),
                                             member("edits", &TextDocumentEdit::edits)};
};
template <>
struct Record<CreateFileOptions> {
  static constexpr std::string_view kName = "CreateFileOptions";
  static constexpr auto kFields = std::tuple{member("overwrite", &CreateFileOptions::overwrite),
                                             member("ignoreIfExists", &CreateFileOptions::ignore_if_exists)};
};
template <>
struct Record<CreateFile> {
  static constexpr std::string_view kName = "CreateFile";
  static constexpr auto kFields =
      std::tuple{uri("uri", &CreateFile::uri), member("options", &CreateFile::options),
                 member("annotationId", &CreateFile::annotation_id)};
};
template <>
struct Record<RenameFileOptions> {
  static constexpr std::string_view kName = "RenameFileOptions";
  static constexpr auto kFields = std::tuple{member("overwrite", &RenameFileOptions::overwrite),
                                             member("ignoreIfExists", &RenameFileOptions::ignore_if_exists)};
};
template <>
struct Record<RenameFile> {
  static constexpr std::string_view kName = "RenameFile";
  static constexpr auto kFields =
      std::tuple{uri("oldUri", &RenameFile::old_uri), uri("newUri", &RenameFile::new_uri),
                 member("options", &RenameFile::options), member("annotationId", &RenameFile::annotation_id)};
};
template <>
struct Record<DeleteFileOptions> {
  static constexpr std::string_view kName = "DeleteFileOptions";
  static constexpr auto kFields =
      std::tuple{member("recursive", &DeleteFileOptions::recursive),
                 member("ignoreIfNotExists", &DeleteFileOptions::ignore_if_not_exists),
                 member("annotationId", &DeleteFileOptions::annotation_id)};
};
template <>
struct Record<DeleteFile> {
  static constexpr std::string_view kName = "DeleteFile";
  static constexpr auto kFields =
      std::tuple{uri("uri", &DeleteFile::uri), member("options", &DeleteFile::options)};
};
template <>
struct Record<ChangeAnnotation> {
  static constexpr std::string_view kName = "ChangeAnnotation";
  static constexpr auto kFields =
      std::tuple{member("label", &ChangeAnnotation::label),
                 member("needsConfirmation", &ChangeAnnotation::needs_confirmation),
                 member("description", &ChangeAnnotation::description)};
};
template <>
struct Record<WorkspaceEdit> {
  static constexpr std::string_view kName = "WorkspaceEdit";
  static constexpr auto kFields = std::tuple{member("changes", &WorkspaceEdit::changes),
                                             member("documentChanges", &WorkspaceEdit::document_changes),
                                             member("changeAnnotations", &WorkspaceEdit::change_annotations)};
};
template <>
struct Record<CodeDescription> {
  static constexpr std::string_view kName = "CodeDescription";
  static constexpr auto kFields = std::tuple{uri("href", &CodeDescription::href)};
};
template <>
struct Record<DiagnosticRelatedInformation> {
  static constexpr std::string_view kName = "DiagnosticRelatedInformation";
  static constexpr auto kFields = std::tuple{member("location", &DiagnosticRelatedInformation::location),
                                             member("message", &DiagnosticRelatedInformation::message)};
};
template <>
struct Record<Diagnostic> {
  static constexpr std::string_view kName = "Diagnostic";
  static constexpr auto kFields = std::tuple{member("range", &Diagnostic::range),
                                             member("severity", &Diagnostic::severity),
                                             member("code", &Diagnostic::code),
                                             member("codeDescription", &Diagnostic::code_description),
                                             member("source", &Diagnostic::source),
                                             member("message", &Diagnostic::message),
                                             member("relatedInformation", &Diagnostic::related_information),
                                             member("tags", &Diagnostic::tags),
                                             member("data", &Diagnostic::data)};
};
template <>
struct Record<PublishDiagnosticsParams> {
  static constexpr std::string_view kName = "PublishDiagnosticsParams";
  static constexpr auto kFields = std::tuple{uri("uri", &PublishDiagnosticsParams::uri),
                                             member("diagnostics", &PublishDiagnosticsParams::diagnostics),
                                             member("version", &PublishDiagnosticsParams::version)};
};
template <>
struct Record<DidOpenTextDocumentParams> {
  static constexpr std::string_view kName = "DidOpenTextDocumentParams";
  static constexpr auto kFields =
      std::tuple{member("textDocument", &DidOpenTextDocumentParams::text_document)};
};
template <>
struct Record<TextDocumentContentChangeEvent> {
  static constexpr std::string_view kName = "TextDocumentContentChangeEvent";
  static constexpr auto kFields =
      std::tuple{member("range", &TextDocumentContentChangeEvent::range),
                 member("rangeLength", &TextDocumentContentChangeEvent::range_length),
                 member("text", &TextDocumentContentChangeEvent::text)};
};
template <>
struct Record<DidChangeTextDocumentParams> {
  static constexpr std::string_view kName = "DidChangeTextDocumentParams";
  static constexpr auto kFields =
      std::tuple{member("textDocument", &DidChangeTextDocumentParams::text_document),
                 member("contentChanges", &DidChangeTextDocumentParams::content_changes)};
};
template <>
struct Record<DidCloseTextDocumentParams> {
  static constexpr std::string_view kName = "DidCloseTextDocumentParams";
  static constexpr auto kFields =
      std::tuple{member("textDocument", &DidCloseTextDocumentParams::text_document)};
};
template <>
struct Record<FileEvent> {
  static constexpr std::string_view kName = "FileEvent";
  static constexpr auto kFields = std::tuple{uri("uri", &FileEvent::uri), member("type", &FileEvent::type)};
};
template <>
struct Record<DidChangeWatchedFilesParams> {
  static constexpr std::string_view kName = "DidChangeWatchedFilesParams";
  static constexpr auto kFields = std::tuple{member("changes", &DidChangeWatchedFilesParams::changes)};
};

}  // namespace table

KOVIX_TABLE_RECORD(Position)
KOVIX_TABLE_RECORD(Location)
KOVIX_TABLE_RECORD(LocationLink)
KOVIX_TABLE_RECORD(TextDocumentIdentifier)
KOVIX_TABLE_RECORD(TextDocumentItem)
KOVIX_TABLE_RECORD(VersionedTextDocumentIdentifier)
KOVIX_TABLE_RECORD(OptionalVersionedTextDocumentIdentifier)
KOVIX_TABLE_RECORD(TextDocumentPositionParams)
KOVIX_TABLE_RECORD(WorkDoneProgressParams)
KOVIX_TABLE_RECORD(PartialResultParams)
KOVIX_TABLE_RECORD(MarkupContent)
KOVIX_TABLE_RECORD(LanguageString)
KOVIX_TABLE_RECORD(Command)
KOVIX_TABLE_RECORD(TextEdit)
KOVIX_TABLE_RECORD(AnnotatedTextEdit)
KOVIX_TABLE_RECORD(TextDocumentEdit)
KOVIX_TABLE_RECORD(CreateFileOptions)
KOVIX_TABLE_RECORD(CreateFile)
KOVIX_TABLE_RECORD(RenameFileOptions)
KOVIX_TABLE_RECORD(RenameFile)
KOVIX_TABLE_RECORD(DeleteFileOptions)
KOVIX_TABLE_RECORD(DeleteFile)
KOVIX_TABLE_RECORD(ChangeAnnotation)
KOVIX_TABLE_RECORD(WorkspaceEdit)
KOVIX_TABLE_RECORD(CodeDescription)
KOVIX_TABLE_RECORD(DiagnosticRelatedInformation)
KOVIX_TABLE_RECORD(PublishDiagnosticsParams)
KOVIX_TABLE_RECORD(DidOpenTextDocumentParams)
KOVIX_TABLE_RECORD(TextDocumentContentChangeEvent)
KOVIX_TABLE_RECORD(DidChangeTextDocumentParams)
KOVIX_TABLE_RECORD(DidCloseTextDocumentParams)
KOVIX_TABLE_RECORD(FileEvent)
KOVIX_TABLE_RECORD(DidChangeWatchedFilesParams)

// Ranges and diagnostics are written by hand: a publication may carry hundreds of thousands of
// them. The bytes are those of the table's writer: members in ascending order of their names,
// absent optional members left out.

bool from_json(const Json& j, Range& out, Decoder& d) { return table::decode_record(j, out, d); }
Json to_json(const Range& value) { return table::encode_record(value); }
void append_value(std::string& out, const Range& value) {
  // {"end":{"character":C,"line":L},"start":{"character":C,"line":L}}, put together on the stack.
  char buffer[128];
  char* at = buffer;
  auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  auto number = [&at](std::uint32_t n) { at = std::to_chars(at, at + 10, n).ptr; };
  put(R"({"end":{"character":)");
  number(value.end.character);
  put(R"(,"line":)");
  number(value.end.line);
  put(R"(},"start":{"character":)");
  number(value.start.character);
  put(R"(,"line":)");
  number(value.start.line);
  put("}}");
  out.append(buffer, static_cast<std::size_t>(at - buffer));
}

bool from_json(const Json& j, Diagnostic& out, Decoder& d) { return table::decode_record(j, out, d); }
Json to_json(const Diagnostic& value) { return table::encode_record(value); }
void append_value(std::string& out, const Diagnostic& value) {
  char separator = '{';
  auto key = [&](std::string_view name) {
    out.push_back(separator);
    separator = ',';
    out.push_back('"');
    out += name;
    out += "\":";
  };
  if (value.code) {
    key("code");
    append_value(out, *value.code);
  }
  if (value.code_description) {
    key("codeDescription");
    append_value(out, *value.code_description);
  }
  if (value.data) {
    key("data");
    append_json(out, *value.data);
  }
  key("message");
  append_json_string(out, value.message);
  key("range");
  append_value(out, value.range);
  if (value.related_information) {
    key("relatedInformation");
    append_value(out, *value.related_information);
  }
  if (value.severity) {
    key("severity");
    append_value(out, *value.severity);
  }
  if (value.source) {
    key("source");
    append_json_string(out, *value.source);
  }
  if (value.tags) {
    key("tags");
    append_value(out, *value.tags);
  }
  out.push_back('}');
}

// ---------------------------------------------------------------------------------------------
// Unit-variant enumerations written as texts. Like serde, they also accept an object whose one
// key names the variant and whose value is null.

namespace {

template <typename E, std::size_t N>
bool decode_named_enum(const Json& j, E& out, Decoder& d, const std::array<std::string_view, N>& names,
                       std::string_view expected_list) {
  const std::string* name = nullptr;
  const Json* payload = nullptr;
  if (j.is_string()) {
    name = &j.get_ref<const std::string&>();
  } else if (j.is_object()) {
    if (j.size() != 1) return d.fail(invalid_value_message("map", "map with a single key"));
    name = &j.begin().key();
    payload = &j.begin().value();
  } else {
    return d.invalid_type(j, "string or map");
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (*name != names[i]) continue;
    if (payload != nullptr && !payload->is_null()) return d.invalid_type(*payload, "unit");
    out = static_cast<E>(i);
    return true;
  }
  return d.fail("unknown variant `" + *name + "`, expected " + std::string(expected_list));
}

constexpr std::array<std::string_view, 2> kMarkupKindNames = {"plaintext", "markdown"};
constexpr std::array<std::string_view, 3> kFoldingRangeKindNames = {"comment", "imports", "region"};
constexpr std::array<std::string_view, 3> kResourceOpKinds = {"create", "rename", "delete"};

}  // namespace

bool from_json(const Json& j, MarkupKind& out, Decoder& d) {
  return decode_named_enum(j, out, d, kMarkupKindNames, "`plaintext` or `markdown`");
}
Json to_json(const MarkupKind& value) { return Json(kMarkupKindNames[static_cast<std::size_t>(value)]); }
void append_value(std::string& out, const MarkupKind& value) {
  append_json_string(out, kMarkupKindNames[static_cast<std::size_t>(value)]);
}

bool from_json(const Json& j, FoldingRangeKind& out, Decoder& d) {
  return decode_named_enum(j, out, d, kFoldingRangeKindNames, "one of `comment`, `imports`, `region`");
}
Json to_json(const FoldingRangeKind& value) {
  return Json(kFoldingRangeKindNames[static_cast<std::size_t>(value)]);
}
void append_value(std::string& out, const FoldingRangeKind& value) {
  append_json_string(out, kFoldingRangeKindNames[static_cast<std::size_t>(value)]);
}

// ---------------------------------------------------------------------------------------------
// Untagged choices: the first alternative, in declaration order, that decodes.

KOVIX_UNTAGGED(NumberOrString, std::int32_t, std::string)
KOVIX_UNTAGGED(Documentation, std::string, MarkupContent)
KOVIX_UNTAGGED(MarkedString, std::string, LanguageString)
KOVIX_UNTAGGED(DocumentChangeOperation, ResourceOp, TextDocumentEdit)
KOVIX_UNTAGGED(DocumentChanges, std::vector<TextDocumentEdit>, std::vector<DocumentChangeOperation>)

// The protocol's name for this choice is the generic one.
bool from_json(const Json& j, TextEditOrAnnotated& out, Decoder& d) {
  return table::decode_untagged<TextEditOrAnnotated, TextEdit, AnnotatedTextEdit>(j, out, d, "OneOf");
}
Json to_json(const TextEditOrAnnotated& value) { return table::encode_variant(value); }
void append_value(std::string& out, const TextEditOrAnnotated& value) { table::write_variant(out, value); }

// ---------------------------------------------------------------------------------------------
// File operations, tagged by their "kind" member (or, in array form, by the first element).

namespace {

template <typename Op>
bool decode_op(const Json& body, ResourceOp& out, Decoder& d) {
  Op op{};
  if (!from_json(body, op, d)) return false;
  out = std::move(op);
  return true;
}

}  // namespace

bool from_json(const Json& j, ResourceOp& out, Decoder& d) {
  const Json* tag = nullptr;
  Json rest;
  if (j.is_object()) {
    auto it = j.find("kind");
    if (it == j.end()) return d.fail(missing_field_message("kind"));
    tag = &*it;
  } else if (j.is_array()) {
    if (j.empty()) return d.fail(invalid_length_message(0, "internally tagged enum ResourceOp"));
    tag = &j[0];
    rest = Json(j.begin() + 1, j.end());
  } else {
    return d.invalid_type(j, "internally tagged enum ResourceOp");
  }
  if (!tag->is_string()) return d.invalid_type(*tag, "variant identifier");
  const std::string& kind = tag->get_ref<const std::string&>();
  const Json& body = j.is_object() ? j : rest;
  table::BufferedScope buffered(d);
  if (kind == kResourceOpKinds[0]) return decode_op<CreateFile>(body, out, d);
  if (kind == kResourceOpKinds[1]) return decode_op<RenameFile>(body, out, d);
  if (kind == kResourceOpKinds[2]) return decode_op<DeleteFile>(body, out, d);
  return d.fail("unknown variant `" + kind + "`, expected one of `create`, `rename`, `delete`");
}

Json to_json(const ResourceOp& value) {
  Json out = table::encode_variant(value);
  out["kind"] = kResourceOpKinds[value.index()];
  return out;
}

void append_value(std::string& out, const ResourceOp& value) {
  const std::string_view kind = kResourceOpKinds[value.index()];
  std::visit([&](const auto& op) { table::write_record(out, op, "kind", kind); }, value);
}

}  // namespace kovix::lsp
