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

}  // namespace
}  // namespace kovix::testing
