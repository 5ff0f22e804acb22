#include "features/code_actions.hpp"

#include "component/checks.hpp"
#include "component/formatter.hpp"
#include "component/sections.hpp"
#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

lsp::CodeAction quick_fix(std::string title, const lsp::Diagnostic& diagnostic, lsp::WorkspaceEdit edit) {
  lsp::CodeAction action;
  action.title = std::move(title);
  action.kind = std::string(lsp::kCodeActionQuickFix);
  action.diagnostics = std::vector<lsp::Diagnostic>{diagnostic};
  action.edit = std::move(edit);
  action.is_preferred = true;
  return action;
}

// Where a new `[style]` section goes when there is none: before the first `[view]` or preview
// header, so that the sections stay in their order.
bool opens_view_or_preview(std::optional<component::Header> header) {
  return header == component::Header::View || header == component::Header::Preview;
}

}  // namespace

std::optional<std::string> name_after_prefix(std::string_view message, std::string_view prefix) {
  const std::size_t at = message.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + prefix.size();
  const std::size_t end = message.find('`', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(message.substr(start, end - start));
}

lsp::WorkspaceEdit style_insertion_edit(std::string_view text, std::string_view document_uri,
                                        std::string_view new_text, StyleEntry entry) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::size_t n = lines.size();
  lsp::Position at;
  std::string insert;

  std::optional<std::size_t> style;
  for (std::size_t k = 0; k < n && !style; ++k) {
    if (component::header_at(lines[k], k) == component::Header::Style) style = k;
  }
  std::optional<std::size_t> view;
  for (std::size_t k = 0; k < n && !style && !view; ++k) {
    if (opens_view_or_preview(component::header_at(lines[k], k))) view = k;
  }

  if (style) {
    std::size_t end = *style + 1;
    while (end < n && !is_header_line(lines[end])) ++end;
    std::size_t last = *style;
    for (std::size_t k = end; k-- > *style + 1;) {
      if (!trim(lines[k]).empty()) {
        last = k;
        break;
      }
    }
    at = {static_cast<std::uint32_t>(last), static_cast<std::uint32_t>(utf16_length(lines[last]))};
    // Right after the header there is no entry to set the class apart from.
    insert = (entry == StyleEntry::kClass && last != *style ? "\n\n" : "\n") + std::string(new_text);
  } else if (view) {
    // After a byte-order mark, which stays the first character of the file.
    const std::size_t mark = lines[*view].size() - header_text(lines[*view], *view).size();
    at = {static_cast<std::uint32_t>(*view), byte_to_column(lines[*view], mark)};
    insert = "[style]\n" + std::string(new_text) + "\n\n";
  } else {
    if (n > 0)
      at = {static_cast<std::uint32_t>(n - 1), static_cast<std::uint32_t>(utf16_length(lines[n - 1]))};
    insert = "\n[style]\n" + std::string(new_text) + "\n";
  }

  // The new lines end as the line they are inserted on does, or, on a last line without a line
  // end, as the document's lines do.
  std::string_view line_end = component::line_end_of(text);
  if (at.line < n) {
    const std::size_t after =
        static_cast<std::size_t>(lines[at.line].data() - text.data()) + lines[at.line].size();
    if (after < text.size()) line_end = text.substr(after, 2) == "\r\n" ? "\r\n" : "\n";
  }

  lsp::WorkspaceEdit edit;
  edit.changes.emplace();
  (*edit.changes)[std::string(document_uri)] = {
      lsp::TextEdit{{at, at}, component::with_line_ends(insert, line_end)}};
  return edit;
}

std::vector<lsp::CodeAction> code_actions(std::string_view text, std::string_view document_uri,
                                          const std::vector<lsp::Diagnostic>& diagnostics) {
  std::vector<lsp::CodeAction> actions;
  for (const lsp::Diagnostic& diagnostic : diagnostics) {
    // An empty class name would insert a lone "@", which does not parse. The class goes in
    // without properties: a line of indentation for them would be left behind as trailing white
    // space.
    if (const auto name = name_after_prefix(diagnostic.message, component::kStyleClassMessageStart);
        name && !name->empty()) {
      actions.push_back(quick_fix("Create style class `@" + *name + "` in [style]", diagnostic,
                                  style_insertion_edit(text, document_uri, "@" + *name, StyleEntry::kClass)));
      continue;
    }
    if (const auto name = name_after_prefix(diagnostic.message, component::kUnknownColorMessageStart)) {
      actions.push_back(quick_fix("Add `" + *name + "` as a [style] constant", diagnostic,
                                  style_insertion_edit(text, document_uri, *name + ": #000000")));
    }
  }
  return actions;
}

}  // namespace kovix::features
