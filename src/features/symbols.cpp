#include "features/symbols.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "component/checks.hpp"
#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

constexpr std::string_view kPreviewCommand = "kovix.preview";
constexpr std::string_view kPreviewTitle = "\u25B6 Preview";

// A symbol whose range covers its whole line of the text (column 0 to 0 past the last line).
lsp::DocumentSymbol make_symbol(std::string name, lsp::SymbolKind kind, std::size_t line,
                                const std::vector<std::string_view>& lines) {
  const std::uint32_t l = component::protocol_line(line);
  const auto end = static_cast<std::uint32_t>(l < lines.size() ? utf16_length(lines[l]) : 0);
  lsp::DocumentSymbol symbol;
  symbol.name = std::move(name);
  symbol.kind = kind;
  symbol.range = {{l, 0}, {l, end}};
  symbol.selection_range = symbol.range;
  return symbol;
}

bool is_image_tag(std::string_view tag) { return tag == "img" || tag == "svg" || tag == "image"; }

// An existing file that is not a directory, links followed; errors count as absent.
bool names_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void element_links(const component::ViewElement& element, lsp::PositionIndex& positions,
                   const std::filesystem::path& base, std::vector<lsp::DocumentLink>& links) {
  for (const component::ViewAttribute& attribute : element.attributes) {
    if (attribute.name != "src" || !attribute.quoted) continue;
    const std::string_view value = attribute.value;
    if (value.find('{') != std::string_view::npos) continue;  // interpolated
    if (value.starts_with("http://") || value.starts_with("https://")) continue;
    // An escaped NUL would cut the path short at the system call and link a different file.
    if (value.find('\0') != std::string_view::npos) continue;
    const std::filesystem::path path = base / std::filesystem::path(std::string(value));
    if (!names_file(path)) continue;
    auto target = lsp::path_to_uri(path);
    if (!target) continue;
    lsp::DocumentLink link;
    const lsp::Position start = positions.position(attribute.value_offset);
    link.range = {start, positions.position(attribute.value_offset + value.size())};
    link.target = std::move(*target);
    links.push_back(std::move(link));
  }
}

}  // namespace

std::vector<lsp::DocumentSymbol> document_symbols(const component::ComponentFile& component,
                                                  std::string_view text) {
  struct Item {
    std::size_t line;
    lsp::DocumentSymbol symbol;
  };
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<Item> items;
  for (const component::StyleConstant& constant : component.style.constants) {
    items.push_back(
        {constant.line, make_symbol(constant.name, lsp::SymbolKind::Constant, constant.line, lines)});
  }
  for (const component::StyleClass& style_class : component.style.classes) {
    items.push_back({style_class.line,
                     make_symbol("@" + style_class.name, lsp::SymbolKind::Class, style_class.line, lines)});
  }
  for (const component::PreviewSection& preview : component.previews) {
    items.push_back({preview.line, make_symbol("preview: " + preview.name, lsp::SymbolKind::Function,
                                               preview.line, lines)});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.line < b.line; });
  std::vector<lsp::DocumentSymbol> symbols;
  symbols.reserve(items.size());
  for (Item& item : items) symbols.push_back(std::move(item.symbol));
  return symbols;
}

std::vector<lsp::CodeLens> preview_code_lenses(const component::ComponentFile& component,
                                               std::string_view document_uri) {
  std::vector<lsp::CodeLens> lenses;
  for (const component::PreviewSection& preview : component.previews) {
    const std::uint32_t l = component::protocol_line(preview.line);
    lsp::CodeLens lens;
    lens.range = {{l, 0}, {l, 0}};
    lens.command =
        lsp::Command{std::string(kPreviewTitle), std::string(kPreviewCommand),
                     std::vector<lsp::Json>{lsp::Json(std::string(document_uri)), lsp::Json(preview.name)}};
    lenses.push_back(std::move(lens));
  }
  return lenses;
}

void document_links(const component::ViewNodes& nodes, std::string_view text,
                    const std::filesystem::path& base_directory, std::vector<lsp::DocumentLink>& links) {
  lsp::PositionIndex positions(text);
  document_links(nodes, positions, base_directory, links);
}

void document_links(const component::ViewNodes& nodes, lsp::PositionIndex& positions,
                    const std::filesystem::path& base_directory, std::vector<lsp::DocumentLink>& links) {
  for (const component::ViewNode& node : nodes) {
    if (const auto* element = node.get_if<component::ViewElement>()) {
      if (is_image_tag(element->tag)) element_links(*element, positions, base_directory, links);
      document_links(element->children, positions, base_directory, links);
    } else if (const auto* if_node = node.get_if<component::IfNode>()) {
      document_links(if_node->then_children, positions, base_directory, links);
      if (if_node->else_children) document_links(*if_node->else_children, positions, base_directory, links);
    } else if (const auto* for_node = node.get_if<component::ForNode>()) {
      document_links(for_node->children, positions, base_directory, links);
    } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
      for (const component::MatchArm& arm : match_node->arms) {
        document_links(arm.children, positions, base_directory, links);
      }
    }
  }
}

}  // namespace kovix::features
