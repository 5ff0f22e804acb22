// Request and notification parameters decode into their records, or fail with the exact texts
// clients know from the Rust protocol stack.

#include "protocol/decode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "protocol/records.hpp"

namespace kovix::lsp {
namespace {

// The decoder's message for params written as JSON text, or "ok" when they decode.
template <typename T>
std::string outcome(const char* params) {
  auto result = parse_params<T>(Json::parse(params));
  if (result.ok()) return "ok";
  EXPECT_EQ(result.error().code, kInvalidParams);
  return result.error().message;
}

struct Case {
  const char* name;
  std::string (*decode)(const char*);
  const char* params;
  const char* expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(c.decode(c.params), c.expected) << c.name << ": " << c.params;
  }
}

#define POS R"("position":{"line":1,"character":2})"
#define DOC R"("textDocument":{"uri":"file:///c%3A/app.rsx"})"

TEST(DecodeParams, DescribesEveryKindOfValueFound) {
  run({
      {"null", outcome<HoverParams>, "null", "invalid type: null, expected struct HoverParams"},
      {"true", outcome<HoverParams>, "true", "invalid type: boolean `true`, expected struct HoverParams"},
      {"false", outcome<HoverParams>, "false", "invalid type: boolean `false`, expected struct HoverParams"},
      {"negative", outcome<HoverParams>, "-1", "invalid type: integer `-1`, expected struct HoverParams"},
      {"positive", outcome<HoverParams>, "18446744073709551615",
       "invalid type: integer `18446744073709551615`, expected struct HoverParams"},
      {"whole float", outcome<HoverParams>, "1.0",
       "invalid type: floating point `1.0`, expected struct HoverParams"},
      {"fraction", outcome<HoverParams>, "-2.5",
       "invalid type: floating point `-2.5`, expected struct HoverParams"},
      {"exponent", outcome<HoverParams>, "1e21",
       "invalid type: floating point `1e21`, expected struct HoverParams"},
      {"past u64", outcome<HoverParams>, "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected struct HoverParams"},
      {"string", outcome<HoverParams>, R"("hover")",
       R"(invalid type: string "hover", expected struct HoverParams)"},
      {"sequence", outcome<CompletionParams>, "[]",
       "invalid type: sequence, expected struct CompletionParams"},
      {"map", outcome<TextDocumentPositionParams>, R"({"textDocument":{}, "position":{"line":{}}})",
       "invalid type: map, expected u32"},
  });
}

TEST(DecodeParams, EscapesStringsLikeRustDebug) {
  EXPECT_EQ(rust_debug_string("plain"), R"("plain")");
  EXPECT_EQ(rust_debug_string("q\"b\\"), R"("q\"b\\")");
  EXPECT_EQ(rust_debug_string(std::string("\n\r\t\0", 4)), R"("\n\r\t\0")");
  EXPECT_EQ(rust_debug_string("\x01\x1b\x7f"), R"("\u{1}\u{1b}\u{7f}")");
  EXPECT_EQ(rust_debug_string("caf\xc3\xa9 \xe2\x82\xac"),
            "\"caf\xc3\xa9 \xe2\x82\xac\"");  // printable: kept
  EXPECT_EQ(rust_debug_string("'"), R"("'")");
  EXPECT_EQ(rust_debug_string("e\xcc\x81"), R"("e\u{301}")");  // combining acute accent
  EXPECT_EQ(rust_debug_string("a\xc2\xa0"
                              "b\xe2\x80\x8b"),
            R"("a\u{a0}b\u{200b}")");  // no-break space, zero width
  EXPECT_EQ(outcome<TextDocumentPositionParams>(
                R"({"textDocument":{"uri":"u"},"position":{"line":"1\n","character":0}})"),
            R"(invalid type: string "1\n", expected u32)");
}

TEST(DecodeParams, ChecksEveryMemberType) {
  run({
      {"u32 negative", outcome<GotoDefinitionParams>, R"({)" DOC R"(,"position":{"line":-1,"character":0}})",
       "invalid value: integer `-1`, expected u32"},
      {"u32 too large", outcome<GotoDefinitionParams>,
       R"({)" DOC R"(,"position":{"line":4294967296,"character":0}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"u32 largest", outcome<GotoDefinitionParams>,
       R"({)" DOC R"(,"position":{"line":4294967295,"character":0}})", "ok"},
      {"u32 float", outcome<GotoDefinitionParams>, R"({)" DOC R"(,"position":{"line":1.5,"character":0}})",
       "invalid type: floating point `1.5`, expected u32"},
      {"u32 whole float", outcome<GotoDefinitionParams>,
       R"({)" DOC R"(,"position":{"line":2.0,"character":0}})",
       "invalid type: floating point `2.0`, expected u32"},
      {"u32 string", outcome<GotoDefinitionParams>, R"({)" DOC R"(,"position":{"line":"1","character":0}})",
       R"(invalid type: string "1", expected u32)"},
      {"i32 too large", outcome<DidOpenTextDocumentParams>,
       R"({"textDocument":{"uri":"file:///a","languageId":"rsx","version":2147483648,"text":""}})",
       "invalid value: integer `2147483648`, expected i32"},
      {"i32 too small", outcome<DidOpenTextDocumentParams>,
       R"({"textDocument":{"uri":"file:///a","languageId":"rsx","version":-2147483649,"text":""}})",
       "invalid value: integer `-2147483649`, expected i32"},
      {"i32 enum", outcome<CompletionParams>, R"({)" DOC "," POS R"(,"context":{"triggerKind":"1"}})",
       R"(invalid type: string "1", expected i32)"},
      {"bool", outcome<ReferenceParams>, R"({)" DOC "," POS R"(,"context":{"includeDeclaration":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {"string", outcome<RenameParams>, R"({)" DOC "," POS R"(,"newName":null})",
       "invalid type: null, expected a string"},
      {"sequence", outcome<SelectionRangeParams>, R"({)" DOC R"(,"positions":{}})",
       "invalid type: map, expected a sequence"},
      {"sequence element", outcome<SelectionRangeParams>,
       R"({)" DOC R"(,"positions":[{"line":0,"character":0},7]})",
       "invalid type: integer `7`, expected struct Position"},
      {"f32", outcome<ColorPresentationParams>,
       R"({)" DOC
       R"(,"color":{"red":"1","green":0,"blue":0,"alpha":1},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})",
       R"(invalid type: string "1", expected f32)"},
      {"f32 from integer", outcome<ColorPresentationParams>,
       R"({)" DOC
       R"(,"color":{"red":1,"green":0,"blue":0.5,"alpha":1},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})",
       "ok"},
      {"struct", outcome<HoverParams>, R"({"textDocument":null,)" POS "}",
       "invalid type: null, expected struct TextDocumentIdentifier"},
      {"uri not a string", outcome<HoverParams>, R"({"textDocument":{"uri":5},)" POS "}",
       "invalid type: integer `5`, expected a string"},
      {"uri reference", outcome<HoverParams>, R"({"textDocument":{"uri":"../relative/app.rsx"},)" POS "}",
       "ok"},
      {"any value", outcome<CompletionItem>, R"({"label":"x","data":[1,{"g":2}]})", "ok"},
      {"code action kind", outcome<CodeActionParams>,
       R"({)" DOC
       R"(,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"context":{"diagnostics":[],"only":[1]}})",
       "invalid type: integer `1`, expected a string"},
      {"markup kind", outcome<CompletionItem>, R"({"label":"x","documentation":{"kind":"html","value":"v"}})",
       "data did not match any variant of untagged enum Documentation"},
      {"semantic tokens", outcome<SemanticTokens>, R"({"data":[1,2,3]})", "Length is not divisible by 5"},
  });
}

TEST(DecodeParams, ReportsAUriThatIsNotAReference) {
  const std::string message = outcome<HoverParams>(R"({"textDocument":{"uri":"file:///a b.rsx"},)" POS "}");
  EXPECT_NE(message, "ok");
  EXPECT_THAT(message, ::testing::HasSubstr("invalid URI"));
  EXPECT_NE(outcome<DidCloseTextDocumentParams>(R"({"textDocument":{"uri":"%zz"}})"), "ok");
}

TEST(DecodeParams, NamesTheChoiceWhenNoVariantMatches) {
  run({
      {"token float", outcome<HoverParams>, R"({)" DOC "," POS R"(,"workDoneToken":1.5})",
       "data did not match any variant of untagged enum NumberOrString"},
      {"token beyond i32", outcome<CompletionParams>,
       R"({)" DOC "," POS R"(,"partialResultToken":2147483648})",
       "data did not match any variant of untagged enum NumberOrString"},
      {"token ok", outcome<CompletionParams>,
       R"({)" DOC "," POS R"(,"workDoneToken":"t","partialResultToken":-3})", "ok"},
      {"diagnostic code", outcome<CodeActionParams>,
       R"({)" DOC
       R"(,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"context":{"diagnostics":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"message":"m","code":true}]}})",
       "data did not match any variant of untagged enum NumberOrString"},
      {"documentation", outcome<CompletionItem>, R"({"label":"x","documentation":5})",
       "data did not match any variant of untagged enum Documentation"},
      {"documentation as array", outcome<CompletionItem>,
       R"({"label":"x","documentation":["markdown","**b**"]})", "ok"},
      {"formatting property null", outcome<DocumentFormattingParams>,
       R"({)" DOC R"(,"options":{"tabSize":4,"insertSpaces":true,"extra":null}})",
       "data did not match any variant of untagged enum FormattingProperty"},
      {"formatting property float", outcome<DocumentFormattingParams>,
       R"({)" DOC R"(,"options":{"tabSize":4,"insertSpaces":true,"extra":1.5}})",
       "data did not match any variant of untagged enum FormattingProperty"},
      {"text edit", outcome<CompletionItem>, R"({"label":"x","textEdit":{"newText":"y"}})",
       "data did not match any variant of untagged enum CompletionTextEdit"},
      {"parameter label", outcome<SignatureHelpParams>,
       R"({)" DOC "," POS
       R"j(,"context":{"triggerKind":1,"isRetrigger":true,"activeSignatureHelp":{"signatures":[{"label":"f(a)","parameters":[{"label":[2,3,4]}]}]}}})j",
       "data did not match any variant of untagged enum ParameterLabel"},
  });
}

TEST(DecodeParams, ReportsMissingMembersByTheirProtocolNames) {
  run({
      {"uri", outcome<GotoDefinitionParams>, R"({"textDocument":{},)" POS "}", "missing field `uri`"},
      {"position", outcome<GotoDefinitionParams>, R"({)" DOC "}", "missing field `position`"},
      {"character", outcome<GotoDefinitionParams>, R"({)" DOC R"(,"position":{"line":3}})",
       "missing field `character`"},
      {"text document first", outcome<HoverParams>, "{}", "missing field `textDocument`"},
      {"new name", outcome<RenameParams>, R"({)" DOC "," POS "}", "missing field `newName`"},
      // The record's own members are checked before the members it mixes in.
      {"own before mixed in", outcome<ReferenceParams>, "{}", "missing field `context`"},
      {"query", outcome<WorkspaceSymbolParams>, R"({"partialResultToken":null})", "missing field `query`"},
      {"tab size", outcome<DocumentFormattingParams>, R"({)" DOC R"(,"options":{"insertSpaces":true}})",
       "missing field `tabSize`"},
      {"label", outcome<CompletionItem>, R"({"kind":3})", "missing field `label`"},
      {"is retrigger", outcome<SignatureHelpParams>, R"({)" DOC "," POS R"(,"context":{"triggerKind":1}})",
       "missing field `isRetrigger`"},
      {"content changes", outcome<DidChangeTextDocumentParams>,
       R"({"textDocument":{"uri":"file:///a","version":1}})", "missing field `contentChanges`"},
      {"event type", outcome<DidChangeWatchedFilesParams>, R"({"changes":[{"uri":"file:///a"}]})",
       "missing field `type`"},
  });
}

TEST(DecodeParams, StopsAtTheFirstFaultInKeyOrder) {
  // Keys are visited in ascending order: "position" comes before "textDocument".
  EXPECT_EQ(outcome<TextDocumentPositionParams>(
                R"({"textDocument":{"uri":7},"position":{"line":-1,"character":0}})"),
            "invalid value: integer `-1`, expected u32");
  // A fault in a present member comes before a member found missing.
  EXPECT_EQ(outcome<Position>(R"({"character":-4})"), "invalid value: integer `-4`, expected u32");
}

TEST(DecodeParams, AcceptsNullOptionalsAndIgnoresUnknownMembers) {
  auto hover = parse_params<HoverParams>(Json::parse(
      R"({"textDocument":{"uri":"file:///c%3A/app.rsx","version":3},"position":{"line":4,"character":9,"x":[]},)"
      R"("workDoneToken":null,"clientExtension":{"deep":true}})"));
  ASSERT_TRUE(hover.ok()) << hover.error().message;
  EXPECT_EQ(hover->text_document_position_params.text_document.uri, "file:///c%3A/app.rsx");
  EXPECT_EQ(hover->text_document_position_params.position, (Position{4, 9}));
  EXPECT_FALSE(hover->work_done_progress_params.work_done_token.has_value());

  auto completion = parse_params<CompletionParams>(
      Json::parse(R"({)" DOC "," POS R"(,"context":null,"partialResultToken":"p","workDoneToken":7})"));
  ASSERT_TRUE(completion.ok()) << completion.error().message;
  EXPECT_FALSE(completion->context.has_value());
  EXPECT_EQ(completion->partial_result_params.partial_result_token, ProgressToken(std::string("p")));
  EXPECT_EQ(completion->work_done_progress_params.work_done_token, ProgressToken(7));

  auto item = parse_params<CompletionItem>(Json::parse(
      R"({"label":"col","kind":null,"detail":null,"documentation":null,"textEdit":null,"data":null,"tags":null})"));
  ASSERT_TRUE(item.ok()) << item.error().message;
  EXPECT_EQ(item->label, "col");
  EXPECT_FALSE(item->kind || item->detail || item->documentation || item->text_edit || item->data ||
               item->tags);
}

TEST(DecodeParams, KeepsTheValuesOfEveryMember) {
  auto item = parse_params<CompletionItem>(Json::parse(R"({
      "label":"row","labelDetails":{"detail":"x"},"kind":7,"detail":"d","documentation":{"kind":"markdown","value":"**m**"},
      "deprecated":false,"preselect":true,"sortText":"s","filterText":"f","insertText":"i","insertTextFormat":2,
      "insertTextMode":1,"textEdit":{"newText":"n","insert":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},
      "replace":{"start":{"line":0,"character":0},"end":{"line":0,"character":2}}},"additionalTextEdits":[],
      "command":{"title":"t","command":"c","arguments":[1]},"commitCharacters":["."],"data":{"g":1,"i":0},"tags":[1]})"));
  ASSERT_TRUE(item.ok()) << item.error().message;
  EXPECT_EQ(item->kind, CompletionItemKind::Class);
  EXPECT_EQ(item->documentation, Documentation(MarkupContent{MarkupKind::Markdown, "**m**"}));
  ASSERT_TRUE(item->text_edit.has_value());
  ASSERT_TRUE(std::holds_alternative<InsertReplaceEdit>(*item->text_edit));
  EXPECT_EQ(std::get<InsertReplaceEdit>(*item->text_edit).replace.end.character, 2u);
  EXPECT_EQ(item->insert_text_format, InsertTextFormat::Snippet);
  EXPECT_EQ(item->data, Json::parse(R"({"g":1,"i":0})"));
  EXPECT_EQ(item->tags, (std::vector<CompletionItemTag>{CompletionItemTag::Deprecated}));

  auto formatting = parse_params<DocumentFormattingParams>(Json::parse(
      R"({)" DOC
      R"(,"options":{"tabSize":2,"insertSpaces":false,"trimFinalNewlines":true,"a":true,"b":-3,"c":"x"},"workDoneToken":1})"));
  ASSERT_TRUE(formatting.ok()) << formatting.error().message;
  const FormattingOptions& options = formatting->options;
  EXPECT_EQ(options.tab_size, 2u);
  EXPECT_EQ(options.trim_final_newlines, true);
  EXPECT_EQ(options.properties,
            (std::map<std::string, FormattingProperty>{{"a", FormattingProperty(true)},
                                                       {"b", FormattingProperty(-3)},
                                                       {"c", FormattingProperty(std::string("x"))}}));

  auto watched = parse_params<DidChangeWatchedFilesParams>(
      Json::parse(R"({"changes":[{"uri":"file:///a.rsx","type":3},{"uri":"file:///Cargo.toml","type":9}]})"));
  ASSERT_TRUE(watched.ok()) << watched.error().message;
  EXPECT_EQ(watched->changes[0].type, FileChangeType::Deleted);
  EXPECT_EQ(static_cast<int>(watched->changes[1].type), 9);  // kinds outside the named ones are kept
}

TEST(DecodeParams, ReadsTheArrayFormsOfTheRecordsThatHaveOne) {
  run({
      {"prepare rename", outcome<TextDocumentPositionParams>,
       R"([{"uri":"file:///a"},{"line":0,"character":1}])", "ok"},
      {"prepare rename nested arrays", outcome<TextDocumentPositionParams>, R"([["file:///a"],[0,1]])", "ok"},
      {"too few", outcome<TextDocumentPositionParams>, R"([{"uri":"file:///a"}])",
       "invalid length 1, expected struct TextDocumentPositionParams with 2 elements"},
      {"empty", outcome<TextDocumentPositionParams>, "[]",
       "invalid length 0, expected struct TextDocumentPositionParams with 2 elements"},
      {"too many", outcome<TextDocumentPositionParams>,
       R"([{"uri":"file:///a"},{"line":0,"character":1},null])",
       "invalid length 3, expected fewer elements in array"},
      {"nested too few", outcome<TextDocumentPositionParams>, R"([[],[0,1]])",
       "invalid length 0, expected struct TextDocumentIdentifier with 1 element"},
      {"item", outcome<CompletionItem>,
       R"(["x",null,3,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])", "ok"},
      {"item too few", outcome<CompletionItem>,
       R"(["x",null,3,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 17, expected struct CompletionItem with 18 elements"},
      {"item too many", outcome<CompletionItem>,
       R"(["x",null,3,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,0])",
       "invalid length 19, expected fewer elements in array"},
      {"item element type", outcome<CompletionItem>, R"(["x",null,"kind"])",
       R"(invalid type: string "kind", expected i32)"},
      {"mixing record is object only", outcome<HoverParams>,
       R"([{"uri":"file:///a"},{"line":0,"character":1}])",
       "invalid type: sequence, expected struct HoverParams"},
  });
}

TEST(DecodeParams, ReportsArraysInMixedInMembersAsBufferedSequences) {
  run({
      {"position array", outcome<HoverParams>, R"({)" DOC R"(,"position":[1,2]})", "ok"},
      {"position too many", outcome<HoverParams>, R"({)" DOC R"(,"position":[1,2,3]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"document too many", outcome<HoverParams>, R"({"textDocument":["file:///a",1],)" POS "}",
       "invalid length 2, expected 1 element in sequence"},
      {"position too few", outcome<HoverParams>, R"({)" DOC R"(,"position":[1]})",
       "invalid length 1, expected struct Position with 2 elements"},
      // An own member of a mixing record is read directly, like a top-level value.
      {"own member too many", outcome<InlayHintParams>,
       R"({)" DOC R"(,"range":[{"line":0,"character":0},{"line":1,"character":0},{}]})",
       "invalid length 3, expected fewer elements in array"},
  });
}

TEST(DecodeParams, ReadsNotificationsInArrayFormAtEveryLevel) {
  auto open =
      parse_params<DidOpenTextDocumentParams>(Json::parse(R"([["file:///a.rsx","rsx",4,"[view]\n"]])"));
  ASSERT_TRUE(open.ok()) << open.error().message;
  EXPECT_EQ(open->text_document, (TextDocumentItem{"file:///a.rsx", "rsx", 4, "[view]\n"}));

  auto change = parse_params<DidChangeTextDocumentParams>(
      Json::parse(R"([["file:///a.rsx",5],[[null,null,"one"],[[[0,0],[0,1]],1,"two"]]])"));
  ASSERT_TRUE(change.ok()) << change.error().message;
  ASSERT_EQ(change->content_changes.size(), 2u);
  EXPECT_EQ(change->content_changes[1].text, "two");
  EXPECT_EQ(change->content_changes[1].range, (Range{{0, 0}, {0, 1}}));

  auto watched = parse_params<DidChangeWatchedFilesParams>(Json::parse(R"([[["file:///a.rsx",2]]])"));
  ASSERT_TRUE(watched.ok()) << watched.error().message;
  EXPECT_EQ(watched->changes.at(0).type, FileChangeType::Changed);

  run({
      {"close", outcome<DidCloseTextDocumentParams>, R"([["file:///a.rsx"]])", "ok"},
      {"close too many", outcome<DidCloseTextDocumentParams>, R"([["file:///a.rsx"],1])",
       "invalid length 2, expected fewer elements in array"},
      {"item too few", outcome<DidOpenTextDocumentParams>, R"([["file:///a.rsx","rsx",4]])",
       "invalid length 3, expected struct TextDocumentItem with 4 elements"},
      {"null params", outcome<DidCloseTextDocumentParams>, "null",
       "invalid type: null, expected struct DidCloseTextDocumentParams"},
  });
}

TEST(DecodeParams, DecodesTheParamsOfEveryRequestMethod) {
  const char* range = R"("range":{"start":{"line":0,"character":0},"end":{"line":2,"character":0}})";
  run({
      {"completion", outcome<CompletionParams>,
       R"({)" DOC "," POS R"(,"context":{"triggerKind":2,"triggerCharacter":"."}})", "ok"},
      {"resolve", outcome<CompletionItem>, R"({"label":"x"})", "ok"},
      {"hover", outcome<HoverParams>, R"({)" DOC "," POS "}", "ok"},
      {"signature help", outcome<SignatureHelpParams>, R"({)" DOC "," POS "}", "ok"},
      {"definition", outcome<GotoDefinitionParams>, R"({)" DOC "," POS "}", "ok"},
      {"inlay hint", outcome<InlayHintParams>, (std::string("{") + DOC + "," + range + "}").c_str(), "ok"},
      {"references", outcome<ReferenceParams>,
       R"({)" DOC "," POS R"(,"context":{"includeDeclaration":false}})", "ok"},
      {"highlight", outcome<DocumentHighlightParams>, R"({)" DOC "," POS "}", "ok"},
      {"prepare rename", outcome<TextDocumentPositionParams>, R"({)" DOC "," POS "}", "ok"},
      {"rename", outcome<RenameParams>, R"({)" DOC "," POS R"(,"newName":"n"})", "ok"},
      {"formatting", outcome<DocumentFormattingParams>,
       R"({)" DOC R"(,"options":{"tabSize":4,"insertSpaces":true}})", "ok"},
      {"code lens", outcome<CodeLensParams>, R"({)" DOC "}", "ok"},
      {"selection range", outcome<SelectionRangeParams>, R"({)" DOC R"(,"positions":[]})", "ok"},
      {"folding range", outcome<FoldingRangeParams>, R"({)" DOC "}", "ok"},
      {"document color", outcome<DocumentColorParams>, R"({)" DOC "}", "ok"},
      {"document symbol", outcome<DocumentSymbolParams>, R"({)" DOC "}", "ok"},
      {"semantic tokens", outcome<SemanticTokensParams>, R"({)" DOC "}", "ok"},
      {"document link", outcome<DocumentLinkParams>, R"({)" DOC "}", "ok"},
      {"workspace symbol", outcome<WorkspaceSymbolParams>, R"({"query":""})", "ok"},
  });
  const std::string with_range = std::string("{") + DOC + "," + range;
  EXPECT_EQ(outcome<DocumentRangeFormattingParams>(
                (with_range + R"(,"options":{"tabSize":4,"insertSpaces":true}})").c_str()),
            "ok");
  EXPECT_EQ(
      outcome<CodeActionParams>((with_range + R"(,"context":{"diagnostics":[],"triggerKind":1}})").c_str()),
      "ok");
  EXPECT_EQ(outcome<ColorPresentationParams>(
                (with_range + R"(,"color":{"red":1,"green":0.5,"blue":0,"alpha":1}})").c_str()),
            "ok");
}

}  // namespace
}  // namespace kovix::lsp
