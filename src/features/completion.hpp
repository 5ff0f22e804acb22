#pragma once
// Completion from the markup of a `[view]` line: what the text before the cursor is about, and
// the items for each kind of target. Where no target exists the caller asks the Rust engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "component/model.hpp"
#include "component/project_settings.hpp"
#include "protocol/records.hpp"

namespace kovix::features {

// What the cursor completes. The variant index follows the order below.
struct CompletionTarget {
  struct ElementName {
    friend bool operator==(const ElementName&, const ElementName&) = default;
  };
  struct Attributes {
    std::string tag;  // the line's first word
    friend bool operator==(const Attributes&, const Attributes&) = default;
  };
  struct ColorValue {
    friend bool operator==(const ColorValue&, const ColorValue&) = default;
  };
  struct StyleClass {
    friend bool operator==(const StyleClass&, const StyleClass&) = default;
  };
  struct Variable {
    friend bool operator==(const Variable&, const Variable&) = default;
  };

  std::variant<ElementName, Attributes, ColorValue, StyleClass, Variable> value;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const CompletionTarget&, const CompletionTarget&) = default;
};

// The target at a protocol position; none off `[view]` lines, inside a string, on control-flow
// lines, after a closure attribute (":|"), inside an open parenthesis or bracket (Rust code, such
// as a parenthesised handler) and in the value of a property that is no colour.
std::optional<CompletionTarget> completion_context(std::string_view text, std::uint32_t line,
                                                   std::uint32_t character);

// The built-in element tags, then the stems of the given component files, in their order, that are
// valid UTF-8 and no tag. The caller lists the files (the project's, below the completion root).
std::vector<lsp::CompletionItem> element_name_completions(
    const std::vector<std::filesystem::path>& component_files);

// The attribute names the tag accepts, each inserting "name:".
std::vector<lsp::CompletionItem> attribute_completions(std::string_view tag);

// The document's colour constants (not its number or raw ones), the theme's colour fields (with settings),
// then white, black and transparent; a name already listed is not repeated. `settings` may be null.
std::vector<lsp::CompletionItem> color_completions(const component::ComponentFile& component,
                                                   const component::ProjectSettings* settings);

// One item per style class, in declaration order.
std::vector<lsp::CompletionItem> style_class_completions(const component::ComponentFile& component);

// One item per signal or memo declared in `[logic]`, labelled "$name", inserting the name.
std::vector<lsp::CompletionItem> logic_name_completions(std::string_view text);

}  // namespace kovix::features
