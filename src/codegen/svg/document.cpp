/*
 * Parses SVG text with libxml2 into a flat `Document`. `parse_document` sets up a parser context
 * that leaves entities as references and never loads anything external. `DocumentBuilder` then
 * walks the tree depth-first, keeping SVG-namespace and namespace-less elements, and records each
 * element's attributes, child indices and id. When the walk is done, the text of every `style`
 * element is joined into one style sheet, and each element's properties are resolved in order:
 * presentation attributes, then matching sheet declarations, then the `style` attribute, each
 * later level overriding the earlier ones. An element-count limit and a style-work budget bound
 * the cost, and the libxml document and context are freed on every path.
 */
#include "codegen/svg/document.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "codegen/svg/style_sheet.hpp"
#include "codegen/svg/values.hpp"

namespace kovix::codegen::svg {

namespace {

// Compared with the namespace href of each node and attribute; under the second namespace only an
// `href` attribute is kept.
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Entity text is expanded by hand (the parser runs without entity substitution); these bound
// what nested internal entities can grow into.
constexpr int kMaxEntityNesting = 8;
// 1 << 20 is 1,048,576 bytes. The size is checked before each piece is appended, so the text can
// overshoot this by the length of the last piece.
constexpr std::size_t kMaxExpandedText = 1 << 20;

// The attributes that act as style properties; every other attribute stays only in `attributes`.
constexpr std::array<std::string_view, 48> kPresentationAttributes = {
    "alignment-baseline",
    "baseline-shift",
    "clip-path",
    "clip-rule",
    "color",
    "color-interpolation",
    "color-interpolation-filters",
    "color-rendering",
    "direction",
    "display",
    "dominant-baseline",
    "fill",
    "fill-opacity",
    "fill-rule",
    "filter",
    "flood-color",
    "flood-opacity",
    "font-family",
    "font-size",
    "font-size-adjust",
    "font-stretch",
    "font-style",
    "font-variant",
    "font-weight",
    "image-rendering",
    "isolation",
    "letter-spacing",
    "lighting-color",
    "marker-end",
    "marker-mid",
    "marker-start",
    "mask",
    "mix-blend-mode",
    "opacity",
    "overflow",
    "paint-order",
    "shape-rendering",
    "stop-color",
    "stop-opacity",
    "stroke",
    "stroke-dasharray",
    "stroke-dashoffset",
    "stroke-linecap",
    "stroke-linejoin",
    "stroke-miterlimit",
    "stroke-opacity",
    "stroke-width",
    "visibility",
};

// Linear scan with an exact, case-sensitive comparison, so "Fill" is not a presentation attribute.
bool is_presentation_attribute(std::string_view name) {
  return std::find(kPresentationAttributes.begin(), kPresentationAttributes.end(), name) !=
         kPresentationAttributes.end();
}

// Nothing an SVG file names is ever fetched: not through an external entity, a DTD or XInclude,
// and not by any other user of libxml2 in this process.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The loader is process-wide state, so both calls run exactly once, even when several threads
// parse at the same time.
void init_libxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuse_external_entity);
  });
}

// libxml leaves absent names and contents as null; turning them into empty views lets callers
// compare without null checks.
std::string_view as_view(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Keeps one entry per name: a repeated name overwrites the value in its first position. This is
// how each later cascade level overrides an earlier one. The cost is linear in the list length.
void set_value(NameValues& list, std::string name, std::string value) {
  for (auto& [n, v] : list) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  list.emplace_back(std::move(name), std::move(value));
}

class DocumentBuilder {
 public:
  DocumentBuilder(xmlDocPtr doc, const DocumentLimits& limits) : doc_(doc), limits_(limits) {}

  // Order matters: every element must be added before the style sheet is matched, because
  // selectors can look at parents and siblings.
  Result<Document, std::string> build(xmlNodePtr root) {
    // Both an SVG-namespace (or namespace-less) root and the local name "svg" are required; for
    // example, `<html>` is rejected here.
    if (!is_svg_element(root) || as_view(root->name) != "svg") {
      return Err(std::string("SVG data parsing failed cause the root element is not an `svg` element"));
    }
    // `add_element` fails only when the element limit is hit, and that aborts the whole build.
    if (!add_element(root, kNoElement)) {
      return Err("SVG has more than " + std::to_string(limits_.max_elements) + " elements");
    }
    StyleSheet sheet;
    // Collects `style` elements anywhere in the document, in document order. A missing type, an
    // empty type or "text/css" is accepted; any other type is skipped.
    for (const Element& element : document_.elements) {
      if (element.tag != "style") continue;
      const std::string* type = element.attribute("type");
      if (type != nullptr && !type->empty() && *type != "text/css") continue;
      sheet.add(element.text);
    }
    // One budget shared by all elements. `matching_declarations` receives it by reference, and an
    // empty result is reported as the sheet being too large.
    std::size_t work = limits_.max_style_work;
    for (std::size_t i = 0; i < document_.elements.size(); ++i) {
      Element& element = document_.elements[i];
      NameValues properties;
      for (const auto& [name, value] : element.attributes) {
        if (is_presentation_attribute(name)) set_value(properties, name, value);
      }
      // When there is no sheet, matching is skipped, so files without style elements pay nothing
      // for it.
      if (!sheet.empty()) {
        auto declarations = sheet.matching_declarations(document_, i, work);
        if (!declarations) {
          return Err(std::string("SVG style sheets are too large for the number of elements"));
        }
        for (auto& [name, value] : *declarations) set_property(properties, name, value);
      }
      // Applied last, so the inline style wins over both the sheet and the presentation
      // attributes.
      if (const std::string* style = element.attribute("style")) {
        for (auto& [name, value] : parse_declarations(*style)) set_property(properties, name, value);
      }
      element.properties = std::move(properties);
    }
    return std::move(document_);
  }

 private:
  // A node with no namespace at all counts as SVG, so files without an xmlns declaration still
  // parse.
  static bool is_svg_element(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
    return node->ns == nullptr || as_view(node->ns->href) == kSvgNamespace;
  }

  // The `marker` shorthand becomes the three marker properties; every other name is stored as
  // written.
  static void set_property(NameValues& properties, const std::string& name, const std::string& value) {
    if (name == "marker") {
      for (const char* each : {"marker-start", "marker-mid", "marker-end"})
        set_value(properties, each, value);
    } else {
      set_value(properties, name, value);
    }
  }

  // Character data of text and entity-reference nodes, internal entities expanded.
  void append_text(std::string& out, xmlNodePtr node, int nesting) {
    // Concatenates sibling text in order and expands entity references; comments, processing
    // instructions and child elements add nothing.
    for (; node != nullptr; node = node->next) {
      if (out.size() > kMaxExpandedText) return;
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        out += as_view(node->content);
      } else if (node->type == XML_ENTITY_REF_NODE) {
        append_entity(out, as_view(node->name), nesting);
      }
    }
  }

  // `nesting` starts at 0 for a reference in the document itself, so at most 8 levels of entities
  // inside entities are expanded, and deeper ones produce no text.
  void append_entity(std::string& out, std::string_view name, int nesting) {
    if (nesting >= kMaxEntityNesting) return;
    std::string key(name);
    xmlEntityPtr entity = xmlGetDocEntity(doc_, reinterpret_cast<const xmlChar*>(key.c_str()));
    // Unknown names and anything other than an internal general entity contribute nothing and
    // raise no error.
    if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return;  // external: never read
    std::string_view content = as_view(entity->content);
    // The replacement text may itself name entities.
    std::size_t i = 0;
    // Trace for content "a&b;c": "a" is appended, entity `b` is expanded one level deeper, and the
    // scan resumes at "c". An '&' with no later ';' is copied literally together with the rest of
    // the text.
    while (i < content.size() && out.size() <= kMaxExpandedText) {
      std::size_t amp = content.find('&', i);
      std::size_t semi = amp == std::string_view::npos ? amp : content.find(';', amp);
      if (semi == std::string_view::npos) {
        out += content.substr(i);
        break;
      }
      out += content.substr(i, amp - i);
      append_entity(out, content.substr(amp + 1, semi - amp - 1), nesting + 1);
      i = semi + 1;
    }
  }

  // Pre-order: an element gets its index before its children do, so `elements[0]` is the root and
  // every parent index is smaller than its children's. The recursion depth is bounded by the
  // element limit.
  bool add_element(xmlNodePtr node, std::size_t parent) {
    if (document_.elements.size() >= limits_.max_elements) return false;
    std::size_t index = document_.elements.size();
    document_.elements.emplace_back();
    // The reference below is taken only after `emplace_back`, which can reallocate. The block
    // closes before the recursion, because the recursion grows the vector again and would leave
    // the reference dangling.
    if (parent != kNoElement) document_.elements[parent].children.push_back(index);
    {
      Element& element = document_.elements[index];
      element.tag = std::string(as_view(node->name));
      element.parent = parent;
      std::optional<std::string> xlink_href;
      // Attribute values go through the same entity expansion as text, starting at nesting 0.
      for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        std::string value;
        append_text(value, attr->children, 0);
        std::string_view ns = attr->ns != nullptr ? as_view(attr->ns->href) : std::string_view();
        // Attributes with no namespace or the SVG namespace are stored under their local name;
        // attributes in other namespaces are dropped, except xlink:href.
        if (ns.empty() || ns == kSvgNamespace) {
          set_value(element.attributes, std::string(as_view(attr->name)), std::move(value));
        } else if (ns == kXlinkNamespace && as_view(attr->name) == "href") {
          xlink_href = std::move(value);
        }
      }
      // A plain `href` takes precedence over xlink:href whichever comes first in the tag.
      if (xlink_href && element.attribute("href") == nullptr) {
        element.attributes.emplace_back("href", std::move(*xlink_href));
      }
      if (element.tag == "style") append_text(element.text, node->children, 0);
      // `emplace` keeps the first element with a given id; later duplicates cannot be found by
      // `find_id`.
      if (const std::string* id = element.attribute("id")) document_.ids.emplace(*id, index);
    }
    // Non-element nodes and elements in foreign namespaces are skipped together with their whole
    // subtrees.
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      if (is_svg_element(child) && !add_element(child, index)) return false;
    }
    return true;
  }

  xmlDocPtr doc_;
  DocumentLimits limits_;
  Document document_;
};

// Produces "message at line:column" from libxml's last error, with the trailing newline and spaces
// trimmed. When no message was recorded, it falls back to a generic one.
std::string xml_error_text(xmlParserCtxtPtr context) {
  const xmlError* error = xmlCtxtGetLastError(context);
  if (error == nullptr || error->message == nullptr) return "the text is not well-formed XML";
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message + " at " + std::to_string(error->line) + ":" + std::to_string(error->int2);
}

}  // namespace

// Linear search by exact name; null when the element does not have the attribute.
const std::string* Element::attribute(std::string_view name) const {
  for (const auto& [n, v] : attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

const std::string* Element::property(std::string_view name) const {
  for (const auto& [n, v] : properties) {
    if (n == name) return &v;
  }
  return nullptr;
}

// Accepts "#id" or "url(#id)". Inside the parentheses, spaces and quotes are trimmed from both
// ends, so "url( '#a' )" looks up "a". Text after ')' is ignored, and anything without the leading
// '#' gives nullopt.
std::optional<std::size_t> Document::find_id(std::string_view reference) const {
  std::string_view id = reference;
  if (id.substr(0, 4) == "url(") {
    std::size_t close = id.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    id = id.substr(4, close - 4);
    while (!id.empty() && (id.front() == ' ' || id.front() == '"' || id.front() == '\'')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == ' ' || id.back() == '"' || id.back() == '\'')) id.remove_suffix(1);
  }
  if (id.empty() || id.front() != '#') return std::nullopt;
  auto found = ids.find(std::string(id.substr(1)));
  if (found == ids.end()) return std::nullopt;
  return found->second;
}

// Splits on ';' and then on the first ':'. Parts without a colon, or with an empty name or empty
// value, are skipped. Only names are lower-cased, and a repeated name keeps the last value.
// Example: "Fill: red !important; x" gives ("fill", "red").
NameValues parse_declarations(std::string_view text) {
  NameValues out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view declaration = text.substr(i, end - i);
    i = end + 1;
    std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = trim_text(declaration.substr(0, colon));
    std::string value = trim_text(declaration.substr(colon + 1));
    if (std::size_t bang = value.find("!important"); bang != std::string::npos)
      value = trim_text(value.substr(0, bang));
    if (name.empty() || value.empty()) continue;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    set_value(out, std::move(name), std::move(value));
  }
  return out;
}

Result<Document, std::string> parse_document(std::string_view text, const DocumentLimits& limits) {
  init_libxml();
  // `xmlCtxtReadMemory` takes the length as an int, so larger texts could not be passed without
  // truncation.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    return Err(std::string("SVG data parsing failed cause the text is larger than 2 GB"));
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return Err(std::string("SVG data parsing failed cause out of memory"));
  // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD or DTDATTR, and NONET.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
  // A placeholder; every branch below assigns the real result.
  Result<Document, std::string> result = Err(std::string());
  // A recovered parse can return a document even though the text was not well-formed, so both
  // conditions are checked.
  if (doc == nullptr || !context->wellFormed) {
    result = Err("SVG data parsing failed cause " + xml_error_text(context));
  } else if (xmlNodePtr root = xmlDocGetRootElement(doc); root == nullptr) {
    result = Err(std::string("SVG data parsing failed cause the document has no root element"));
  } else {
    // The built `Document` holds its own strings, so `doc` can be freed right after this.
    result = DocumentBuilder(doc, limits).build(root);
  }
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return result;
}

}  // namespace kovix::codegen::svg
