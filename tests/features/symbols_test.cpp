#include "features/symbols.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/parser.hpp"
#include "protocol/records.hpp"
#include "protocol/uri.hpp"
#include "support/annotations.hpp"
#include "support/temp_tree.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;
namespace fs = std::filesystem;

lsp::Range to_lsp(const kovix::testing::TestRange& r) {
  return {{r.start.line, r.start.character}, {r.end.line, r.end.character}};
}

component::ComponentFile parse(const std::string& text) {
  auto parsed = component::parse_component(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error().message << " on line " << parsed.error().line;
  return parsed.ok() ? parsed.value() : component::ComponentFile{};
}

TEST(DocumentSymbols, ConstantsClassesAndPreviewsByLine) {
  const std::string text =
      "[logic]\n"
      "\n"
      "[style]\n"           // 3
      "primary: #ff0000\n"  // 4
      "@card\n"             // 5
      "    pad: 4\n"
      "gap: 8\n"  // 7
      "[view]\n"
      "col\n"
      "[preview \"Main\" surface:10x10]\n"  // 10
      "text \"é😀\"\n";
  const auto symbols = document_symbols(parse(text), text);
  ASSERT_EQ(symbols.size(), 4u);
  struct Expected {
    const char* name;
    lsp::SymbolKind kind;
    std::uint32_t line;
    std::uint32_t length;
  };
  const Expected expected[] = {
      {"primary", lsp::SymbolKind::Constant, 3, 16},
      {"@card", lsp::SymbolKind::Class, 4, 5},
      {"gap", lsp::SymbolKind::Constant, 6, 6},
      {"preview: Main", lsp::SymbolKind::Function, 9, 30},
  };
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(symbols[k].name, expected[k].name);
    EXPECT_EQ(symbols[k].kind, expected[k].kind) << expected[k].name;
    const lsp::Range range{{expected[k].line, 0}, {expected[k].line, expected[k].length}};
    EXPECT_EQ(symbols[k].range, range) << expected[k].name;
    EXPECT_EQ(symbols[k].selection_range, range) << expected[k].name;
    EXPECT_FALSE(symbols[k].detail || symbols[k].children || symbols[k].tags || symbols[k].deprecated);
  }
}

TEST(DocumentSymbols, SameLineKeepsConstantsClassesPreviewsOrderAndPastTheEndEndsAtZero) {
  component::ComponentFile file;
  file.previews.push_back({"P", {}, {}, 2});
  file.style.classes.push_back({"c", {}, 2});
  file.style.constants.push_back({"k", {}, 2});
  file.style.constants.push_back({"far", {}, 99});
  file.style.constants.push_back({"zero", {}, 0});
  const auto symbols = document_symbols(file, "one\ntwo\n");
  std::vector<std::string> names;
  for (const auto& s : symbols) names.push_back(s.name);
  EXPECT_THAT(names, ::testing::ElementsAre("zero", "k", "@c", "preview: P", "far"));
  EXPECT_EQ(symbols[0].range, (lsp::Range{{0, 0}, {0, 3}}));    // line 0 stays line 0
  EXPECT_EQ(symbols[4].range, (lsp::Range{{98, 0}, {98, 0}}));  // no such line
}

TEST(DocumentSymbols, NothingWithoutStyleOrPreviews) {
  const std::string text = "[view]\ncol\n";
  EXPECT_TRUE(document_symbols(parse(text), text).empty());
  EXPECT_TRUE(preview_code_lenses(parse(text), "file:///a.rsx").empty());
}

TEST(PreviewCodeLenses, OnePerPreviewOnItsHeader) {
  const std::string text =
      "[view]\ncol\n[preview \"Main\"]\nbox\n\n[preview \"Dark \\\"mode\\\"\" animate]\nrow\n";
  const auto lenses = preview_code_lenses(parse(text), "file:///p/card.rsx");
  ASSERT_EQ(lenses.size(), 2u);
  EXPECT_EQ(lenses[0].range, (lsp::Range{{2, 0}, {2, 0}}));
  EXPECT_EQ(lenses[1].range, (lsp::Range{{5, 0}, {5, 0}}));
  ASSERT_TRUE(lenses[0].command && lenses[1].command);
  EXPECT_EQ(lenses[0].command->title, "\xE2\x96\xB6 Preview");
  EXPECT_EQ(lenses[0].command->command, "kovix.preview");
  EXPECT_EQ(lenses[0].command->arguments, (std::vector<lsp::Json>{"file:///p/card.rsx", "Main"}));
  EXPECT_EQ(lenses[1].command->arguments, (std::vector<lsp::Json>{"file:///p/card.rsx", "Dark \"mode\""}));
  EXPECT_FALSE(lenses[0].data);
}

class DocumentLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.mkdir("folder.png");
    for (const char* name : {"logo.png", "icons/star.svg", "a.png", "b.png", "c.png", "d.png", "e.png"}) {
      tree_.write(name, "x");
    }
  }

  std::vector<lsp::DocumentLink> links(const std::string& text) {
    const auto file = parse(text);
    std::vector<lsp::DocumentLink> out;
    document_links(file.view, text, base_, out);
    for (const auto& preview : file.previews) document_links(preview.body, text, base_, out);
    return out;
  }

  std::string uri(const std::string& relative) { return *lsp::path_to_uri(base_ / relative); }

  kovix::testing::TempTree tree_;
  const fs::path& base_ = tree_.root();
};

TEST_F(DocumentLinks, MarkedSourcesLinkToTheirFiles) {
  struct Case {
    const char* name;
    const char* annotated;
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      {"existing file", "[view]\nimg src:\"[[logo.png]]\"\n", {"logo.png"}},
      {"svg and image tags, sub-directory",
       "[view]\ncol\n    svg src:\"[[icons/star.svg]]\"\n    image src:\"[[a.png]]\"\n",
       {"icons/star.svg", "a.png"}},
      {"missing file", "[view]\nimg src:\"nope.png\"\n", {}},
      {"interpolated value", "[view]\nimg src:\"{name}.png\"\n", {}},
      {"remote values", "[view]\nimg src:\"https://x/logo.png\"\nimg src:\"http://x/logo.png\"\n", {}},
      {"unquoted value", "[view]\nimg src:logo.png\n", {}},
      {"directory", "[view]\nimg src:\"folder.png\"\n", {}},
      {"src on a text element", "[view]\ntext \"hi\" src:\"logo.png\"\n", {}},
      {"other attributes of an image", "[view]\nimg alt:\"logo.png\"\n", {}},
      {"escaped NUL", "[view]\nimg src:\"logo.png\\0x\"\n", {}},
      {"nested nodes and preview bodies, in order",
       "[view]\ncol\n    if $a\n        img src:\"[[a.png]]\"\n    else\n        img src:\"[[b.png]]\"\n"
       "    for x in xs\n        img src:\"[[c.png]]\"\n    match $m\n        1 =>\n            img "
       "src:\"[[d.png]]\"\n"
       "[preview \"P\"]\nimg src:\"[[e.png]]\"\n",
       {"a.png", "b.png", "c.png", "d.png", "e.png"}},
  };
  for (const auto& c : cases) {
    const Annotations a(c.annotated);
    const auto found = links(a.code());
    const auto ranges = a.ranges();
    ASSERT_EQ(found.size(), c.targets.size()) << c.name;
    ASSERT_EQ(ranges.size(), c.targets.size()) << c.name;
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].range, to_lsp(ranges[k])) << c.name << " #" << k;
      EXPECT_EQ(found[k].target, uri(c.targets[k])) << c.name << " #" << k;
      EXPECT_FALSE(found[k].tooltip || found[k].data);
    }
  }
}

TEST_F(DocumentLinks, AbsoluteValueStandsForItself) {
  const std::string absolute = (base_ / "logo.png").string();
  const std::string text = "[view]\nimg src:\"" + absolute + "\"\n";
  const auto file = parse(text);
  std::vector<lsp::DocumentLink> out;
  document_links(file.view, text, base_ / "icons", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].target, uri("logo.png"));
}

TEST_F(DocumentLinks, AppendsToTheGivenList) {
  std::vector<lsp::DocumentLink> out(1);
  const std::string text = "[view]\nimg src:\"logo.png\"\n";
  document_links(parse(text).view, text, base_, out);
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace kovix::features
