#include "server/documents.hpp"

#include <utility>

#include "component/parser.hpp"

namespace kovix::server {

const std::string* Documents::get_text(std::string_view uri) const {
  auto it = texts.find(uri);
  return it == texts.end() ? nullptr : it->second.get();
}

const ParsedDocument* Documents::get_component(std::string_view uri) const {
  auto it = components.find(uri);
  return it == components.end() ? nullptr : it->second.get();
}

std::shared_ptr<const std::string> Documents::share_text(std::string_view uri) const {
  auto it = texts.find(uri);
  return it == texts.end() ? nullptr : it->second;
}

std::shared_ptr<const ParsedDocument> Documents::share_component(std::string_view uri) const {
  auto it = components.find(uri);
  return it == components.end() ? nullptr : it->second;
}

std::vector<component::SemanticDiagnostic> update_document(Documents& documents, std::string uri,
                                                           std::string text) {
  auto parsed = component::parse_component(text);
  if (!parsed.ok()) {
    documents.texts.insert_or_assign(std::move(uri), std::make_shared<const std::string>(std::move(text)));
    component::SemanticDiagnostic diagnostic;
    diagnostic.message = std::move(parsed.error().message);
    diagnostic.line = parsed.error().line;
    diagnostic.severity = component::Severity::Error;
    return {std::move(diagnostic)};
  }
  auto document =
      std::make_shared<const ParsedDocument>(ParsedDocument{std::move(text), std::move(parsed).value()});
  // The latest text is the parse's own: one copy of it.
  documents.texts.insert_or_assign(uri, std::shared_ptr<const std::string>(document, &document->text));
  documents.components.insert_or_assign(std::move(uri), std::move(document));
  return {};
}

void close_document(Documents& documents, std::string_view uri) {
  if (auto it = documents.components.find(uri); it != documents.components.end())
    documents.components.erase(it);
  if (auto it = documents.texts.find(uri); it != documents.texts.end()) documents.texts.erase(it);
  if (auto it = documents.engine_findings.find(uri); it != documents.engine_findings.end())
    documents.engine_findings.erase(it);
}

}  // namespace kovix::server
