// The completion cache: engine items go out without documentation, which comes back on resolve
// only for an item of the latest engine answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/handlers/completion.hpp"
#include "server/handlers/completion_resolve.hpp"

namespace kovix::server {
namespace {

using nlohmann::json;

lsp::CompletionItem item(std::string label, std::optional<std::string> documentation = std::nullopt) {
  lsp::CompletionItem out;
  out.label = std::move(label);
  if (documentation) out.documentation = lsp::MarkupContent{lsp::MarkupKind::Markdown, *documentation};
  return out;
}

// The item as the editor sends it back: data read from the wire, as the JSON reader holds it.
lsp::CompletionItem returned(lsp::CompletionItem sent, std::string_view data) {
  sent.data = json::parse(data);
  return sent;
}

std::optional<lsp::Documentation> markdown(std::string text) {
  return lsp::Documentation(lsp::MarkupContent{lsp::MarkupKind::Markdown, std::move(text)});
}

class CompletionCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<Backend> backend = Backend::create(lsp::Client());
  std::vector<lsp::CompletionItem> answer(std::vector<lsp::CompletionItem> items) {
    return cache_completion_items(*backend, std::move(items));
  }
};

TEST_F(CompletionCacheTest, ItemsAreNumberedUnderANewGenerationWithoutDocumentation) {
  answer({item("first")});  // generation 1
  std::vector<lsp::CompletionItem> items = answer({item("a", "doc a"), item("b"), item("c", "doc c")});
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].documentation, std::nullopt) << i;
    EXPECT_EQ(items[i].data, (json{{"g", 2}, {"i", i}})) << i;
  }
  // Any data the engine gave is replaced.
  lsp::CompletionItem with_data = item("d");
  with_data.data = json{{"engine", true}};
  EXPECT_EQ(answer({with_data})[0].data, (json{{"g", 3}, {"i", 0}}));
}

TEST_F(CompletionCacheTest, ResolveGivesBackTheDocumentationOfTheLatestAnswerAgainAndAgain) {
  std::vector<lsp::CompletionItem> items = answer({item("a", "doc a"), item("b", "doc b"), item("c")});
  for (int round = 0; round < 2; ++round) {
    lsp::CompletionItem resolved = resolve_completion_item(*backend, returned(items[1], R"({"g":1,"i":1})"));
    EXPECT_EQ(resolved.documentation, markdown("doc b")) << round;
    EXPECT_EQ(resolved.data, std::nullopt) << round;
  }
  lsp::CompletionItem undocumented =
      resolve_completion_item(*backend, returned(items[2], R"({"i":2,"g":1})"));
  EXPECT_EQ(undocumented.documentation, std::nullopt);
  EXPECT_EQ(undocumented.data, std::nullopt);
}

TEST_F(CompletionCacheTest, ResolveAddsNothingToItemsOfAnOlderAnswerOrWithOtherData) {
  std::vector<lsp::CompletionItem> first = answer({item("a", "doc a"), item("b", "doc b")});
  answer({item("x", "doc x"), item("y", "doc y")});
  struct Case {
    const char* name;
    const char* data;
  };
  const std::vector<Case> cases = {
      {"an older generation", R"({"g":1,"i":1})"},
      {"an index past the entries", R"({"g":2,"i":2})"},
      {"g written as a float", R"({"g":2.0,"i":1})"},
      {"a negative index", R"({"g":2,"i":-1})"},
      {"g as a string", R"({"g":"2","i":1})"},
      {"no i", R"({"g":2})"},
      {"not an object", R"([2,1])"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    lsp::CompletionItem resolved = resolve_completion_item(*backend, returned(first[1], c.data));
    EXPECT_EQ(resolved.documentation, std::nullopt) << c.name;
    EXPECT_EQ(resolved.data, std::nullopt) << c.name;
    EXPECT_EQ(resolved.label, "b") << c.name;
  }
  lsp::CompletionItem other_members =
      resolve_completion_item(*backend, returned(item("y"), R"({"x":[1],"i":1,"g":2})"));
  EXPECT_EQ(other_members.documentation, markdown("doc y"));
}

TEST_F(CompletionCacheTest, AnItemsOwnDocumentationStays) {
  answer({item("a", "cached")});
  lsp::CompletionItem resolved =
      resolve_completion_item(*backend, returned(item("a", "its own"), R"({"g":1,"i":0})"));
  EXPECT_EQ(resolved.documentation, markdown("its own"));
  EXPECT_EQ(resolved.data, std::nullopt);
}

// An answer that is not whole is a completion list marked incomplete, holding the same items; a
// whole one stays the plain array.
TEST(CompletionAnswer, AnIncompleteAnswerIsAListMarkedSo) {
  struct Case {
    const char* name;
    bool incomplete;
    json expected;
  };
  const std::vector<lsp::CompletionItem> items = {item("a"), item("b")};
  const json array = json::parse(lsp::record_text(items).text);
  const Case cases[] = {
      {"whole", false, array},
      {"not whole", true, json{{"isIncomplete", true}, {"items", array}}},
  };
  for (const Case& c : cases) {
    lsp::JsonText written = completion_answer(lsp::record_text(items), c.incomplete);
    EXPECT_EQ(json::parse(written.text), c.expected) << c.name;
  }
  EXPECT_EQ(completion_answer(lsp::JsonText{"null"}, true).text, "null") << "no answer stays null";
}

}  // namespace
}  // namespace kovix::server
