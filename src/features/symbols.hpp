#pragma once
// List answers from a component's last successful parse: the outline (style constants, style
// classes, previews), the code lens that runs each preview, and links on image and SVG sources.

#include <filesystem>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::lsp {
struct CodeLens;
struct DocumentLink;
struct DocumentSymbol;
class PositionIndex;
}  // namespace kovix::lsp

namespace kovix::features {

// Constants (kind Constant), classes named "@name" (kind Class) and previews named
// "preview: name" (kind Function), sorted by line; each range covers its whole line of `text`.
std::vector<lsp::DocumentSymbol> document_symbols(const component::ComponentFile& component,
                                                  std::string_view text);

// One "▶ Preview" lens per preview, on its header line, running `kovix.preview` with the
// document URI and the preview name.
std::vector<lsp::CodeLens> preview_code_lenses(const component::ComponentFile& component,
                                               std::string_view document_uri);

// Appends a link for every quoted, literal, local `src` of an img, svg or image element of the
// node list (nested nodes included) that names an existing regular file under `base_directory`
// (an absolute value stands for itself). Reads the file system.
void document_links(const component::ViewNodes& nodes, std::string_view text,
                    const std::filesystem::path& base_directory, std::vector<lsp::DocumentLink>& links);
// The same with the positions of the index's text, so that the view and every preview body of one
// text are converted in one pass.
void document_links(const component::ViewNodes& nodes, lsp::PositionIndex& positions,
                    const std::filesystem::path& base_directory, std::vector<lsp::DocumentLink>& links);

}  // namespace kovix::features
