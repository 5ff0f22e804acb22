#pragma once
// What the emitter tests share: a component parsed from a short text, a code-generation context
// over its style sheet, and its first view element.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codegen/context.hpp"
#include "codegen/interface.hpp"
#include "component/parser.hpp"

namespace kovix::codegen::testing {

class ParsedComponent {
 public:
  // `text` is a whole component file; it must parse.
  explicit ParsedComponent(std::string_view text, std::optional<std::string> theme = std::nullopt) {
    auto parsed = component::parse_component(text);
    if (!parsed.ok()) {
      ADD_FAILURE() << "line " << parsed.error().line << ": " << parsed.error().message;
    } else {
      file_ = std::move(parsed.value());
    }
    context_.emplace(file_.style.classes, file_.style.constants, std::move(theme), std::nullopt, interfaces_);
  }
  ParsedComponent(const ParsedComponent&) = delete;
  ParsedComponent& operator=(const ParsedComponent&) = delete;

  CodegenContext& context() { return *context_; }
  const component::ComponentFile& file() const { return file_; }

  // The first top-level node, which must be an element.
  const component::ViewElement& element() const {
    static const component::ViewElement kNone;
    const component::ViewElement* found =
        file_.view.empty() ? nullptr : file_.view.front().get_if<component::ViewElement>();
    EXPECT_NE(found, nullptr) << "the view does not start with an element";
    return found ? *found : kNone;
  }

 private:
  component::ComponentFile file_;
  InterfaceMap interfaces_;
  std::optional<CodegenContext> context_;
};

// A view-only component: "[view]\n" followed by the view lines.
inline std::string view_text(std::string_view view) { return "[view]\n" + std::string(view); }

}  // namespace kovix::codegen::testing
