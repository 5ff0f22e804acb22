/*
 * Tests the outgoing side of the server: the byte-exact JSON writer, the envelopes for responses,
 * notifications and requests, and the writer task that frames queued messages onto a file
 * descriptor. The writer's output is checked for key order, string escaping, repair of bad UTF-8
 * and number formatting. Diagnostics publications are compared against the generic writer run on
 * their to_json tree, so the direct writers stay byte-identical to it, including when a large
 * prewritten head is sent as a shared piece instead of being copied. The writer-task tests run
 * inside a runtime over a pipe, and read the other end either afterwards or alongside when the
 * output is larger than a pipe holds.
 */
#include "protocol/outgoing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>

#include "protocol/json_writer.hpp"
#include "runtime/runtime.hpp"

namespace kovix::lsp {
namespace {

using nlohmann::json;

// Output has no whitespace and sorts keys by raw bytes, at every nesting level: "Alpha" (0x41)
// comes before "alpha" (0x61), and "a" comes before "b" inside "alpha" even though "b" was
// inserted first.
TEST(WriteJson, CompactWithKeysInByteOrder) {
  json v = json::object();
  v["zeta"] = 1;
  v["Alpha"] = json::array({true, nullptr, "x"});
  v["alpha"] = json::object({{"b", 2}, {"a", -3}});
  v["\xC3\xA9"] = 0;  // non-ASCII keys sort after ASCII ones
  EXPECT_EQ(write_json(v), R"({"Alpha":[true,null,"x"],"alpha":{"a":-3,"b":2},"zeta":1,"é":0})");
}

TEST(WriteJson, Strings) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"quote and backslash", "\"a\\b\"", R"("\"a\\b\"")"},
      {"named control escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls as u00XX escapes", std::string("\0\x1F", 2), R"("\u0000\u001f")"},
      {"slash and DEL are not escaped", "/\x7F", "\"/\x7F\""},
      {"non-ASCII as UTF-8 bytes", "h\xC3\xA9llo \xF0\x9F\x98\x80", "\"h\xC3\xA9llo \xF0\x9F\x98\x80\""},
  };
  // Streaming c.name labels a failing expectation with its case.
  for (const auto& c : cases) EXPECT_EQ(write_json(json(c.input)), c.expected) << c.name;
}

// A lone 0xFF byte and a lead byte 0xC3 cut off at the end of the string each become one
// three-byte replacement sequence, and the whole value is still written.
TEST(WriteJson, InvalidUtf8IsReplacedNeverThrown) {
  // The literal is split so that the 'b' is not swallowed into the greedy \xFF hex escape; the
  // expected string below is split for the same reason.
  json v = json::object({{"message", std::string("a\xFF"
                                                 "b\xC3")}});
  std::string out;
  EXPECT_NO_THROW(out = write_json(v));
  EXPECT_EQ(out,
            "{\"message\":\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"}");
}

// Integers print exactly, up to the largest unsigned 64-bit value. Doubles always carry a fraction
// or an exponent ("1.0", "-0.0") and switch to exponent form without '+' or padding ("1e21",
// "1.5e-7"). NaN and infinity, which JSON cannot hold, become null.
TEST(WriteJson, Numbers) {
  // json_f32 makes the writer use the shortest digits that identify a single-precision value, so
  // 1/3 gives eight digits, "0.33333334", instead of the seventeen that the widened double needs.
  const std::pair<json, const char*> cases[] = {
      {json(0), "0"},
      {json(-42), "-42"},
      {json(18446744073709551615ull), "18446744073709551615"},
      {json(1.0), "1.0"},
      {json(0.5), "0.5"},
      {json(-0.0), "-0.0"},
      {json(1e21), "1e21"},
      {json(1.5e-7), "1.5e-7"},
      {json(0.1f), "0.10000000149011612"},  // a float widened as is keeps its binary digits
      {json_f32(0.1f), "0.1"},
      {json_f32(1.0f), "1.0"},
      {json_f32(0.003921569f), "0.003921569"},
      {json_f32(1.0f / 3.0f), "0.33333334"},
      {json_f32(std::numeric_limits<float>::quiet_NaN()), "null"},
      {json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(write_json(value), expected);
}

TEST(WriteJson, StringsOfEveryLength) {
  // Plain bytes are taken several at a time: an escape or a multi-byte character at any offset
  // from the start comes out as it would alone.
  for (std::size_t lead = 0; lead < 20; ++lead) {
    // Shifting every special byte by lead plain bytes, from 0 to 19, puts each escape and each
    // multi-byte character at every offset that the writer's several-bytes-at-a-time scan can
    // meet.
    const std::string plain(lead, 'a');
    const std::string input = plain + "\"" + std::string(9, 'b') + "\xC3\xA9\x01\xFF" + plain + "\\";
    const std::string expected =
        "\"" + plain + "\\\"" + std::string(9, 'b') + "\xC3\xA9\\u0001\xEF\xBF\xBD" + plain + "\\\\\"";
    EXPECT_EQ(write_json(json(input)), expected) << lead;
  }
}

// Diagnostics with every optional member, escapes and non-ASCII text: what the writers of
// publications produce must be the bytes of their JSON trees, keys in order.
std::vector<Diagnostic> varied_diagnostics() {
  std::vector<Diagnostic> out;
  Diagnostic plain;
  // The end character 4294967295 is the largest uint32, so a value at the top of the range must be
  // written without a sign or truncation.
  plain.range = {{3, 0}, {3, 4294967295u}};
  plain.message = "Style class `@card` is not defined in [style]";
  out.push_back(plain);
  // This diagnostic sets every optional member.
  Diagnostic full;
  full.range = {{12, 7}, {14, 2}};
  full.severity = DiagnosticSeverity::Hint;
  // A negative numeric code.
  full.code = NumberOrString(std::int32_t{-7});
  full.code_description = CodeDescription{"https://example.com/e?x=1&y=\"2\""};
  full.source = std::string("kovix-analyzer \xE2\x9C\x93");
  full.message = "line one\nline \"two\"\t\\ caf\xC3\xA9 \xF0\x9F\x98\x80 \x01 \xFF end";
  full.related_information = std::vector<DiagnosticRelatedInformation>{
      {Location{"file:///p/src/a%20b.rsx", {{1, 2}, {3, 4}}}, "declared here"},
      {Location{"file:///q.rs", {}}, ""}};
  full.tags = std::vector<DiagnosticTag>{DiagnosticTag::Unnecessary, DiagnosticTag::Deprecated};
  // The data keys are given as z before a, so they must be reordered when written.
  full.data = json::object({{"z", 1}, {"a", json::array({nullptr, "x"})}});
  out.push_back(full);
  // Starts from plain and then fills members with empty or null values (null data, an empty tag
  // list, an empty message), so present-but-empty values also go through both writers.
  Diagnostic string_code = plain;
  string_code.code = NumberOrString(std::string("unused_variables"));
  string_code.severity = DiagnosticSeverity::Warning;
  string_code.data = json(nullptr);
  string_code.tags = std::vector<DiagnosticTag>{};
  string_code.message = "";
  out.push_back(string_code);
  return out;
}

TEST(Diagnostics, WrittenAsTheirJsonTrees) {
  // record_text writes a Diagnostic straight to text; for each variant it must equal write_json of
  // its to_json tree byte for byte.
  for (const Diagnostic& d : varied_diagnostics()) EXPECT_EQ(record_text(d).text, write_json(to_json(d)));
}

// The publication as notification_message writes the tree of its params, whether the leading
// diagnostics are copied into the message or sent from their pieces.
TEST(Diagnostics, PublicationsAreTheBytesOfTheirParams) {
  // A URI with non-ASCII text and quotes, so the uri member of the params needs escaping.
  const std::string uri = "file:///p/src/caf\xC3\xA9 \"x\".rsx";
  std::vector<Diagnostic> many;
  // Three diagnostics are appended per pass until there are 600 (200 passes). This gives the head
  // far more bytes than the three-item lists in the other cases.
  while (many.size() < 600) {
    for (const Diagnostic& d : varied_diagnostics()) many.push_back(d);
  }
  struct Case {
    const char* name;
    std::vector<Diagnostic> head;
    std::vector<Diagnostic> tail;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"a head alone", varied_diagnostics(), {}},
      {"a tail alone", {}, varied_diagnostics()},
      {"both", varied_diagnostics(), varied_diagnostics()},
      {"a head sent from its pieces", many, {}},
      {"a head from its pieces and a tail", many, varied_diagnostics()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = make_outgoing_channel();
    // diagnostics_text writes the head once ahead of time; count() must report how many
    // diagnostics it holds.
    const DiagnosticsText head = diagnostics_text(c.head);
    EXPECT_EQ(head.count(), c.head.size());
    // The head goes in prewritten, while the tail is still a list of records that
    // publish_diagnostics writes itself.
    publish_diagnostics(channel.client, uri, head, c.tail);
    auto sent = channel.receiver.try_receive();
    ASSERT_TRUE(sent.has_value());
    // The expected bytes are built the slow way: head followed by tail in one params record,
    // turned into a tree, written, then wrapped by notification_message.
    PublishDiagnosticsParams params;
    params.uri = uri;
    params.diagnostics = c.head;
    params.diagnostics.insert(params.diagnostics.end(), c.tail.begin(), c.tail.end());
    const std::string expected =
        notification_message("textDocument/publishDiagnostics", json_text(to_json(params))).text;
    // Comparing sizes first reports a length mismatch without printing the two long strings.
    EXPECT_EQ(sent->size(), expected.size());
    EXPECT_EQ(sent->whole(), expected);
    // A head is sent as a separate shared piece exactly when it has at least kSharedHeadBytes
    // bytes. A head of exactly that size is shared, and a smaller one is copied into the message's
    // own text.
    EXPECT_EQ(sent->shared.empty(), head.bytes() < kSharedHeadBytes);
  }
}

TEST(Messages, KeyOrderOfResponsesNotificationsAndRequests) {
  // Envelope keys follow byte order: "id", "jsonrpc", "result". For errors, "error" sorts first.
  EXPECT_EQ(response_message(json(1), JsonText{"null"}).text, R"({"id":1,"jsonrpc":"2.0","result":null})");
  EXPECT_EQ(response_message(json("a"), JsonText{"[]"}).text, R"({"id":"a","jsonrpc":"2.0","result":[]})");
  EXPECT_EQ(response_message(json(2), Err(method_not_found_error("x/y"))).text,
            R"({"error":{"code":-32601,"message":"method not found: x/y"},"id":2,"jsonrpc":"2.0"})");
  // The id is echoed as given, even when it is an object.
  EXPECT_EQ(response_message(json::object({{"k", 1}}), Err(invalid_params_error("missing field `uri`"))).text,
            R"({"error":{"code":-32602,"message":"missing field `uri`"},"id":{"k":1},"jsonrpc":"2.0"})");
  // params arrive as already written JsonText and are inserted verbatim, so {"b":1,"a":2} keeps
  // its unsorted order.
  EXPECT_EQ(notification_message("x/y", JsonText{R"({"b":1,"a":2})"}).text,
            R"({"jsonrpc":"2.0","method":"x/y","params":{"b":1,"a":2}})");
  // A request of the server's own without params carries no "params" member at all.
  EXPECT_EQ(request_message(7, "workspace/inlayHint/refresh").text,
            R"({"id":7,"jsonrpc":"2.0","method":"workspace/inlayHint/refresh"})");
}

// Reads everything the writer wrote to a pipe once the writer has ended.
std::string drain(int fd) {
  // Loops until read returns 0, which happens once every write end is closed, or -1 on error. Each
  // partial read is appended in order.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// The writer task keeps running while any Client copy exists. The test therefore releases both
// copies before joining, and join completes only after the queued messages are written.
TEST(WriterTask, FramesEveryMessageInSendOrderUntilTheLastClientIsGone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    runtime::Runtime rt;
    // fd is passed as a parameter, not captured, because parameters are copied into the coroutine
    // frame, while a lambda's captures live in the temporary lambda object.
    rt.block_on([](int fd) -> asio::awaitable<void> {
      auto channel = make_outgoing_channel();
      auto writer = runtime::spawn(writer_task(std::move(channel.receiver), fd));
      // A second Client copy, so that releasing channel.client alone is not enough to end the
      // writer.
      Client client = channel.client;
      // handle_initialized sends the info-level log message expected as m1, with type 3.
      handle_initialized(client);
      log_message(client, kMessageError, "caf\xC3\xA9");
      publish_diagnostics(client, "file:///a.rsx", {});
      channel.client = Client();
      client = Client();
      co_await writer.join();
    }(fds[1]));
  }
  ::close(fds[1]);
  // Reading happens only after the runtime is gone and the write end is closed, so read reaches
  // end of file instead of waiting for more output.
  std::string out = drain(fds[0]);
  ::close(fds[0]);
  // Error-level logs go out as type 1 and info-level logs as type 3. Each frame is
  // "Content-Length: N\r\n\r\n" followed by the body, with nothing after it.
  std::string m1 =
      R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"message":"kovix-analyzer initialized","type":3}})";
  std::string m2 =
      "{\"jsonrpc\":\"2.0\",\"method\":\"window/"
      "logMessage\",\"params\":{\"message\":\"caf\xC3\xA9\",\"type\":1}}";
  std::string m3 =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[],"uri":"file:///a.rsx"}})";
  // The header counts bytes: "é" is two.
  EXPECT_EQ(out, "Content-Length: " + std::to_string(m1.size()) + "\r\n\r\n" + m1 +
                     "Content-Length: " + std::to_string(m2.size()) + "\r\n\r\n" + m2 +
                     "Content-Length: " + std::to_string(m3.size()) + "\r\n\r\n" + m3);
}

// A publication sent from its pieces goes out whole, framed by its full length, between the
// messages sent before and after it.
TEST(WriterTask, WritesAPublicationFromItsPieces) {
  // A thousand copies of the diagnostic that sets every member.
  std::vector<Diagnostic> many(1'000, varied_diagnostics()[1]);
  const DiagnosticsText head = diagnostics_text(many);
  // Confirms the head crosses the sharing threshold, so the publication really is sent as separate
  // pieces.
  ASSERT_GE(head.bytes(), kSharedHeadBytes);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string expected;
  std::string out;
  {
    runtime::Runtime rt;
    // Read while the writer writes: the publication is larger than a pipe holds.
    auto reader = std::async(std::launch::async, [fd = fds[0]] { return drain(fd); });
    rt.block_on([&](int fd) -> asio::awaitable<void> {
      auto channel = make_outgoing_channel();
      auto writer = runtime::spawn(writer_task(std::move(channel.receiver), fd));
      log_message(channel.client, kMessageInfo, "before");
      publish_diagnostics(channel.client, "file:///a.rsx", head, varied_diagnostics());
      log_message(channel.client, kMessageInfo, "after");
      // probe has no writer. The same three sends are queued on it and read back with try_receive,
      // so the expected framing comes from the very messages the writer received.
      auto probe = make_outgoing_channel();
      log_message(probe.client, kMessageInfo, "before");
      publish_diagnostics(probe.client, "file:///a.rsx", head, varied_diagnostics());
      log_message(probe.client, kMessageInfo, "after");
      while (auto message = probe.receiver.try_receive()) {
        // whole() joins the message's own text with its shared piece, giving the body whose full
        // length the header must count.
        const std::string body = message->whole();
        expected += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      }
      // Only channel's Client needs releasing; probe never had a writer task.
      channel.client = Client();
      co_await writer.join();
    }(fds[1]));
    ::close(fds[1]);
    // get() runs after the write end is closed, so drain can reach end of file and return.
    out = reader.get();
  }
  ::close(fds[0]);
  EXPECT_EQ(out.size(), expected.size());
  // EXPECT_TRUE on == avoids printing both very large strings when they differ.
  EXPECT_TRUE(out == expected);
}

TEST(WriterTask, EndsSilentlyWhenTheOutputFailsAndLaterSendsAreDropped) {
  // With SIGPIPE ignored, writing to a pipe that has no reader returns EPIPE instead of
  // terminating the process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: the first write fails with EPIPE
  runtime::Runtime rt;
  bool ended = false;
  // ended is passed as a pointer parameter so that it is held in the coroutine frame, not in a
  // lambda capture.
  rt.block_on([](int fd, bool* ended) -> asio::awaitable<void> {
    auto channel = make_outgoing_channel();
    auto writer = runtime::spawn(writer_task(std::move(channel.receiver), fd));
    log_message(channel.client, kMessageInfo, "lost");
    co_await writer.join();  // ends although a Client is still alive
    *ended = true;
    // A send after the writer has ended must return normally; the message is discarded.
    log_message(channel.client, kMessageInfo, "dropped without a word");
  }(fds[1], &ended));
  ::close(fds[1]);
  // ended being true shows that join returned and the coroutine ran past the later send.
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace kovix::lsp
