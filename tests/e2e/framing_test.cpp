// How the server reads framed input: which inputs it answers, and which end the session.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/transcript.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

std::string shutdown_body(int id) { return request(id, "shutdown").dump(); }
std::string shutdown_frame(int id) { return frame_body(shutdown_body(id)); }

struct Case {
  const char* name;
  std::string input;          // followed by a probe request with id 99 and then exit
  std::vector<int> answered;  // ids answered, in order; 99 only when the server kept reading
};

std::vector<Case> cases() {
  std::string body = shutdown_body(1);
  std::string n = std::to_string(body.size());
  return {
      {"a well-formed request", shutdown_frame(1), {1, 99}},
      {"lower-case header name: no length, the server stops", "content-length: " + n + "\r\n\r\n" + body, {}},
      {"no space after the colon: the server stops", "Content-Length:" + n + "\r\n\r\n" + body, {}},
      {"two spaces after the colon: length 0, the server stops",
       "Content-Length:  " + n + "\r\n\r\n" + body,
       {}},
      {"a leading plus is read normally", "Content-Length: +" + n + "\r\n\r\n" + body, {1, 99}},
      {"spaces around the header are trimmed", "  Content-Length: " + n + "  \r\n\r\n" + body, {1, 99}},
      {"lines ending in a line feed alone", "Content-Length: " + n + "\n\n" + body, {1, 99}},
      {"the second of two length headers counts",
       "Content-Length: 3\r\nContent-Length: " + n + "\r\n\r\n" + body,
       {1, 99}},
      {"other headers are ignored",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: " + n + "\r\n\r\n" + body,
       {1, 99}},
      {"white space after the body", frame_body(body + " \r\n\t "), {1, 99}},
      {"a second JSON value after the body stops the server", frame_body(body + "{}"), {}},
      {"a blank line between messages stops the server", shutdown_frame(1) + "\r\n" + shutdown_frame(2), {1}},
      {"a JSON array (batch) is dropped without answer", frame_body("[" + body + "]"), {99}},
      {"a body that is not an object is dropped", frame_body("\"shutdown\"") + frame_body("42"), {99}},
      {"an object without a string method is dropped", frame_body(R"({"id":1,"method":2})"), {99}},
      {"nesting 127 deep is read (and dropped: not an object)",
       frame_body(std::string(127, '[') + std::string(127, ']')),
       {99}},
      {"nesting 128 deep stops the server",
       frame_body(R"({"id":1,"method":"shutdown","params":)" + std::string(127, '[') + std::string(127, ']') +
                  "}"),
       {}},
      {"a byte order mark stops the server", frame_body("\xEF\xBB\xBF" + body), {}},
      {"a huge Content-Length stops the server without a crash",
       "Content-Length: 18446744073709551615\r\n\r\n" + body,
       {}},
      {"a Content-Length above 1 GiB stops the server", "Content-Length: 1073741825\r\n\r\n" + body, {}},
      {"a header line that is not UTF-8 stops the server", "X: \xFF\r\n" + shutdown_frame(1), {}},
      {"a non-ASCII body is counted in bytes",
       frame_body(R"({"jsonrpc":"2.0","id":1,"method":"shutdown","params":{"t":"h\u00e9 \u2603"}})"),
       {1, 99}},
  };
}

TEST(Framing, WhatIsAnsweredAndWhatEndsTheSession) {
  for (const auto& c : cases()) {
    Transcript t = run_transcript(c.input + shutdown_frame(99) + frame(notification("exit")));
    EXPECT_EQ(t.exit_code, 0) << c.name << "\n" << t.errors;
    EXPECT_EQ(t.rest, "") << c.name;
    std::vector<int> ids;
    for (const auto& m : t.messages) ids.push_back(m.value["id"].get<int>());
    EXPECT_EQ(ids, c.answered) << c.name;
  }
}

TEST(Framing, ANonAsciiBodyIsReadWhole) {
  // The raw UTF-8 bytes of the body count, not its characters.
  std::string body = "{\"jsonrpc\":\"2.0\",\"id\":\"\xC3\xA9\xE2\x98\x83\",\"method\":\"shutdown\"}";
  Transcript t = run_transcript(frame_body(body));
  EXPECT_EQ(t.exit_code, 0);
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_EQ(t.messages[0].body, "{\"id\":\"\xC3\xA9\xE2\x98\x83\",\"jsonrpc\":\"2.0\",\"result\":null}");
}

// A rename's new name is read with the rest of its body: a lone surrogate (as the bytes of
// UTF-8 would hold it, which no valid UTF-8 does, or as a JSON escape) makes the body no JSON, and
// the session ends before any target is looked at, on a [logic] name, a signal, a style class or
// a component tag alike. The same request with a name that is valid JSON but no valid name is
// answered (refused) at every target, and the session goes on.
TEST(Framing, ALoneSurrogateInARenameEndsTheSessionWhateverItsTarget) {
  const std::string uri = "file:///tmp/framing/App.rsx";
  const std::string text =
      "[logic]\n"
      "let count = signal(0);\n"
      "\n"
      "[style]\n"
      "@big\n"
      "    pad: 4\n"
      "\n"
      "[view]\n"
      "col @big\n"
      "    text \"{$count}\"\n"
      "    Badge\n";
  const struct {
    const char* target;
    int line;
    int character;
  } targets[] = {
      {"a [logic] name", 1, 5}, {"a signal", 9, 12}, {"a style class", 8, 6}, {"a component tag", 10, 6}};
  const struct {
    const char* form;
    std::string name;  // as the body holds it, between its quotes
    std::vector<int> answered;
  } names[] = {
      {"the bytes a surrogate would take in UTF-8", "ab\xED\xA0\x80", {}},
      {"a high surrogate escaped alone", "ab\\ud800", {}},
      {"a low surrogate escaped alone", "\\udc00ab", {}},
      {"valid JSON, no valid name", "a b", {1, 99}},
  };
  for (const auto& target : targets) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(target.target) + ", " + name.form);
      const std::string rename = R"({"jsonrpc":"2.0","id":1,"method":"textDocument/rename","params":{)"
                                 R"("textDocument":{"uri":")" +
                                 uri + R"("},"position":{"line":)" + std::to_string(target.line) +
                                 R"(,"character":)" + std::to_string(target.character) + R"(},"newName":")" +
                                 name.name + R"("}})";
      Transcript t = run_transcript(frame(did_open(uri, text)) + frame_body(rename) + shutdown_frame(99) +
                                    frame(notification("exit")));
      EXPECT_EQ(t.exit_code, 0) << t.errors;
      EXPECT_EQ(t.rest, "");
      std::vector<int> ids;
      for (const auto& m : t.messages) {
        if (m.value.contains("id")) ids.push_back(m.value["id"].get<int>());
      }
      EXPECT_EQ(ids, name.answered);
    }
  }
}

}  // namespace
}  // namespace kovix::testing
