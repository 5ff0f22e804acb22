#include "server/documents.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kovix::server {
namespace {

constexpr const char* kGood = "[view]\ncol\n";
constexpr const char* kOtherGood = "[view]\nrow\n";
// The capitalised header is content before [logic]: a parse error on line 2.
constexpr const char* kBad = "\n[Logic]\n";

TEST(Documents, FirstTextThatDoesNotParse) {
  Documents documents;
  auto errors = update_document(documents, "file:///p/a.rsx", kBad);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[0].message, "content before [logic]: add a [logic] section header");
  EXPECT_EQ(errors[0].severity, component::Severity::Error);
  EXPECT_FALSE(errors[0].code.has_value());
  ASSERT_NE(documents.get_text("file:///p/a.rsx"), nullptr);
  EXPECT_EQ(*documents.get_text("file:///p/a.rsx"), kBad);
  EXPECT_EQ(documents.get_component("file:///p/a.rsx"), nullptr);
}

TEST(Documents, FailingTextKeepsTheLastGoodParse) {
  Documents documents;
  EXPECT_TRUE(update_document(documents, "u", kGood).empty());
  EXPECT_EQ(update_document(documents, "u", kBad).size(), 1u);
  EXPECT_EQ(*documents.get_text("u"), kBad);
  const ParsedDocument* parsed = documents.get_component("u");
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->text, kGood);
  ASSERT_EQ(parsed->component.view.size(), 1u);
  EXPECT_EQ(parsed->component.view[0].get_if<component::ViewElement>()->tag, "col");

  EXPECT_TRUE(update_document(documents, "u", kOtherGood).empty());
  EXPECT_EQ(*documents.get_text("u"), kOtherGood);
  EXPECT_EQ(documents.get_component("u")->text, kOtherGood);
  EXPECT_EQ(documents.get_component("u")->component.view[0].get_if<component::ViewElement>()->tag, "row");
}

TEST(Documents, Close) {
  Documents documents;
  close_document(documents, "file:///never-open.rsx");
  EXPECT_TRUE(documents.texts.empty());

  update_document(documents, "a", kGood);
  update_document(documents, "b", kBad);
  close_document(documents, "a");
  close_document(documents, "b");
  EXPECT_EQ(documents.get_text("a"), nullptr);
  EXPECT_EQ(documents.get_component("a"), nullptr);
  EXPECT_EQ(documents.get_text("b"), nullptr);
  EXPECT_TRUE(documents.texts.empty());
  EXPECT_TRUE(documents.components.empty());
}

// The answers kept for a text live as long as it is the latest one or the last parse: a new text
// starts with none, a failing text keeps its parse's answers for the last-parse requests.
TEST(Documents, KeptAnswersFollowTheVersion) {
  const auto answer = [](const char* text) { return std::make_shared<const std::string>(text); };
  Documents documents;
  update_document(documents, "u", kGood);
  std::shared_ptr<KeptAnswers> good = documents.share_kept("u");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good, documents.get_component("u")->kept);
  good->keep(KeptAnswer::kSemanticTokens, answer("good tokens"));
  good->keep(KeptAnswer::kDocumentSymbols, answer("good symbols"));
  good->keep_occurrences({1, 0}, std::vector<lsp::Range>{{{1, 0}, {1, 3}}});

  update_document(documents, "u", kBad);
  std::shared_ptr<KeptAnswers> bad = documents.share_kept("u");
  ASSERT_NE(bad, nullptr);
  EXPECT_NE(bad, good);
  EXPECT_EQ(bad->find(KeptAnswer::kSemanticTokens), nullptr);
  EXPECT_EQ(bad->occurrences_at({1, 0}), std::nullopt);
  EXPECT_EQ(*documents.get_component("u")->kept->find(KeptAnswer::kDocumentSymbols), "good symbols");

  update_document(documents, "u", kGood);
  EXPECT_EQ(documents.share_kept("u")->find(KeptAnswer::kSemanticTokens), nullptr);
  EXPECT_EQ(documents.get_component("u")->kept->find(KeptAnswer::kDocumentSymbols), nullptr);

  std::weak_ptr<KeptAnswers> last = documents.share_kept("u");
  ClosedDocument closed = close_document(documents, "u");
  EXPECT_EQ(documents.share_kept("u"), nullptr);
  closed = {};
  EXPECT_TRUE(last.expired());
}

TEST(KeptAnswers, OccurrencesAreKeptPerPositionWithinABound) {
  KeptAnswers kept;
  kept.keep_occurrences({0, 1}, std::nullopt);
  const std::optional<KeptAnswers::Occurrences> nothing_there = kept.occurrences_at({0, 1});
  ASSERT_TRUE(nothing_there.has_value());  // asked before, and no name was there
  EXPECT_FALSE(nothing_there->has_value());
  EXPECT_EQ(kept.occurrences_at({0, 2}), std::nullopt);
  for (std::uint32_t line = 1; line <= KeptAnswers::kMostPositions; ++line)
    kept.keep_occurrences({line, 0}, std::vector<lsp::Range>{{{line, 0}, {line, 1}}});
  const std::optional<KeptAnswers::Occurrences> newest =
      kept.occurrences_at({KeptAnswers::kMostPositions, 0});
  ASSERT_TRUE(newest && *newest);
  EXPECT_EQ((**newest)[0].start.line, KeptAnswers::kMostPositions);
}

TEST(Documents, UrisAreKeysByTheirExactText) {
  const char* spellings[] = {"file:///C:/p/a.rsx", "file:///c:/p/a.rsx", "file:///C%3A/p/a.rsx"};
  Documents documents;
  update_document(documents, spellings[0], kGood);
  update_document(documents, spellings[1], kOtherGood);
  update_document(documents, spellings[2], kBad);
  EXPECT_EQ(documents.texts.size(), 3u);
  EXPECT_EQ(documents.get_component(spellings[0])->text, kGood);
  EXPECT_EQ(documents.get_component(spellings[1])->text, kOtherGood);
  EXPECT_EQ(documents.get_component(spellings[2]), nullptr);
  close_document(documents, spellings[1]);
  EXPECT_NE(documents.get_text(spellings[0]), nullptr);
  EXPECT_EQ(documents.get_text(spellings[1]), nullptr);
}

}  // namespace
}  // namespace kovix::server
