// textDocument/formatting and rangeFormatting through the binary. The server finds `rustfmt`
// through PATH and HOME; the sessions point both at an empty directory unless a test puts a
// stand-in formatter there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

const json kOptions = {{"tabSize", 4}, {"insertSpaces", true}};

json formatting(const std::string& uri, json options = kOptions) {
  return {{"textDocument", {{"uri", uri}}}, {"options", std::move(options)}};
}
json range_formatting(const std::string& uri, unsigned first, unsigned last) {
  return {{"textDocument", {{"uri", uri}}}, {"range", range_json(first, 3, last, 1)}, {"options", kOptions}};
}
json edit(unsigned l1, unsigned c1, unsigned l2, unsigned c2, const std::string& text) {
  return {{"range", range_json(l1, c1, l2, c2)}, {"newText", text}};
}

// An executable script named rustfmt in a directory of its own. PATH holds only that directory,
// so the script names the tools it uses by their full paths.
std::filesystem::path stand_in_rustfmt(const TempTree& tree, const std::string& body) {
  std::filesystem::path script = tree.write("bin/rustfmt", "#!/bin/sh\n" + body + "\n");
  ::chmod(script.c_str(), 0755);
  return script.parent_path();
}

const std::string kCanonical =
    "[style]\n"
    "@card\n"
    "    pad: 4\n"
    "\n"
    "[view]\n"
    "col @card\n"
    "    text \"a\"\n";

TEST(Formatting, CanonicalTextChangesNothing) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, kCanonical);
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), json::array());
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 0, 6)), json::array());
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, OneEditOverTheWholeText) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  // Without a final line feed the range ends on the last line, at its UTF-16 length.
  session.open(uri, "[style]\n@card: pad:4\n[view]\ncol @card\n  text \"\xC3\xA9\xF0\x9F\x98\x80\"");
  EXPECT_EQ(
      session.result("textDocument/formatting", formatting(uri)),
      json::array({edit(
          0, 0, 4, 12,
          "[style]\n@card\n    pad: 4\n\n[view]\ncol @card\n    text \"\xC3\xA9\xF0\x9F\x98\x80\"\n")}));
  // With one, at character 0 of the line after it. The options change nothing.
  session.change(uri, "[view]\ncol @card\n  text \"a\"\n");
  const json expected = json::array({edit(0, 0, 3, 0, "[view]\ncol @card\n    text \"a\"\n")});
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), expected);
  EXPECT_EQ(
      session.result("textDocument/formatting", formatting(uri, {{"tabSize", 2}, {"insertSpaces", false}})),
      expected);
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, RangeFormattingKeepsTheBlocksOnTheRequestedLines) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[style]\n@card: pad:4\n\n[view]\ncol @card\n  text \"a\"\n");
  // Lines 4 and 5: only the view's block; the characters of the range do not matter.
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 4, 5)),
            json::array({edit(5, 0, 6, 0, "    text \"a\"\n")}));
  // Lines 3 and 4 are canonical although other lines are not.
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 3, 4)), json::array());
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 0, 1)),
            json::array({edit(1, 0, 2, 0, "@card\n    pad: 4\n")}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, ACrlfDocumentKeepsItsLineEnds) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  session.open(uri, "[style]\r\n@card: pad:4\r\n\r\n[view]\r\ncol @card\r\n  text \"a\"\r\n");
  EXPECT_EQ(
      session.result("textDocument/formatting", formatting(uri)),
      json::array({edit(0, 0, 6, 0,
                        "[style]\r\n@card\r\n    pad: 4\r\n\r\n[view]\r\ncol @card\r\n    text \"a\"\r\n")}));
  // Only the requested lines, as in a document with line feeds.
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 4, 5)),
            json::array({edit(5, 0, 6, 0, "    text \"a\"\r\n")}));
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 3, 4)), json::array());
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 0, 1)),
            json::array({edit(1, 0, 2, 0, "@card\r\n    pad: 4\r\n")}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, RangeFormattingOfALargeDocumentStaysOnTheRequestedLines) {
  // Two lines out of the canonical form, far apart: the lines between them are far more than a
  // table of every pair of lines would hold.
  std::string text = "[view]\ncol\n";
  for (int k = 0; k < 3000; ++k) {
    text += "    text \"" + std::to_string(k) + "\" size" + (k == 5 || k == 2990 ? "(14)" : ":14") + "\n";
  }
  TempTree tree;
  const std::string uri = file_uri(tree / "Long.rsx");
  LspSession session;
  session.open(uri, text);
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 7, 7)),
            json::array({edit(7, 0, 8, 0, "    text \"5\" size:14\n")}));
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 2000, 2992)),
            json::array({edit(2992, 0, 2993, 0, "    text \"2990\" size:14\n")}));
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 100, 2000)), json::array());
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, NullForATextThatDoesNotParseOrADocumentNotOpen) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  LspSession session;
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), json());
  session.open(uri, kCanonical);
  session.change(uri, "[view]\ncol\n    text \"open\n");  // an earlier version parsed
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), json());
  EXPECT_EQ(session.result("textDocument/rangeFormatting", range_formatting(uri, 0, 2)), json());
  session.close(uri);
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), json());
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, LogicGoesThroughTheRustfmtOnPath) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  const std::string text = "[logic]\nlet   total=1;\n\n[view]\ncol\n";
  {
    // No rustfmt: the logic stays as written, and the rest is still formatted (here: nothing).
    LspSession session;
    session.open(uri, text);
    EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)), json::array());
    EXPECT_EQ(session.finish(), 0);
  }
  const std::filesystem::path bin =
      stand_in_rustfmt(tree, "exec /usr/bin/sed 's/let   total=1;/let total = 1;/'");
  LspSession session({"PATH=" + bin.string()});
  session.open(uri, text);
  EXPECT_EQ(session.result("textDocument/formatting", formatting(uri)),
            json::array({edit(0, 0, 5, 0, "[logic]\nlet total = 1;\n\n[view]\ncol\n")}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(Formatting, AFormatterAtWorkDoesNotHoldUpOtherRequests) {
  TempTree tree;
  const std::string uri = file_uri(tree / "Card.rsx");
  const std::filesystem::path bin = stand_in_rustfmt(tree, "/usr/bin/sleep 2\nexec /usr/bin/cat");
  LspSession session({"PATH=" + bin.string()});
  session.open(uri, "[logic]\nlet total = 1;\n\n[view]\ncol\n");
  const int format = session.send("textDocument/formatting", formatting(uri));
  const int hover = session.send("textDocument/hover", at(uri, 4, 1));
  const int folding = session.send("textDocument/foldingRange", document(uri));
  EXPECT_EQ(session.wait(format)["result"], json::array());
  EXPECT_EQ(session.response_order(), (std::vector<int>{hover, folding, format}));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace kovix::testing
