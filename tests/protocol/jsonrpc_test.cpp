#include "protocol/jsonrpc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/transcript.hpp"

namespace kovix::lsp {
namespace {

using nlohmann::json;
using testing::frame_body;

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Every message read until the first error, written compactly, then "error: <message>".
std::vector<std::string> read_all(const std::string& input, std::size_t chunk) {
  std::vector<std::string> out;
  runtime::Runtime rt;
  rt.block_on(
      [](std::string input, std::size_t chunk, std::vector<std::string>* out) -> asio::awaitable<void> {
        MemoryByteSource source(std::move(input), chunk);
        BufferedReader reader(source);
        for (;;) {
          auto message = co_await read_message(reader);
          if (!message) {
            out->push_back("error: " + message.error().message);
            co_return;
          }
          out->push_back(message->dump());
        }
      }(input, chunk, &out));
  return out;
}

struct FramingCase {
  const char* name;
  std::string input;
  std::vector<std::string> expected;
};

const std::string kClosed = "error: stream closed";
const std::string kNotJson = "error: message body is not one JSON value";

std::vector<FramingCase> framing_cases() {
  return {
      {"crlf lines", frame_body(R"({"a":1})"), {R"({"a":1})", kClosed}},
      {"line feed alone ends a header line", "Content-Length: 2\n\n{}", {"{}", kClosed}},
      {"two messages back to back", frame_body("[1]") + frame_body("2"), {"[1]", "2", kClosed}},
      {"other headers are ignored",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
       {"{}", kClosed}},
      {"the last length header counts", "Content-Length: 99\r\nContent-Length: 2\r\n\r\n{}", {"{}", kClosed}},
      {"a header block without length gives an empty body", "X-Other: 1\r\n\r\n{}", {kNotJson}},
      {"lower-case header name is not a length header", "content-length: 2\r\n\r\n{}", {kNotJson}},
      {"no space after the colon", "Content-Length:2\r\n\r\n{}", {kNotJson}},
      {"two spaces after the colon give length 0", "Content-Length:  2\r\n\r\n{}", {kNotJson}},
      {"a leading plus is read", "Content-Length: +2\r\n\r\n{}", {"{}", kClosed}},
      {"a lone plus gives 0", "Content-Length: +\r\n\r\n{}", {kNotJson}},
      {"a minus gives 0", "Content-Length: -2\r\n\r\n{}", {kNotJson}},
      {"a length that overflows 64 bits gives 0",
       "Content-Length: 18446744073709551616\r\n\r\n{}",
       {kNotJson}},
      {"white space around the header is trimmed", "   Content-Length: 2  \t\r\n\r\n{}", {"{}", kClosed}},
      {"unicode white space is trimmed too",
       "\u00a0Content-Length: 2\u2003\r\n\u3000\r\n{}",
       {"{}", kClosed}},
      {"a blank line between messages is an empty header block",
       frame_body("1") + "\r\n" + frame_body("2"),
       {"1", kNotJson}},
      {"white space after the body is accepted", frame_body("{} \t\r\n"), {"{}", kClosed}},
      {"white space before the body is accepted", frame_body("\n 5"), {"5", kClosed}},
      {"a second value after the body", frame_body("{}{}"), {kNotJson}},
      {"a byte order mark before the body", frame_body("\xEF\xBB\xBF{}"), {kNotJson}},
      {"form feed is not JSON white space", frame_body("{}\f"), {kNotJson}},
      {"nesting 127 deep is accepted", frame_body(nested_arrays(127)), {nested_arrays(127), kClosed}},
      {"nesting 128 deep is refused", frame_body(nested_arrays(128)), {kNotJson}},
      {"objects count towards the depth",
       frame_body(std::string(127, '[') + "{}" + std::string(127, ']')),
       {kNotJson}},
      {"a number beyond the range of a double", frame_body("1e400"), {kNotJson}},
      {"invalid UTF-8 inside a JSON string", frame_body("\"\xFF\""), {kNotJson}},
      {"empty input", "", {kClosed}},
      {"input ends inside the header block", "Content-Length: 2\r\n", {kClosed}},
      {"input ends inside the body", "Content-Length: 10\r\n\r\n{}", {"error: early eof"}},
      {"a header line that is not UTF-8",
       "Content-Length: 2\xFF\r\n\r\n{}",
       {"error: stream did not contain valid UTF-8"}},
      {"a length too large to hold",
       "Content-Length: 18446744073709551615\r\n\r\n{}",
       {"error: message body too large"}},
      {"a length just above the body cap",
       "Content-Length: 1073741825\r\n\r\n{}",
       {"error: message body too large"}},
      {"a body within the cap but cut short", "Content-Length: 1073741824\r\n\r\n{}", {"error: early eof"}},
  };
}

TEST(ReadMessage, FramingCases) {
  for (const auto& c : framing_cases()) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8192}}) {
      EXPECT_EQ(read_all(c.input, chunk), c.expected) << c.name << " (read " << chunk << " bytes at a time)";
    }
  }
}

TEST(ReadMessage, ABodyLargerThanTheReadBuffer) {
  std::string text(100000, 'x');
  std::string body = json(text).dump();
  // Large bodies are read past the buffer; what follows them must still be framed right.
  for (std::size_t chunk : {std::size_t{1000}, std::size_t{8192}, std::size_t{65536}, std::size_t{1} << 21}) {
    EXPECT_EQ(read_all(frame_body(body) + frame_body("1"), chunk),
              (std::vector<std::string>{body, "1", kClosed}))
        << "read " << chunk << " bytes at a time";
  }
  EXPECT_EQ(read_all(frame_body(body).substr(0, 50000), 8192),
            (std::vector<std::string>{"error: early eof"}));
}

TEST(ContentLengthHeader, OnlyTheExactNameAndOneSpace) {
  EXPECT_EQ(content_length_header("Content-Length: 12"), 12u);
  EXPECT_EQ(content_length_header("Content-Length: 007"), 7u);
  EXPECT_EQ(content_length_header("Content-Length: 1 2"), 0u);
  EXPECT_EQ(content_length_header("Content-Length: "), 0u);
  EXPECT_EQ(content_length_header("Content-Length: 12abc"), 0u);
  EXPECT_EQ(content_length_header("Content-Length:12"), std::nullopt);
  EXPECT_EQ(content_length_header("Content-length: 12"), std::nullopt);
  EXPECT_EQ(content_length_header("X-Content-Length: 12"), std::nullopt);
}

struct ClassifyCase {
  const char* name;
  const char* body;
  const char*
      expected;  // "dropped", "exit", "request <id> <method> <params>", "notification <method> <params>"
};

std::string describe(const IncomingMessage& m) {
  if (std::holds_alternative<DroppedMessage>(m)) return "dropped";
  if (std::holds_alternative<ExitMessage>(m)) return "exit";
  if (auto* r = std::get_if<RequestMessage>(&m))
    return "request " + r->id.dump() + " " + r->method + " " + r->params.dump();
  auto& n = std::get<NotificationMessage>(m);
  return "notification " + n.method + " " + n.params.dump();
}

TEST(ClassifyMessage, Table) {
  const ClassifyCase cases[] = {
      {"an array (a batch) is dropped", R"([{"jsonrpc":"2.0","id":1,"method":"shutdown"}])", "dropped"},
      {"a string is dropped", R"("shutdown")", "dropped"},
      {"null is dropped", "null", "dropped"},
      {"no method", R"({"id":1})", "dropped"},
      {"a method that is not a string", R"({"id":1,"method":7})", "dropped"},
      {"exit", R"({"method":"exit"})", "exit"},
      {"exit with an id", R"({"id":3,"method":"exit"})", "exit"},
      {"a request", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"a":[1]}})",
       R"(request 1 initialize {"a":[1]})"},
      {"params absent are null", R"({"id":"x","method":"shutdown"})", R"(request "x" shutdown null)"},
      {"an id of 0", R"({"id":0,"method":"m"})", "request 0 m null"},
      {"an id of the empty string", R"({"id":"","method":"m"})", R"(request "" m null)"},
      {"an id of false", R"({"id":false,"method":"m"})", "request false m null"},
      {"an object id", R"({"id":{"k":[]},"method":"m"})", R"(request {"k":[]} m null)"},
      {"an id of null makes a notification", R"({"id":null,"method":"shutdown"})",
       "notification shutdown null"},
      {"no id", R"({"method":"initialized","params":{}})", "notification initialized {}"},
      {"jsonrpc is not examined", R"({"jsonrpc":"1.0","method":"n","params":[1]})", "notification n [1]"},
      {"method names are case-sensitive", R"({"method":"Exit"})", "notification Exit null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(classify_message(json::parse(c.body))), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kovix::lsp
