// The server's life cycle and the protocol surface of the read loop, seen from a client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/transcript.hpp"

namespace kovix::testing {
namespace {

using nlohmann::json;

const std::string kCapabilities =
    R"({"capabilities":{"codeActionProvider":true,"codeLensProvider":{"resolveProvider":false},)"
    R"("colorProvider":true,"completionProvider":{"resolveProvider":true,"triggerCharacters":["@","$",".",":"," ","\""]},)"
    R"("definitionProvider":true,"documentFormattingProvider":true,"documentHighlightProvider":true,)"
    R"("documentLinkProvider":{"resolveProvider":false},"documentRangeFormattingProvider":true,)"
    R"("documentSymbolProvider":true,"foldingRangeProvider":true,"hoverProvider":true,"inlayHintProvider":true,)"
    R"("referencesProvider":true,"renameProvider":{"prepareProvider":true},"selectionRangeProvider":true,)"
    R"("semanticTokensProvider":{"full":true,"legend":{"tokenModifiers":[],"tokenTypes":["keyword","function","class","variable"]},"range":false},)"
    R"("signatureHelpProvider":{"triggerCharacters":["(",","]},"textDocumentSync":1,"workspaceSymbolProvider":true}})";

TEST(Lifecycle, InitializeAnswersTheCapabilitiesByteForByteEveryTime) {
  Transcript t = run_transcript(frame(request(1, "initialize", {{"capabilities", json::object()}})) +
                                frame(request(2, "initialize", json::array({1, 2}))) +
                                frame(request(3, "initialize")) + frame(notification("exit")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(t.rest, "");
  ASSERT_EQ(t.messages.size(), 3u) << t.errors;
  EXPECT_EQ(t.messages[0].body, R"({"id":1,"jsonrpc":"2.0","result":)" + kCapabilities + "}");
  EXPECT_EQ(t.messages[1].body, R"({"id":2,"jsonrpc":"2.0","result":)" + kCapabilities + "}");
  EXPECT_EQ(t.messages[2].body, R"({"id":3,"jsonrpc":"2.0","result":)" + kCapabilities + "}");
}

TEST(Lifecycle, UnknownAndUnannouncedMethodsAreNotFound) {
  Transcript t = run_transcript(frame(request(1, "textDocument/Hover", json::object())) +
                                frame(request(2, "initialized", json::object())) +
                                frame(request(3, "textDocument/didOpen", json::object())) +
                                frame(request(4, "textDocument/semanticTokens/range", json::object())) +
                                frame(request(5, "codeLens/resolve")) + frame(notification("exit")));
  EXPECT_EQ(t.exit_code, 0);
  std::vector<std::string> got = bodies(t);
  std::sort(got.begin(), got.end());  // concurrent requests may be answered in any order
  auto not_found = [](int id, const std::string& method) {
    return R"({"error":{"code":-32601,"message":"method not found: )" + method + R"("},"id":)" +
           std::to_string(id) + R"(,"jsonrpc":"2.0"})";
  };
  std::vector<std::string> expected = {
      not_found(1, "textDocument/Hover"), not_found(2, "initialized"), not_found(3, "textDocument/didOpen"),
      not_found(4, "textDocument/semanticTokens/range"), not_found(5, "codeLens/resolve")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(Lifecycle, IdsAreEchoedWithTheirTypeAndANullIdIsANotification) {
  Transcript t = run_transcript(
      frame(request("abc", "shutdown")) + frame(request(json::object({{"k", 1}}), "shutdown")) +
      frame(request(0, "shutdown", json::array())) + frame(request("", "shutdown")) +
      frame(request(false, "shutdown")) +
      frame(json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"method", "shutdown"}}) + frame(notification("exit")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_THAT(bodies(t), ::testing::UnorderedElementsAre(R"({"id":"abc","jsonrpc":"2.0","result":null})",
                                                         R"({"id":{"k":1},"jsonrpc":"2.0","result":null})",
                                                         R"({"id":0,"jsonrpc":"2.0","result":null})",
                                                         R"({"id":"","jsonrpc":"2.0","result":null})",
                                                         R"({"id":false,"jsonrpc":"2.0","result":null})"));
}

TEST(Lifecycle, ExitWithAnIdEndsTheLoopWithoutAnswer) {
  Transcript t = run_transcript(frame(request(7, "exit")) + frame(request(8, "shutdown")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_TRUE(t.messages.empty());
  EXPECT_EQ(t.rest, "");
}

TEST(Lifecycle, ARequestFollowedByExitInOneBurstIsStillAnswered) {
  Transcript t =
      run_transcript(frame(request(1, "initialize", json::object())) + frame(request(2, "shutdown")) +
                     frame(notification("exit")) + frame(request(3, "shutdown")));
  EXPECT_EQ(t.exit_code, 0);
  ASSERT_EQ(t.messages.size(), 2u);
  EXPECT_EQ(t.messages[0].value["id"], 1);
  EXPECT_EQ(t.messages[1].body, R"({"id":2,"jsonrpc":"2.0","result":null})");
}

TEST(Lifecycle, RequestsAfterShutdownAreServedAsBefore) {
  ServerProcess server;
  server.send(request(1, "shutdown", json::array({"any", "shape"})));
  auto first = server.read_message();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body, R"({"id":1,"jsonrpc":"2.0","result":null})");
  server.send(request(2, "initialize"));
  auto second = server.read_message();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, R"({"id":2,"jsonrpc":"2.0","result":)" + kCapabilities + "}");
  server.send(notification("exit"));
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST(Lifecycle, InitializedSendsOneInformationLog) {
  Transcript t =
      run_transcript(frame(notification("initialized", json::object())) + frame(notification("exit")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t),
            std::vector<std::string>{R"({"jsonrpc":"2.0","method":"window/logMessage",)"
                                     R"("params":{"message":"kovix-analyzer initialized","type":3}})"});
}

TEST(Lifecycle, OtherNotificationsAreIgnored) {
  Transcript t = run_transcript(frame(notification("$/cancelRequest", {{"id", 1}})) +
                                frame(notification("$/setTrace", {{"value", "verbose"}})) +
                                frame(notification("Initialized")) + frame(request(1, "shutdown")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t), std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":null})"});
}

TEST(Lifecycle, EmptyInputEndsAtOnceWithoutOutput) {
  Transcript t = run_transcript("");
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_TRUE(t.messages.empty());
  EXPECT_EQ(t.rest, "");
  EXPECT_EQ(t.errors, "");
}

TEST(Lifecycle, EndOfInputWithoutExitEndsNormally) {
  Transcript t = run_transcript(frame(request(1, "shutdown")));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_EQ(bodies(t), std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":null})"});
}

TEST(Lifecycle, AnInheritedNonBlockingInputIsPolledNotLost) {
  ServerProcess server({.nonblocking_input = true});
  // Nothing is written for a while: the server must wait for input, not take "would block" as an end.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.send(request(1, "shutdown"));
  auto reply = server.read_message();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, R"({"id":1,"jsonrpc":"2.0","result":null})");
  server.send(notification("exit"));
  EXPECT_EQ(server.wait_exit(), 0);
}

// Runs the binary with standard input from a file and output to a pipe, through the shell.
std::pair<int, std::string> run_with_stdin_file(const std::string& stdin_path) {
  const char* binary = std::getenv("KOVIX_BINARY");
  std::string command = "'" + std::string(binary) + "' < '" + stdin_path + "'";
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Lifecycle, InputFromARegularFileOrDevNull) {
  auto dir = std::filesystem::temp_directory_path() / ("kovix-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "input";
  std::ofstream(file, std::ios::binary) << frame(request(1, "shutdown")) << frame(notification("exit"));
  auto [code, out] = run_with_stdin_file(file.string());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, frame_body(R"({"id":1,"jsonrpc":"2.0","result":null})"));
  auto [null_code, null_out] = run_with_stdin_file("/dev/null");
  EXPECT_EQ(null_code, 0);
  EXPECT_EQ(null_out, "");
  std::filesystem::remove_all(dir);
}

TEST(Lifecycle, AClosedOutputDoesNotStopTheServer) {
  ServerProcess server;
  server.close_output();
  server.send(request(1, "initialize"));
  server.send(notification("initialized"));
  // Give the writer time to fail on the closed pipe; the server must go on reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.send(request(2, "shutdown"));
  server.send(notification("exit"));
  EXPECT_EQ(server.wait_exit(), 0) << server.errors();
}

}  // namespace
}  // namespace kovix::testing
