// The end of a session: once its input ends, or after `exit`, the server is gone within a second,
// whatever work still runs behind the session (a workspace load, a bake). The bound the tests
// allow is wider, for a loaded machine; the work they start takes far longer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(3);

// Ends the session as `how` says and measures how long the server takes to go.
struct Ending {
  const char* name;
  bool exit;  // the exit notification, else the input closes alone
};
constexpr Ending kEndings[] = {{"exit", true}, {"end of input", false}};

Clock::duration end_session(ServerProcess& server, const Ending& how, int& code) {
  const Clock::time_point t0 = Clock::now();
  if (how.exit) server.send(notification("exit"));
  code = server.wait_exit(std::chrono::seconds(60));
  return Clock::now() - t0;
}

ServerOptions with_environment(std::vector<std::string> extra) {
  ServerOptions options;
  options.environment = std::move(extra);
  return options;
}

TEST(Exit, PromptWhileAWorkspaceLoads) {
  for (const Ending& how : kEndings) {
    SCOPED_TRACE(how.name);
    StalledCargo cargo(60);  // the load waits for cargo for its whole time limit
    ProjectCopy project("engine_project");
    std::vector<std::string> environment = cargo.environment();
    environment.push_back("HOME=" + project.tree().root().string());
    ServerProcess server(with_environment(environment));
    server.send(did_open(project.uri("src/Card.rsx"), project.text("src/Card.rsx")));
    // The load has started once its first log line is out.
    for (;;) {
      auto message = server.read_message();
      ASSERT_TRUE(message) << server.errors();
      if (message->value.value("method", "") == "window/logMessage" &&
          message->value["params"].value("message", "").starts_with("kovix-analyzer: loading workspace at "))
        break;
    }
    int code = -1;
    EXPECT_LT(end_session(server, how, code), kBound);
    EXPECT_EQ(code, 0) << server.errors();
  }
}

// An SVG whose many shapes take seconds to bake: the module of its component is generated behind
// the session.
constexpr int kSlowSvgShapes = 100000;
std::string slow_svg() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)";
  for (int i = 0; i < kSlowSvgShapes; ++i) {
    svg += "<rect x=\"" + std::to_string(i % 60) + "\" y=\"" + std::to_string(i % 61) +
           "\" width=\"3\" height=\"2\" fill=\"#" + std::to_string(100000 + i % 800000) + "\"/>";
  }
  return svg + "</svg>";
}

TEST(Exit, PromptWhileAnSvgBakes) {
  for (const Ending& how : kEndings) {
    SCOPED_TRACE(how.name);
    ProjectCopy p("build_sync_project");
    p.tree().write("assets/slow.svg", slow_svg());
    const std::string text = "[view]\ncol\n    svg src:\"slow.svg\"\n";
    p.tree().write("src/ui/slow.rsx", text);
    TempTree empty;  // no cargo: no workspace load runs beside the bake
    ServerProcess server(
        with_environment({"PATH=" + empty.root().string(), "HOME=" + empty.root().string()}));
    server.send(did_open(p.uri("src/ui/slow.rsx"), text));
    server.send(request(1, "textDocument/foldingRange", document(p.uri("src/ui/slow.rsx"))));
    // The component's findings come out before its generation starts.
    ASSERT_TRUE(server.read_message());
    ASSERT_TRUE(server.read_message());
    int code = -1;
    EXPECT_LT(end_session(server, how, code), kBound);
    EXPECT_EQ(code, 0) << server.errors();
    // The bake was still running: its module was never written.
    EXPECT_FALSE(std::filesystem::exists(p.path(".kovix/build/ui/slow.rs")));
  }
}

}  // namespace
}  // namespace kovix::testing
