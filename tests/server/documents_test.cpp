#include "server/documents.hpp"

#include <gtest/gtest.h>

#include <string>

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
