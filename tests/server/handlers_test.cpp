// The pure pieces of the request handlers: colour presentations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/handlers/color_presentation.hpp"

namespace kovix::server {
namespace {

TEST(ColorPresentation, SixHexDigitsUnlessTranslucent) {
  lsp::ColorPresentationParams params;
  params.color = {1, 0.5f, 0, 1};
  EXPECT_EQ(lsp::to_json(color_presentation(params)), nlohmann::json::parse(R"([{"label":"#ff8000"}])"));
  params.color.alpha = 0.5f;
  EXPECT_EQ(lsp::to_json(color_presentation(params)), nlohmann::json::parse(R"([{"label":"#ff800080"}])"));
}

}  // namespace
}  // namespace kovix::server
