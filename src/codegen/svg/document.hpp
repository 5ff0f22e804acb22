#pragma once
// An SVG file's elements as a flat list, with each element's own attributes and its style
// properties (presentation attributes, then matching style-sheet rules, then its `style`
// attribute). Only elements of the SVG namespace (or of none) are kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace kovix::codegen::svg {

inline constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct Element {
  std::string tag;  // local name
  std::size_t parent = kNoElement;
  std::vector<std::size_t> children;  // element children, in order
  NameValues attributes;              // local names; xlink:href is stored as "href" unless href is set
  NameValues properties;              // resolved declarations, one per name
  std::string text;                   // character data directly inside (for style sheets)

  const std::string* attribute(std::string_view name) const;
  const std::string* property(std::string_view name) const;
};

struct Document {
  std::vector<Element> elements;  // elements[0] is the root
  std::unordered_map<std::string, std::size_t> ids;

  // The element an "#id" or "url(#id)" reference names.
  std::optional<std::size_t> find_id(std::string_view id) const;
};

struct DocumentLimits {
  std::size_t max_elements;
  std::size_t max_style_work;
};

// Parses the XML with libxml2: no network, no external entities, no DTD loading. Errors are
// complete messages ("SVG data parsing failed cause ...").
Result<Document, std::string> parse_document(std::string_view text, const DocumentLimits& limits);

// "a: b; c: d" as name and value pairs, names lower-cased, "!important" dropped.
NameValues parse_declarations(std::string_view text);

}  // namespace kovix::codegen::svg
