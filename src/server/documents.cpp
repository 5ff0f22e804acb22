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

std::shared_ptr<KeptAnswers> Documents::share_kept(std::string_view uri) const {
  auto it = kept.find(uri);
  return it == kept.end() ? nullptr : it->second;
}

ParsedText parse_text(std::string text) {
  ParsedText out;
  auto parsed = component::parse_component(text);
  if (!parsed.ok()) {
    out.unparsed = std::make_shared<const std::string>(std::move(text));
    component::SemanticDiagnostic diagnostic;
    diagnostic.message = std::move(parsed.error().message);
    diagnostic.line = parsed.error().line;
    diagnostic.severity = component::Severity::Error;
    out.error.push_back(std::move(diagnostic));
    return out;
  }
  out.parsed = std::make_shared<const ParsedDocument>(std::move(text), std::move(parsed).value());
  return out;
}

void store_parsed(Documents& documents, std::string uri, ParsedText text) {
  if (!text.parsed) {
    documents.kept.insert_or_assign(uri, std::make_shared<KeptAnswers>());
    documents.texts.insert_or_assign(std::move(uri), std::move(text.unparsed));
    return;
  }
  // The latest text is the parse's own: one copy of it.
  documents.texts.insert_or_assign(uri, std::shared_ptr<const std::string>(text.parsed, &text.parsed->text));
  documents.kept.insert_or_assign(uri, text.parsed->kept);
  documents.components.insert_or_assign(std::move(uri), std::move(text.parsed));
}

std::vector<component::SemanticDiagnostic> update_document(Documents& documents, std::string uri,
                                                           std::string text) {
  ParsedText parsed = parse_text(std::move(text));
  std::vector<component::SemanticDiagnostic> error = std::move(parsed.error);
  store_parsed(documents, std::move(uri), std::move(parsed));
  return error;
}

std::shared_ptr<DocumentTurns::Turn> DocumentTurns::of(std::string_view uri) {
  auto it = turns_.find(uri);
  if (it == turns_.end()) it = turns_.emplace(std::string(uri), std::make_shared<Turn>()).first;
  return it->second;
}

std::shared_ptr<DocumentTurns::Turn> DocumentTurns::find(std::string_view uri) const {
  auto it = turns_.find(uri);
  return it == turns_.end() ? nullptr : it->second;
}

ClosedDocument close_document(Documents& documents, std::string_view uri) {
  ClosedDocument closed;
  if (auto it = documents.components.find(uri); it != documents.components.end()) {
    closed.parsed = std::move(it->second);
    documents.components.erase(it);
  }
  if (auto it = documents.texts.find(uri); it != documents.texts.end()) {
    closed.text = std::move(it->second);
    documents.texts.erase(it);
  }
  if (auto it = documents.kept.find(uri); it != documents.kept.end()) {
    closed.kept = std::move(it->second);
    documents.kept.erase(it);
  }
  if (auto it = documents.engine_findings.find(uri); it != documents.engine_findings.end()) {
    closed.engine_findings = std::move(it->second);
    documents.engine_findings.erase(it);
  }
  return closed;
}

}  // namespace kovix::server
