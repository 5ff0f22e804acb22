#pragma once
// Quick fixes for two semantic-check diagnostics: an undefined style class and an unknown colour
// name. Each adds the missing definition to the `[style]` section, creating it when needed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::lsp {
struct CodeAction;
struct Diagnostic;
struct WorkspaceEdit;
}  // namespace kovix::lsp

namespace kovix::features {

// One quick fix per recognised diagnostic, in the diagnostics' order; possibly empty. A diagnostic
// is recognised by the message beginnings of the semantic checks ("component/checks.hpp"),
// wherever they stand in its message.
std::vector<lsp::CodeAction> code_actions(std::string_view text, std::string_view document_uri,
                                          const std::vector<lsp::Diagnostic>& diagnostics);

// How new lines stand among the entries of `[style]`: a class is a block set apart from the entry
// before it by a blank line; a constant follows the entry before it directly.
enum class StyleEntry { kConstant, kClass };

// An edit that inserts `new_text` as new lines at the end of the first `[style]` section, or as
// a new `[style]` section before the first `[view]` or preview header, or at the end of the text.
lsp::WorkspaceEdit style_insertion_edit(std::string_view text, std::string_view document_uri,
                                        std::string_view new_text, StyleEntry entry = StyleEntry::kConstant);

// The text between the first `prefix` in `message` and the next backquote after it.
std::optional<std::string> name_after_prefix(std::string_view message, std::string_view prefix);

}  // namespace kovix::features
