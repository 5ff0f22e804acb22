#pragma once
// The CSS of an SVG file's `style` elements, as far as SVG artwork uses it: rules whose selectors
// are type, class, id, attribute and universal selectors, :first-child, and the descendant and child
// combinators. A selector with anything else matches nothing; at-rules are skipped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/svg/document.hpp"

namespace kovix::codegen::svg {

class StyleSheet {
 public:
  void add(std::string_view css);
  bool empty() const { return rules_.empty(); }

  // The declarations of the rules that match an element, by ascending specificity and then in
  // sheet order, so later ones win. None when `work` (selector tests left) runs out.
  std::optional<NameValues> matching_declarations(const Document& document, std::size_t element,
                                                  std::size_t& work) const;

  struct Condition {
    enum class Kind { Id, Class, HasAttribute, AttributeEquals, AttributeIncludes, FirstChild } kind;
    std::string name;
    std::string value;
  };
  struct Compound {
    std::string tag;  // empty: any
    std::vector<Condition> conditions;
  };
  struct Selector {
    std::vector<Compound> compounds;  // left to right
    std::vector<char> combinators;    // between compounds: ' ' descendant, '>' child
    unsigned specificity = 0;
  };

 private:
  struct Rule {
    Selector selector;
    NameValues declarations;
    std::size_t order = 0;
  };
  std::vector<Rule> rules_;
};

}  // namespace kovix::codegen::svg
