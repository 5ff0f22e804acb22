// Projects that try to stall or crash the server: odd files named as assets, and texts nested
// deeper than the Rust parser can take. The server keeps answering and says what it refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/lsp_session.hpp"

namespace kovix::testing {
namespace {

using ::testing::HasSubstr;

TEST(HostileProject, AFifoOrADeviceNamedAsAnAssetIsRefusedNotRead) {
  ProjectCopy p("build_sync_project");
  std::filesystem::create_directories(p.path("assets"));
  ASSERT_EQ(::mkfifo(p.path("assets/icon.svg").c_str(), 0600), 0);
  p.tree().symlink("/dev/zero", "assets/icon.png");
  const std::string text = "[view]\nsvg src:\"icon.svg\"\nimg src:\"icon.png\"\n";
  p.tree().write("src/icon.rsx", text);

  LspSession session;
  session.open(p.uri("src/icon.rsx"), text);
  // Still answering, also for a request that generates the module again.
  session.result("textDocument/hover", {{"textDocument", {{"uri", p.uri("src/icon.rsx")}}},
                                        {"position", {{"line", 1}, {"character", 1}}}});
  // Work still pending at exit is dropped: wait until the module has been generated and written.
  GenerationFence fence;
  fence.wait(session);
  EXPECT_EQ(session.finish(), 0);
  const std::string module = p.text(".kovix/build/icon.rs");
  EXPECT_THAT(module, HasSubstr("compile_error!(\"rsx: SVG asset `icon.svg` not found at " +
                                p.path("assets/icon.svg").string() + ": not a regular file\")"));
  EXPECT_THAT(module, HasSubstr("compile_error!(\"rsx: image asset `icon.png` not found at " +
                                p.path("assets/icon.png").string() + ": not a regular file\")"));
}

// 70,000 nested parentheses in [logic] leave the generated module without a syntax tree: one finding
// where the nesting passes the limit, and the engine keeps answering once they are gone.
TEST(HostileProject, LogicNestedTooDeeplyGetsOneFindingAndTheEngineGoesOn) {
  ProjectCopy p("engine_project");
  const std::string card = p.uri("src/Card.rsx");
  const std::string text = p.text("src/Card.rsx");
  LspSession session;
  session.open(card, text);
  session.wait_log("kovix-analyzer: workspace ready in ");

  std::string deep = text;
  deep.insert(deep.find("\n\n[view]") + 1,
              "let deep = " + std::string(70000, '(') + "1" + std::string(70000, ')') + ";\n");
  session.change(card, deep);
  const nlohmann::json published = session.next_notification([](const nlohmann::json& n) {
    return n.value("method", "") == "textDocument/publishDiagnostics" && !n["params"]["diagnostics"].empty();
  });
  EXPECT_EQ(published["params"]["diagnostics"],
            nlohmann::json::parse(
                R"([{"code":"nesting-limit","message":"nested too deeply to analyse",)"
                R"("range":{"end":{"character":1034,"line":4},"start":{"character":1034,"line":4}},)"
                R"("severity":1,"source":"kovix-analyzer"}])"));
  session.change(card, text, 3);
  EXPECT_NE(session.result("textDocument/hover", at(card, 2, 13)), nlohmann::json());
  EXPECT_EQ(session.finish(), 0);
}

// Text in an SVG is rasterised with fonts looked up through fontconfig; its configuration here names
// one font directory without a cache and a cache directory, as a system's does. Baking must not
// fill that cache directory: nothing is written outside the project.
TEST(HostileProject, RasterisingSvgTextWritesNoFontCache) {
  ProjectCopy p("build_sync_project");
  TempTree fonts;
  fonts.mkdir("fonts");
  fonts.mkdir("cache");
  fonts.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (fonts / "fonts").string() +
                                "</dir><cachedir>" + (fonts / "cache").string() +
                                "</cachedir></fontconfig>\n");
  p.tree().write("assets/label.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                 "<text x=\"1\" y=\"12\">Hi</text></svg>");
  const std::string text = "[view]\nsvg src:\"label.svg\"\n";
  p.tree().write("src/label.rsx", text);

  LspSession session(
      {"FONTCONFIG_FILE=" + (fonts / "fonts.conf").string(), "XDG_CACHE_HOME=" + (fonts / "xdg").string()});
  session.open(p.uri("src/label.rsx"), text);
  EXPECT_TRUE(wait_until_exists(p.path(".kovix/build/label.rs")));
  EXPECT_EQ(session.finish(), 0);
  EXPECT_THAT(p.text(".kovix/build/label.rs"), HasSubstr("SvgData::from_baked_raster("));
  EXPECT_TRUE(std::filesystem::is_empty(fonts / "cache"));
  EXPECT_FALSE(std::filesystem::exists(fonts / "xdg"));
}

}  // namespace
}  // namespace kovix::testing
