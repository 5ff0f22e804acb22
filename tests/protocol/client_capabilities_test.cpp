#include "protocol/client_capabilities.hpp"

#include <gtest/gtest.h>

namespace kovix::lsp {
namespace {

using nlohmann::json;

// Only a `true` at the protocol's place declares the support; whatever else a client sends there
// (or around it) reads as not declared, never as an error.
TEST(ClientCapabilities, InlayHintRefreshIsDeclaredOnlyByTrueAtItsPlace) {
  const struct {
    const char* name;
    json params;
    bool refresh;
  } kCases[] = {
      {"declared", json::parse(R"({"capabilities":{"workspace":{"inlayHint":{"refreshSupport":true}}}})"),
       true},
      {"declared off",
       json::parse(R"({"capabilities":{"workspace":{"inlayHint":{"refreshSupport":false}}}})"), false},
      {"a string, not a boolean",
       json::parse(R"({"capabilities":{"workspace":{"inlayHint":{"refreshSupport":"true"}}}})"), false},
      {"under textDocument",
       json::parse(R"({"capabilities":{"textDocument":{"inlayHint":{"refreshSupport":true}}}})"), false},
      {"no inlayHint", json::parse(R"({"capabilities":{"workspace":{"applyEdit":true}}})"), false},
      {"workspace not an object", json::parse(R"({"capabilities":{"workspace":[1]}})"), false},
      {"no capabilities", json::object(), false},
      {"null params", json(), false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(client_capabilities(c.params).inlay_hint_refresh, c.refresh) << c.name;
}

}  // namespace
}  // namespace kovix::lsp
