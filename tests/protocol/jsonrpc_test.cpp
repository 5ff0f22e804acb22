#include "protocol/jsonrpc.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/transcript.hpp"

namespace kovix::lsp {
namespace {

using nlohmann::json;
using testing::frame_body;

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Every message read from the source until the first error, written compactly, then
// "error: <message>".
std::vector<std::string> read_all_from(ByteSource& source) {
  std::vector<std::string> out;
  runtime::Runtime rt;
  rt.block_on([](ByteSource* source, std::vector<std::string>* out) -> asio::awaitable<void> {
    BufferedReader reader(*source);
    for (;;) {
      auto message = co_await read_message(reader);
      if (!message) {
        out->push_back("error: " + message.error().message);
        co_return;
      }
      out->push_back(message->dump());
    }
  }(&source, &out));
  return out;
}

std::vector<std::string> read_all(const std::string& input, std::size_t chunk) {
  MemoryByteSource source(input, chunk);
  return read_all_from(source);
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

// The same through a pipe, which hands a large body over a pipe-full at a time: every byte of the
// body comes in order, what follows it is framed right, and an input that ends inside it is an
// early end.
TEST(ReadMessage, ALargeBodyThroughAPipe) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "line " + std::to_string(i) + " \"quoted\"\n";
  const std::string body = json(text).dump();
  for (const bool whole : {true, false}) {
    const std::string input =
        whole ? frame_body(body) + frame_body("1") : frame_body(body).substr(0, 2'000'000);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&input, fd = fds[1]] {
      for (std::size_t at = 0; at < input.size();) {
        const ssize_t n = ::write(fd, input.data() + at, input.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    FdByteSource source(fds[0]);
    const std::vector<std::string> out = read_all_from(source);
    writer.join();
    ::close(fds[0]);
    const std::vector<std::string> expected =
        whole ? std::vector<std::string>{body, "1", kClosed} : std::vector<std::string>{"error: early eof"};
    EXPECT_EQ(out, expected);
  }
}

// The messages of one input, whatever the descriptor holding it: bytes that trickle in through a
// pipe (read as they come, with waits between them), a pipe left in non-blocking mode, a regular
// file and /dev/null. A body larger than the read buffer follows two small ones. The descriptor is
// the caller's: it stays open.
TEST(ReadMessage, EveryKindOfDescriptor) {
  const std::string large = json(std::string(600'000, 'y')).dump();
  const std::string input = frame_body("[1]") + frame_body(R"({"a":2})") + frame_body(large);
  const std::vector<std::string> messages = {"[1]", R"({"a":2})", large, kClosed};
  // Writes `bytes` to the descriptor from a thread, the first ones in pieces of `piece` bytes with
  // a pause after each, the rest at once, and closes it.
  const auto feed = [](int fd, std::string bytes, std::size_t piece) {
    return std::thread([fd, bytes = std::move(bytes), piece] {
      int pieces = 0;
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = pieces < 40 ? piece : bytes.size();
        const ssize_t n = ::write(fd, bytes.data() + at, std::min(size, bytes.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
        if (++pieces < 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::close(fd);
    });
  };
  struct Case {
    const char* name;
    // Opens the input, starts what feeds it; gives the descriptor to read.
    std::function<int(std::vector<std::thread>&)> open;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a pipe fed in small pieces",
       [&](std::vector<std::thread>& feeders) {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         feeders.push_back(feed(fds[1], input, 5));
         return fds[0];
       },
       messages},
      {"a pipe in non-blocking mode",
       [&](std::vector<std::thread>& feeders) {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
         feeders.push_back(feed(fds[1], input, 4096));
         return fds[0];
       },
       messages},
      {"a regular file",
       [&](std::vector<std::thread>&) {
         std::FILE* file = std::tmpfile();
         if (file == nullptr) return -1;
         std::fwrite(input.data(), 1, input.size(), file);
         std::fflush(file);
         const int fd = ::dup(::fileno(file));
         std::fclose(file);
         ::lseek(fd, 0, SEEK_SET);
         return fd;
       },
       messages},
      {"/dev/null", [](std::vector<std::thread>&) { return ::open("/dev/null", O_RDONLY); }, {kClosed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::thread> feeders;
    const int fd = c.open(feeders);
    ASSERT_GE(fd, 0);
    std::vector<std::string> out;
    {
      FdByteSource source(fd);
      out = read_all_from(source);
    }
    for (std::thread& feeder : feeders) feeder.join();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the source closed a descriptor it does not own";
    ::close(fd);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(SkimEnvelope, Table) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<Envelope> expected;
  };
  const std::string uri = "file:///p/a.rsx";
  const std::vector<Case> cases = {
      {"a didOpen",
       R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///p/a.rsx","languageId":"kovix","version":1,"text":"[view]\n\"col\" \\"}}})",
       Envelope{"textDocument/didOpen", false, uri}},
      {"members in any order, white space around them",
       " {\"params\" : { \"textDocument\" : { \"text\" : \"}\", \"uri\" : \"file:///p/a.rsx\" } } "
       ",\n\"method\":\"x\" } ",
       Envelope{"x", false, uri}},
      {"an escaped uri is read as the parse reads it",
       R"({"method":"m","params":{"textDocument":{"uri":"file:\/\/\/p\/a.rsx"}}})",
       Envelope{"m", false, uri}},
      {"a request", R"({"id":7,"method":"m","params":[1,{"a":[]}]})", Envelope{"m", true, std::nullopt}},
      {"an id of null is a notification", R"({"id":null,"method":"m"})", Envelope{"m", false, std::nullopt}},
      {"the last of two members counts",
       R"({"method":"a","params":{"textDocument":{"uri":"u"}},"method":"b","params":{}})",
       Envelope{"b", false, std::nullopt}},
      {"params as an array name no document",
       R"({"method":"textDocument/didOpen","params":[{"uri":"file:///p/a.rsx"}]})",
       Envelope{"textDocument/didOpen", false, std::nullopt}},
      {"a uri that is no string", R"({"method":"m","params":{"textDocument":{"uri":5}}})",
       Envelope{"m", false, std::nullopt}},
      {"no method", R"({"params":{}})", std::nullopt},
      {"a method that is no string", R"({"method":1})", std::nullopt},
      {"not an object", R"(["method","m"])", std::nullopt},
      {"a string that never closes", R"({"method":"m","params":{"text":"abc\"}})", std::nullopt},
      {"an object that never closes", R"({"method":"m","params":{"a":[1,2})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Envelope> got = skim_envelope(c.body);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->method, c.expected->method) << c.name;
    EXPECT_EQ(got->request, c.expected->request) << c.name;
    EXPECT_EQ(got->document_uri, c.expected->document_uri) << c.name;
    // What it skims agrees with the parse.
    const json parsed = json::parse(c.body);
    EXPECT_EQ(parsed["method"], got->method) << c.name;
  }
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
