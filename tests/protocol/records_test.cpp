// Answers are written with the protocol's member names, absent optional members left out, and
// read back into the same records.

#include "protocol/records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "protocol/json_writer.hpp"

namespace kovix::lsp {
namespace {

const Range kRange{{1, 2}, {1, 5}};

// The wire form: what the server writes to its output, straight from the record. It must be the
// same bytes as the record's JSON tree written out.
template <typename T>
std::string written(const T& record) {
  // Both writing paths are checked on every call, and the direct text is returned for comparison
  // with the literal.
  const std::string direct = record_text(record).text;
  EXPECT_EQ(direct, write_json(to_json(record)));
  return direct;
}

TEST(Records, LeaveAbsentOptionalMembersOut) {
  // A CompletionItem with only a label writes a single member.
  EXPECT_EQ(written(CompletionItem{.label = "col"}), R"({"label":"col"})");
  EXPECT_EQ(written(Hover{.contents = MarkupContent{MarkupKind::Markdown, "**x**"}}),
            R"({"contents":{"kind":"markdown","value":"**x**"}})");
  // Severity Warning is written as 2, and keys follow byte order: message, range, severity.
  EXPECT_EQ(
      written(Diagnostic{.range = kRange, .severity = DiagnosticSeverity::Warning, .message = "m"}),
      R"({"message":"m","range":{"end":{"character":5,"line":1},"start":{"character":2,"line":1}},"severity":2})");
  // padding_left is set to false and is still written, because only absent optional members are
  // left out.
  EXPECT_EQ(
      written(InlayHint{.position = {3, 4},
                        .label = std::string("i32"),
                        .kind = InlayHintKind::Type,
                        .padding_left = false,
                        .padding_right = true}),
      R"({"kind":1,"label":"i32","paddingLeft":false,"paddingRight":true,"position":{"character":4,"line":3}})");
}

TEST(Records, WriteEveryKindOfMember) {
  // Each member holds a different kind of value: an enum, a string-typed documentation, a text
  // edit, a list, raw JSON data and tags.
  CompletionItem item{
      .label = "box",
      .kind = CompletionItemKind::Class,
      .documentation = std::string("doc"),
      .insert_text_format = InsertTextFormat::Snippet,
      .text_edit = TextEdit{kRange, "box"},
      .commit_characters = std::vector<std::string>{"."},
      .data = Json::parse(R"({"g":1,"i":0})"),
      .tags = std::vector<CompletionItemTag>{CompletionItemTag::Deprecated},
  };
  // camelCase keys sort by bytes, so "commitCharacters" comes before "data" and "documentation".
  // Enums are written as numbers: Class as 7 and Snippet as 2.
  EXPECT_EQ(
      written(item),
      R"({"commitCharacters":["."],"data":{"g":1,"i":0},"documentation":"doc","insertTextFormat":2,"kind":7,)"
      R"("label":"box","tags":[1],"textEdit":{"newText":"box","range":{"end":{"character":5,"line":1},)"
      R"("start":{"character":2,"line":1}}}})");

  // SymbolKind::Class is written as 5, unlike CompletionItemKind::Class, which is 7. The
  // percent-escaped URI is written unchanged.
  SymbolInformation symbol{.name = "@card",
                           .kind = SymbolKind::Class,
                           .location = {"file:///c%3A/app.rsx", kRange},
                           .container_name = "app.rsx"};
  EXPECT_EQ(written(symbol),
            R"({"containerName":"app.rsx","kind":5,"location":{"range":{"end":{"character":5,"line":1},)"
            R"("start":{"character":2,"line":1}},"uri":"file:///c%3A/app.rsx"},"name":"@card"})");

  // Each five-number group is flattened into one flat array.
  SemanticTokens tokens{.data = {{0, 2, 3, 1, 0}, {1, 0, 4, 2, 1}}};
  EXPECT_EQ(written(tokens), R"({"data":[0,2,3,1,0,1,0,4,2,1]})");

  // FoldingRangeKind is written as a string, not a number.
  FoldingRange folding{.start_line = 1, .end_line = 4, .kind = FoldingRangeKind::Region};
  EXPECT_EQ(written(folding), R"({"endLine":4,"kind":"region","startLine":1})");

  DocumentHighlight highlight{kRange, DocumentHighlightKind::Text};
  EXPECT_EQ(written(highlight),
            R"({"kind":1,"range":{"end":{"character":5,"line":1},"start":{"character":2,"line":1}}})");
}

TEST(Records, WriteColourComponentsAsShortestFloats) {
  // Colour components use the shortest single-precision digits, so 0.1f becomes "0.1". 1.0 keeps
  // its ".0", and the integer arguments 0 and 1 are written as floats "0.0" and "1.0".
  ColorInformation info{kRange, Color{0.1f, 1.0f, 0.2f, 0.5f}};
  EXPECT_EQ(written(info.color), R"({"alpha":0.5,"blue":0.2,"green":1.0,"red":0.1})");
  EXPECT_EQ(written(Color{1.0f / 3.0f, 0, 0, 1}), R"({"alpha":1.0,"blue":0.0,"green":0.0,"red":0.33333334})");
}

TEST(Records, WriteWorkspaceEditsInBothShapes) {
  // The first shape is a changes map from URI to its text edits.
  WorkspaceEdit by_document{
      .changes = std::map<std::string, std::vector<TextEdit>>{{"file:///b.rsx", {TextEdit{kRange, "new"}}}}};
  EXPECT_EQ(written(by_document),
            R"({"changes":{"file:///b.rsx":[{"newText":"new","range":{"end":{"character":5,"line":1},)"
            R"("start":{"character":2,"line":1}}}]}})");

  // The version is nullopt but is written as null rather than being left out.
  TextDocumentEdit edit{{"file:///a.rsx", std::nullopt}, {TextEdit{kRange, "Card"}}};
  // The second shape is a documentChanges list mixing text document edits with resource
  // operations, each operation carrying its "kind".
  WorkspaceEdit with_rename{
      .document_changes = DocumentChanges(std::vector<DocumentChangeOperation>{
          edit, ResourceOp(RenameFile{.old_uri = "file:///a.rsx", .new_uri = "file:///b.rsx"})})};
  EXPECT_EQ(written(with_rename),
            R"({"documentChanges":[{"edits":[{"newText":"Card","range":{"end":{"character":5,"line":1},)"
            R"("start":{"character":2,"line":1}}}],"textDocument":{"uri":"file:///a.rsx","version":null}},)"
            R"({"kind":"rename","newUri":"file:///b.rsx","oldUri":"file:///a.rsx"}]})");

  CodeAction fix{
      .title = "Fix", .kind = std::string(kCodeActionQuickFix), .edit = by_document, .is_preferred = true};
  // is_preferred survives conversion through the CodeActionOrCommand variant.
  EXPECT_EQ(to_json(CodeActionOrCommand(fix)).at("isPreferred"), true);
}

TEST(Records, WriteNestedAndInlineMembers) {
  // The parent's own parent is null and does not appear in the output; only the one level is
  // nested.
  auto parent = std::make_shared<SelectionRange>(SelectionRange{Range{{0, 0}, {9, 0}}, nullptr});
  SelectionRange inner{kRange, parent};
  EXPECT_EQ(written(inner),
            R"({"parent":{"range":{"end":{"character":0,"line":9},"start":{"character":0,"line":0}}},)"
            R"("range":{"end":{"character":5,"line":1},"start":{"character":2,"line":1}}})");

  // Extra formatting properties are written as top-level members, sorted among tabSize and
  // insertSpaces.
  FormattingOptions options{
      .tab_size = 4, .insert_spaces = true, .properties = {{"x", FormattingProperty(3)}}};
  EXPECT_EQ(written(options), R"({"insertSpaces":true,"tabSize":4,"x":3})");

  // The text document position and the work-done token are merged into one flat object.
  HoverParams params{{{"file:///a"}, {1, 2}}, {ProgressToken(std::string("t"))}};
  EXPECT_EQ(
      written(params),
      R"({"position":{"character":2,"line":1},"textDocument":{"uri":"file:///a"},"workDoneToken":"t"})");

  // A vector of records converts implicitly to Json, element by element.
  Json implicit = std::vector<Location>{{"file:///a", kRange}};
  EXPECT_EQ(implicit.at(0).at("uri"), "file:///a");
}

// Encodes with to_json, decodes with from_json, and streams the Decoder's error on failure. If
// decoding fails, out stays value-initialized, so the caller's equality check fails too.
template <typename T>
T read_back(const T& value) {
  Decoder d;
  T out{};
  EXPECT_TRUE(from_json(to_json(value), out, d)) << d.error;
  EXPECT_EQ(record_text(value).text, write_json(to_json(value)));
  return out;
}

TEST(Records, ReadBackWhatTheyWrite) {
  // Each variant member holds a non-default alternative (MarkupContent, InsertReplaceEdit, details
  // with one member absent), which must come back as the same alternative.
  CompletionItem item{.label = "x",
                      .label_details = CompletionItemLabelDetails{"()", std::nullopt},
                      .documentation = MarkupContent{MarkupKind::PlainText, "p"},
                      .text_edit = InsertReplaceEdit{"n", kRange, kRange},
                      .command = Command{"t", "c", std::vector<Json>{1, "a"}}};
  EXPECT_EQ(read_back(item), item);

  // One parameter label is an offset pair and the other a string. In "f(a, b)", offsets 2 to 3
  // span "a".
  SignatureHelp help{
      {SignatureInformation{.label = "f(a, b)",
                            .parameters =
                                std::vector<ParameterInformation>{
                                    {ParameterLabel(std::array<std::uint32_t, 2>{2, 3}), std::nullopt},
                                    {ParameterLabel(std::string("b")), Documentation(std::string("d"))}}}},
      0,
      1};
  EXPECT_EQ(read_back(help), help);

  Diagnostic diagnostic{.range = kRange,
                        .code = NumberOrString(std::string("E1")),
                        .code_description = CodeDescription{"https://example.com/E1"},
                        .message = "m",
                        .tags = std::vector<DiagnosticTag>{DiagnosticTag::Unnecessary}};
  EXPECT_EQ(read_back(diagnostic), diagnostic);

  // A document change list made only of resource operations, a create and a delete.
  WorkspaceEdit edit{
      .document_changes = DocumentChanges(std::vector<DocumentChangeOperation>{
          ResourceOp(CreateFile{.uri = "file:///n.rsx"}), ResourceOp(DeleteFile{.uri = "file:///o.rsx"})})};
  EXPECT_EQ(read_back(edit), edit);

  // Float components must come back equal after passing through their JSON numbers.
  Color color{0.1f, 0.2f, 0.3f, 1.0f};
  EXPECT_EQ(read_back(color), color);
}

// Each file operation writes "kind" in its sorted place. For create it falls between annotationId
// and options; rename and delete have no key sorting before it, so it comes first.
TEST(Records, WriteFileOperationsWithTheirKindInKeyOrder) {
  struct Case {
    const char* name;
    ResourceOp op;
    const char* expected;
  };
  const Case cases[] = {
      {"kind between annotationId and options",
       CreateFile{
           .uri = "file:///n.rsx", .options = CreateFileOptions{.overwrite = true}, .annotation_id = "a"},
       R"({"annotationId":"a","kind":"create","options":{"overwrite":true},"uri":"file:///n.rsx"})"},
      {"kind first", RenameFile{.old_uri = "file:///a", .new_uri = "file:///b"},
       R"({"kind":"rename","newUri":"file:///b","oldUri":"file:///a"})"},
      {"kind before options",
       DeleteFile{.uri = "file:///o", .options = DeleteFileOptions{.recursive = false}},
       R"({"kind":"delete","options":{"recursive":false},"uri":"file:///o"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.op), c.expected) << c.name;
}

TEST(Records, WriteEveryFloatAsItsJsonNumberWould) {
  // Signed zeros, infinity, NaN, the largest finite float and the smallest subnormal, along with
  // values on either side of several powers of ten.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               0.1f,
                               1.0f / 3.0f,
                               1e-7f,
                               1.5e-6f,
                               1e13f,
                               1e14f,
                               1e16f,
                               3.4028235e38f,
                               1.4e-45f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // Every 8-bit channel value divided by 255.
  for (int channel = 0; channel <= 255; ++channel) values.push_back(static_cast<float>(channel) / 255.0f);
  std::uint32_t bits = 0x9E3779B9u;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step, wrapping modulo 2^32, gives a fixed sequence of 20000 arbitrary
    // bit patterns.
    bits = bits * 1664525u + 1013904223u;
    float value;
    // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (float value : values) {
    std::string direct;
    append_json_f32(direct, value);
    // The direct appender must match the generic writer on every value, with the value streamed to
    // label a failure.
    EXPECT_EQ(direct, write_json(json_f32(value))) << value;
  }
}

}  // namespace
}  // namespace kovix::lsp
