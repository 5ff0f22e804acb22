#pragma once
// What the parser tests share: a parse that must succeed, the element a node must be, and a
// parse that must fail with a given message on a given line.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "component/parser.hpp"

namespace kovix::testing {

// The tree of a text that must parse; an empty file (and a test failure) when it does not.
inline component::ComponentFile parse_ok(std::string_view text) {
  auto parsed = component::parse_component(text);
  if (!parsed) {
    ADD_FAILURE() << "line " << parsed.error().line << ": " << parsed.error().message;
    return {};
  }
  return std::move(parsed).value();
}

// The node's element; an empty element (and a test failure) when it holds something else.
inline const component::ViewElement& element(const component::ViewNode& node) {
  static const component::ViewElement kNone;
  const component::ViewElement* e = node.get_if<component::ViewElement>();
  EXPECT_NE(e, nullptr);
  return e ? *e : kNone;
}

inline void expect_parse_error(std::string_view text, std::string_view message, std::size_t line) {
  auto parsed = component::parse_component(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, message);
  EXPECT_EQ(parsed.error().line, line);
}

}  // namespace kovix::testing
