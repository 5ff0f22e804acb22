#pragma once
// The Language Server Protocol records the server reads and writes (LSP 3.17), mirroring the
// protocol's published types member for member: the parameters of every request and document
// notification the server handles, and every answer it sends.
//
// Each record has `from_json(const Json&, T&, Decoder&)` (the rules are in decode_table.hpp) and
// `to_json(const T&)`; `Json j = record;` works too. Members are in the protocol's order of
// declaration, which is also the order of a record's array form. URIs are kept as the text the
// client sent; members holding one are checked against RFC 3986 when decoded.
//
// A record is written once, as an entry of a list (the .def files beside this one): its struct,
// its member table and its conversions are all read from that entry (record_pass.hpp).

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
  requires kIntegerEnum<E>
Json to_json(E value) {
  return Json(static_cast<std::int32_t>(value));
}
template <typename E>
  requires kIntegerEnum<E>
void append_value(std::string& out, E value) {
  append_json_integer(out, static_cast<std::int32_t>(value));
}

// Written as the lower-case names "plaintext" and "markdown".
enum class MarkupKind { PlainText, Markdown };
// Written as "comment", "imports" and "region".
enum class FoldingRangeKind { Comment, Imports, Region };

// Code action kinds are open texts such as "quickfix" or "refactor.extract".
using CodeActionKind = std::string;
inline constexpr std::string_view kCodeActionQuickFix = "quickfix";

// ---------------------------------------------------------------------------------------------
// Values of forms of their own, which the record lists below use.

// An integer or a text: progress tokens and diagnostic codes.
struct NumberOrString : std::variant<std::int32_t, std::string> {
  using variant::variant;
};
using ProgressToken = NumberOrString;

// The members of a JSON object, by name. An alias, as a record list's types hold no comma.
template <typename T>
using StringMap = std::map<std::string, T>;

// Relative to the previous token: lines, and UTF-16 columns when on the same line. Not a record of
// the lists: its members travel as five numbers of one flat array.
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

// ---------------------------------------------------------------------------------------------
// The records and choices, each written once in its list: Position and Range (position.def,
// read by position.hpp), the basic, workspace-edit, diagnostic and notification records
// (records.def) and those of the editor features (records_features.def).

// clang-format off
#define KOVIX_RECORD_PASS_TYPES
#include "protocol/record_pass.hpp"
#include "protocol/records.def"
#include "protocol/records_features.def"
#undef KOVIX_RECORD_PASS_TYPES
#include "protocol/record_pass.hpp"
// clang-format on

// ---------------------------------------------------------------------------------------------
// Conversions.

#define KOVIX_LSP_CONVERSIONS(T)                                       \
  bool from_json(const Json& j, T& out, Decoder& d);                   \
  Json to_json(const T& value);                                        \
  inline void to_json(Json& j, const T& value) { j = to_json(value); } \
  void append_value(std::string& out, const T& value);

KOVIX_LSP_CONVERSIONS(MarkupKind)
KOVIX_LSP_CONVERSIONS(FoldingRangeKind)
KOVIX_LSP_CONVERSIONS(NumberOrString)
KOVIX_LSP_CONVERSIONS(SemanticTokenData)

// clang-format off
#define KOVIX_RECORD_PASS_CONVERSIONS
#include "protocol/record_pass.hpp"
#include "protocol/position.def"
#include "protocol/records.def"
#include "protocol/records_features.def"
#undef KOVIX_RECORD_PASS_CONVERSIONS
#include "protocol/record_pass.hpp"
// clang-format on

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
