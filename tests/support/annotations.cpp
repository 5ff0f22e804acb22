#include "support/annotations.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "support/unicode.hpp"

namespace kovix::testing {

Annotations::Annotations(std::string_view text) {
  struct Open {
    std::string name;
    std::size_t start;
  };
  std::vector<Open> open;
  std::string pending_name;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '$') {
      std::size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      if (j > i + 1 && j < text.size() && (text[j] == '^' || text.substr(j, 2) == "[[")) {
        pending_name = std::string(text.substr(i + 1, j - i - 1));
        i = j;
        continue;
      }
    }
    if (text[i] == '^') {
      points_[pending_name].push_back(code_.size());
      pending_name.clear();
      ++i;
    } else if (text.substr(i, 2) == "[[") {
      open.push_back({pending_name, code_.size()});
      pending_name.clear();
      i += 2;
    } else if (text.substr(i, 2) == "]]" && !open.empty()) {
      ranges_[open.back().name].emplace_back(open.back().start, code_.size());
      open.pop_back();
      i += 2;
    } else {
      code_.push_back(text[i]);
      ++i;
    }
  }
  EXPECT_TRUE(open.empty()) << "unterminated [[ in annotated text";
}

std::size_t Annotations::point_offset(const std::string& name) const {
  auto it = points_.find(name);
  if (it == points_.end() || it->second.size() != 1) {
    ADD_FAILURE() << "expected exactly one point named '" << name << "'";
    return 0;
  }
  return it->second.front();
}

TestPosition Annotations::point(const std::string& name) const { return position_of(point_offset(name)); }

std::vector<TestPosition> Annotations::points(const std::string& name) const {
  std::vector<TestPosition> out;
  if (auto it = points_.find(name); it != points_.end()) {
    for (auto offset : it->second) out.push_back(position_of(offset));
  }
  return out;
}

std::pair<std::size_t, std::size_t> Annotations::range_offsets(const std::string& name) const {
  auto it = ranges_.find(name);
  if (it == ranges_.end() || it->second.size() != 1) {
    ADD_FAILURE() << "expected exactly one range named '" << name << "'";
    return {0, 0};
  }
  return it->second.front();
}

TestRange Annotations::range(const std::string& name) const {
  auto [start, end] = range_offsets(name);
  return {position_of(start), position_of(end)};
}

std::vector<TestRange> Annotations::ranges(const std::string& name) const {
  std::vector<TestRange> out;
  if (auto it = ranges_.find(name); it != ranges_.end()) {
    for (auto [start, end] : it->second) out.push_back({position_of(start), position_of(end)});
  }
  return out;
}

TestPosition Annotations::position_of(std::size_t offset) const {
  TestPosition pos;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < code_.size(); ++i) {
    if (code_[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  pos.character =
      static_cast<unsigned>(utf16_length(std::string_view(code_).substr(line_start, offset - line_start)));
  return pos;
}

}  // namespace kovix::testing
