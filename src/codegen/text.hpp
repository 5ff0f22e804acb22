#pragma once
// `text` elements: a framework `Text` built from a content closure (static, interpolated with
// `{expr}` or translated), a layout style and a text-style closure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// The font size and colour of text (and of an input's text) that sets none.
inline constexpr std::string_view kDefaultTextSize = "14.0";
inline constexpr std::string_view kDefaultTextColor = "Color::BLACK";

// One piece of a text literal: shown as written, or the Rust expression between "{" and "}".
struct TextSegment {
  std::string text;
  bool expression = false;
  std::size_t position = 0;  // expressions: the byte in the literal just after the "{"
  friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

// "{{" and "}}" are literal braces; a "{" runs to the next "}" (or the end: braces do not nest);
// a lone "}" is shown as written.
std::vector<TextSegment> text_segments(std::string_view literal);

// The shown text of a literal with `{expr}` interpolations: a `format!` call whose arguments
// carry the markers of their expressions. None for a literal without one and for a translated one.
std::optional<std::string> formatted_text(const component::ViewElement& element);
// The expressions the element's literal interpolates, as written (none for a translated one).
std::vector<std::string> interpolated_expressions(const component::ViewElement& element);

// The `Text` block of the element, bound to a fresh "__text_<n>".
NodeCode emit_text(CodegenContext& context, const component::ViewElement& element);

}  // namespace kovix::codegen
