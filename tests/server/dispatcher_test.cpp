#include "server/dispatcher.hpp"

#include <gtest/gtest.h>

#include "runtime/runtime.hpp"

namespace kovix::server {
namespace {

using nlohmann::json;

int calls = 0;

asio::awaitable<HandlerResult> echo_line(std::shared_ptr<Backend>, lsp::HoverParams params) {
  ++calls;
  co_return lsp::json_text(json(params.text_document_position_params.position.line));
}

HandlerResult run(Handler handler, json params) {
  runtime::Runtime rt;
  auto channel = lsp::make_outgoing_channel();
  auto backend = Backend::create(channel.client);
  HandlerResult out = lsp::JsonText{};
  rt.block_on([](Handler h, std::shared_ptr<Backend> b, json p, HandlerResult* out) -> asio::awaitable<void> {
    *out = co_await h(std::move(b), std::move(p));
  }(handler, backend, std::move(params), &out));
  return out;
}

HandlerResult request(std::string method, json params) {
  runtime::Runtime rt;
  auto channel = lsp::make_outgoing_channel();
  auto backend = Backend::create(channel.client);
  HandlerResult out = lsp::JsonText{};
  rt.block_on(
      [](std::shared_ptr<Backend> b, std::string m, json p, HandlerResult* out) -> asio::awaitable<void> {
        *out = co_await handle_request(std::move(b), std::move(m), std::move(p));
      }(backend, std::move(method), std::move(params), &out));
  return out;
}

TEST(Decoded, UndecodableParamsNeverReachTheHandler) {
  calls = 0;
  Handler h = decoded<lsp::HoverParams, echo_line>;
  HandlerResult bad = run(h, json::object());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, lsp::kInvalidParams);
  EXPECT_EQ(calls, 0);
  HandlerResult good =
      run(h, {{"textDocument", {{"uri", "file:///a.rsx"}}}, {"position", {{"line", 4}, {"character", 0}}}});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->text, "4");
  EXPECT_EQ(calls, 1);
}

TEST(HandleRequest, MethodsAreMatchedExactly) {
  EXPECT_TRUE(request("shutdown", json::array()).ok());
  EXPECT_EQ(request("shutdown", "any")->text, "null");
  HandlerResult init = request("initialize", 5);
  ASSERT_TRUE(init.ok());
  const json capabilities = json::parse(init->text);
  EXPECT_EQ(capabilities.size(), 1u);
  EXPECT_TRUE(capabilities.contains("capabilities"));
  for (const char* method : {"Shutdown", "initialize ", "exit", "textDocument/typeDefinition", ""}) {
    HandlerResult r = request(method, nullptr);
    ASSERT_FALSE(r.ok()) << method;
    EXPECT_EQ(r.error(), lsp::method_not_found_error(method)) << method;
  }
}

}  // namespace
}  // namespace kovix::server
