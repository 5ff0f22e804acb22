#pragma once
// One check per question on a fixture, for the tables of the engine's capabilities: the fixture
// marks the cursor with $0 and the answer with «...»; `expect` holds what a mark cannot show.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kovix::testing {

enum class Ask {
  kDefinition,  // the one target whose name is the mark; no mark: no answer
  kReferences,  // the first mark is the declaration, the others every reference in file order
  kHover,       // `expect` is the signature line of the hover; nullptr: no hover
  kCompletion,  // `expect` lists lookups that are offered, a leading '-' one that is not
};

struct Check {
  const char* name;
  Ask ask;
  const char* fixture;
  const char* expect = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const Check& c) { return os << c.name; }

inline void check(const Check& c) {
  SCOPED_TRACE(c.name);
  EngineFixture fx(c.fixture);
  auto analysis = fx.analysis();
  switch (c.ask) {
    case Ask::kDefinition: {
      auto answer = analysis.goto_definition(fx.cursor());
      ASSERT_TRUE(answer.ok());
      if (fx.mark_count() == 0) {
        EXPECT_TRUE(!answer->has_value() || (*answer)->empty()) << "expected no answer";
        return;
      }
      ASSERT_TRUE(answer->has_value() && (*answer)->size() == 1u) << "expected one target";
      const auto& target = (**answer)[0];
      auto [file, range] = fx.mark(0);
      EXPECT_EQ(target.file, file);
      ASSERT_TRUE(target.focus_range.has_value());
      EXPECT_EQ(*target.focus_range, range)
          << "got " << target.focus_range->start << ".." << target.focus_range->end;
      return;
    }
    case Ask::kReferences: {
      auto answer = analysis.find_all_references(fx.cursor());
      ASSERT_TRUE(answer.ok());
      ASSERT_TRUE(answer->has_value() && (*answer)->size() == 1u) << "expected a search result";
      const auto& result = (**answer)[0];
      ASSERT_TRUE(result.declaration.has_value());
      auto [decl_file, decl_range] = fx.mark(0);
      EXPECT_EQ(result.declaration->file, decl_file);
      EXPECT_EQ(result.declaration->focus_range, decl_range);
      std::vector<std::pair<rust_engine::FileId, rust_engine::TextRange>> got, want;
      for (const auto& [file, ranges] : result.references) {
        for (auto r : ranges) got.emplace_back(file, r);
      }
      for (std::size_t i = 1; i < fx.mark_count(); ++i) want.push_back(fx.mark(i));
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "#" << i << ": got " << got[i].second.start << ".."
                                   << got[i].second.end;
      }
      return;
    }
    case Ask::kHover: {
      auto answer = analysis.hover(fx.cursor());
      ASSERT_TRUE(answer.ok());
      if (!c.expect) {
        EXPECT_FALSE(answer->has_value()) << "expected no hover";
        return;
      }
      ASSERT_TRUE(answer->has_value()) << "expected a hover";
      const std::string& markup = (*answer)->markup;
      const std::string head = "```rust\n";
      ASSERT_TRUE(markup.starts_with(head)) << markup;
      EXPECT_EQ(markup.substr(head.size(), markup.find('\n', head.size()) - head.size()), c.expect);
      return;
    }
    case Ask::kCompletion: {
      auto answer = analysis.completions(fx.cursor());
      ASSERT_TRUE(answer.ok());
      std::istringstream words(c.expect ? c.expect : "");
      for (std::string w; words >> w;) {
        bool absent = w.front() == '-';
        if (absent) w.erase(0, 1);
        bool listed =
            std::any_of(answer->begin(), answer->end(), [&](const auto& item) { return item.lookup == w; });
        EXPECT_EQ(listed, !absent) << (absent ? "unexpected " : "missing ") << w;
      }
      return;
    }
  }
}

}  // namespace kovix::testing
