#include "protocol/outgoing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "protocol/json_writer.hpp"
#include "runtime/runtime.hpp"

namespace kovix::lsp {
namespace {

using nlohmann::json;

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
  for (const auto& c : cases) EXPECT_EQ(write_json(json(c.input)), c.expected) << c.name;
}

TEST(WriteJson, InvalidUtf8IsReplacedNeverThrown) {
  json v = json::object({{"message", std::string("a\xFF"
                                                 "b\xC3")}});
  std::string out;
  EXPECT_NO_THROW(out = write_json(v));
  EXPECT_EQ(out,
            "{\"message\":\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"}");
}

TEST(WriteJson, Numbers) {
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

TEST(Messages, KeyOrderOfResponsesAndNotifications) {
  EXPECT_EQ(response_message(json(1), JsonText{"null"}).text, R"({"id":1,"jsonrpc":"2.0","result":null})");
  EXPECT_EQ(response_message(json("a"), JsonText{"[]"}).text, R"({"id":"a","jsonrpc":"2.0","result":[]})");
  EXPECT_EQ(response_message(json(2), Err(method_not_found_error("x/y"))).text,
            R"({"error":{"code":-32601,"message":"method not found: x/y"},"id":2,"jsonrpc":"2.0"})");
  EXPECT_EQ(response_message(json::object({{"k", 1}}), Err(invalid_params_error("missing field `uri`"))).text,
            R"({"error":{"code":-32602,"message":"missing field `uri`"},"id":{"k":1},"jsonrpc":"2.0"})");
  EXPECT_EQ(notification_message("x/y", JsonText{R"({"b":1,"a":2})"}).text,
            R"({"jsonrpc":"2.0","method":"x/y","params":{"b":1,"a":2}})");
}

// Reads everything the writer wrote to a pipe once the writer has ended.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(WriterTask, FramesEveryMessageInSendOrderUntilTheLastClientIsGone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    runtime::Runtime rt;
    rt.block_on([](int fd) -> asio::awaitable<void> {
      auto channel = make_outgoing_channel();
      auto writer = runtime::spawn(writer_task(std::move(channel.receiver), fd));
      Client client = channel.client;
      handle_initialized(client);
      log_message(client, kMessageError, "caf\xC3\xA9");
      publish_diagnostics(client, "file:///a.rsx", {});
      channel.client = Client();
      client = Client();
      co_await writer.join();
    }(fds[1]));
  }
  ::close(fds[1]);
  std::string out = drain(fds[0]);
  ::close(fds[0]);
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

TEST(WriterTask, EndsSilentlyWhenTheOutputFailsAndLaterSendsAreDropped) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: the first write fails with EPIPE
  runtime::Runtime rt;
  bool ended = false;
  rt.block_on([](int fd, bool* ended) -> asio::awaitable<void> {
    auto channel = make_outgoing_channel();
    auto writer = runtime::spawn(writer_task(std::move(channel.receiver), fd));
    log_message(channel.client, kMessageInfo, "lost");
    co_await writer.join();  // ends although a Client is still alive
    *ended = true;
    log_message(channel.client, kMessageInfo, "dropped without a word");
  }(fds[1], &ended));
  ::close(fds[1]);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace kovix::lsp
