// The conversions of the basic, workspace-edit, diagnostic and notification records (records.def),
// and of the enumerations and choices that are not plain records.

#include "protocol/records.hpp"

#include <algorithm>
#include <charconv>

#include "protocol/decode_table.hpp"
#include "protocol/records_tables.hpp"

namespace kovix::lsp {

// clang-format off
#define KOVIX_RECORD_PASS_DEFINITIONS
#include "protocol/record_pass.hpp"
#include "protocol/position.def"
#include "protocol/records.def"
#undef KOVIX_RECORD_PASS_DEFINITIONS
#include "protocol/record_pass.hpp"
// clang-format on

// Ranges and diagnostics are written by hand: a publication may carry hundreds of thousands of
// them. The bytes are those of the table's writer: members in ascending order of their names,
// absent optional members left out.

template <>
void table::append_record(std::string& out, const Range& value) {
  // {"end":{"character":C,"line":L},"start":{"character":C,"line":L}}, put together on the stack.
  char buffer[128];
  // The fixed text takes 61 bytes and each of the four numbers at most 10 digits, so a range needs
  // at most 101 bytes and always fits the 128-byte buffer; the finished text is then appended to
  // out in one call.
  char* at = buffer;
  auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  // A std::uint32_t has at most 10 decimal digits (4294967295), so the 10-byte window given to
  // to_chars always suffices and its error result is not checked.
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

template <>
void table::append_record(std::string& out, const Diagnostic& value) {
  // The first key written opens the object with '{' and each later key is preceded by a comma;
  // message and range are always written, so the object is always opened before the closing '}'.
  char separator = '{';
  auto key = [&](std::string_view name) {
    out.push_back(separator);
    separator = ',';
    out.push_back('"');
    out += name;
    out += "\":";
  };
  // Keys come in ascending order of their wire names, the order the table's writer uses, so
  // reordering these blocks would change the bytes sent.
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
  // message and range are written unconditionally; every other member is left out when absent.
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

// The enumerator's value is the index of its name in names, so an enumeration's values must run
// from 0 in the order of its names array. For example, the object {"markdown":null} gives the name
// "markdown" at index 1, and out becomes the MarkupKind of value 1. {"markdown":1} fails as not a
// unit, and an object with zero or two keys fails before any name is looked at.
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
// Writing indexes the same names array by the value, so only values 0 through N-1 can be written.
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
  // "OneOf" is the choice's name passed to decode_untagged.
  return table::decode_untagged<TextEditOrAnnotated, TextEdit, AnnotatedTextEdit>(j, out, d, "OneOf");
}
Json to_json(const TextEditOrAnnotated& value) { return table::encode_variant(value); }
void append_value(std::string& out, const TextEditOrAnnotated& value) { table::write_variant(out, value); }

// ---------------------------------------------------------------------------------------------
// File operations, tagged by their "kind" member (or, in array form, by the first element).

namespace {

// Decodes into a fresh Op and moves it into out only on success, so out keeps its earlier value
// when decoding fails.
template <typename Op>
bool decode_op(const Json& body, ResourceOp& out, Decoder& d) {
  Op op{};
  if (!from_json(body, op, d)) return false;
  out = std::move(op);
  return true;
}

}  // namespace

// In object form the tag is the "kind" member, and the whole object, kind included, is decoded as
// the body. In array form the tag is the first element, and the remaining elements make the body;
// for example, ["delete", ...] decodes the elements after "delete" as a DeleteFile. An empty
// array, a missing kind or a tag that is not a string fails before any alternative is tried.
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
  // Writing indexes kResourceOpKinds by the variant's alternative index, so the order create,
  // rename, delete must stay that of ResourceOp's alternatives, matched here as CreateFile,
  // RenameFile, DeleteFile.
  if (kind == kResourceOpKinds[0]) return decode_op<CreateFile>(body, out, d);
  if (kind == kResourceOpKinds[1]) return decode_op<RenameFile>(body, out, d);
  if (kind == kResourceOpKinds[2]) return decode_op<DeleteFile>(body, out, d);
  return d.fail("unknown variant `" + kind + "`, expected one of `create`, `rename`, `delete`");
}

Json to_json(const ResourceOp& value) {
  Json out = table::encode_variant(value);
  // The encoded op carries no kind of its own, so the tag is added to the object after encoding.
  out["kind"] = kResourceOpKinds[value.index()];
  return out;
}

// The kind is handed to write_record with the op, so the text gets its "kind" member without
// building an intermediate Json as to_json does.
void append_value(std::string& out, const ResourceOp& value) {
  const std::string_view kind = kResourceOpKinds[value.index()];
  std::visit([&](const auto& op) { table::write_record(out, op, "kind", kind); }, value);
}

}  // namespace kovix::lsp
