#pragma once
// The `transition` attribute: which visual properties of an element animate, as expressions of
// the framework's `motion` module, and the messages for what cannot be read.
//
// A value is clauses separated by commas outside parentheses; a clause is a property, a timing
// ("200ms", "0.3s" or "spring(stiffness, damping)") and for a duration an optional easing
// ("linear", "ease-in", "ease-out", "ease-in-out", "cubic-bezier(a, b, c, d)").

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/model.hpp"
#include "support/result.hpp"

namespace kovix::codegen {

// Motion expressions by property name, as the emitters look them up.
using TransitionMap = std::map<std::string, std::string, std::less<>>;

struct ElementTransitions {
  std::vector<std::pair<std::string, std::string>> transitions;  // (property, motion expression)
  std::vector<std::string> errors;                               // one message per problem

  // The pairs as a map; a property named twice keeps its last expression.
  TransitionMap map() const;
};

// Reads every `transition` attribute of the element. A pair is kept only when the element (or
// one of its style classes) has a value for the property to animate.
ElementTransitions parse_transition(const std::vector<component::StyleClass>& style_classes,
                                    const component::ViewElement& element);

// The comma-separated numbers of a `spring(...)` or `cubic-bezier(...)` as f32 literals, or the
// message for the first item that is not a number ("has a non-numeric value `x`").
Result<std::vector<std::string>, std::string> number_list_literals(std::string_view text);

}  // namespace kovix::codegen
