#include "server/documents.hpp"

#include <utility>

#include "component/parser.hpp"

namespace kovix::server {

const std::string* Documents::get_text(std::string_view uri) const {
  auto it = texts.find(uri);
  return it == texts.end() ? nullptr : &it->second;
}

const ParsedDocument* Documents::get_component(std::string_view uri) const {
  auto it = components.find(uri);
  return it == components.end() ? nullptr : &it->second;
}

std::vector<component::SemanticDiagnostic> update_document(Documents& documents, std::string uri,
                                                           std::string text) {
  documents.texts.insert_or_assign(uri, text);
  auto parsed = component::parse_component(text);
  if (!parsed.ok()) {
    component::SemanticDiagnostic diagnostic;
    diagnostic.message = std::move(parsed.error().message);
    diagnostic.line = parsed.error().line;
    diagnostic.severity = component::Severity::Error;
    return {std::move(diagnostic)};
  }
  documents.components.insert_or_assign(std::move(uri),
                                        ParsedDocument{std::move(text), std::move(parsed).value()});
  return {};
}

void close_document(Documents& documents, std::string_view uri) {
  if (auto it = documents.components.find(uri); it != documents.components.end())
    documents.components.erase(it);
  if (auto it = documents.texts.find(uri); it != documents.texts.end()) documents.texts.erase(it);
}

}  // namespace kovix::server
