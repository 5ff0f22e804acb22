#pragma once
// The document store: for every open component, the latest full text the editor sent and the last
// text of it that parsed, with its parse. Keyed by the URI exactly as the client wrote it, so two
// spellings of one file are two documents.
//
// Callers hold the documents lock: for reading around the lookups, for writing around
// `update_document` and `close_document`.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "component/checks.hpp"
#include "component/model.hpp"
#include "protocol/records.hpp"
#include "runtime/async_rwlock.hpp"
#include "server/kept_answers.hpp"

namespace kovix::server {

struct ParsedDocument {
  ParsedDocument(std::string parsed_text, component::ComponentFile parse)
      : text(std::move(parsed_text)), component(std::move(parse)) {}
  std::string text;  // the text that parsed
  component::ComponentFile component;
  // The answers made from this text, while it is the document's latest or its last parse.
  std::shared_ptr<KeptAnswers> kept = std::make_shared<KeptAnswers>();
};

// Hashing that lets a string_view look a key up without a copy.
struct UriHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view uri) const { return std::hash<std::string_view>{}(uri); }
};

template <typename V>
using UriMap = std::unordered_map<std::string, V, UriHash, std::equal_to<>>;

// Both are shared and never changed once stored, so a handler can take one along, release the
// lock and compute its answer on the blocking pool; a text that parsed is held once, by its parse.
struct Documents {
  UriMap<std::shared_ptr<const ParsedDocument>> components;  // from the first text that parsed until closed
  UriMap<std::shared_ptr<const std::string>> texts;  // from the first text until closed, parsed or not
  // The engine's last published findings of each document, on component lines of its latest text:
  // every change moves them with the lines it moves, until the engine answers for a newer text.
  UriMap<std::vector<lsp::Diagnostic>> engine_findings;
  // The answers made from each document's latest text: its parse's own when that text parsed.
  UriMap<std::shared_ptr<KeptAnswers>> kept;

  // The latest text of the document, or nullptr when it is not open.
  const std::string* get_text(std::string_view uri) const;
  // The last parse of the document, or nullptr when no text of it has parsed since it was opened.
  const ParsedDocument* get_component(std::string_view uri) const;
  // The same, shared: they stay valid after the lock is released.
  std::shared_ptr<const std::string> share_text(std::string_view uri) const;
  std::shared_ptr<const ParsedDocument> share_component(std::string_view uri) const;
  // The answers kept for the latest text, or nullptr when the document is not open.
  std::shared_ptr<KeptAnswers> share_kept(std::string_view uri) const;
};

// Stores the text and parses it. Empty when it parsed (the parse replaces the one before); one
// error on the parse error's line when it did not (the last good parse stays).
std::vector<component::SemanticDiagnostic> update_document(Documents& documents, std::string uri,
                                                           std::string text);

// A text parsed before it is stored, without the documents lock: the parse, or the text that did
// not parse with its error.
struct ParsedText {
  std::shared_ptr<const ParsedDocument> parsed;      // null when the text did not parse
  std::shared_ptr<const std::string> unparsed;       // the text, when it did not parse
  std::vector<component::SemanticDiagnostic> error;  // one, when it did not parse
};
ParsedText parse_text(std::string text);
// update_document with the parse made beforehand.
void store_parsed(Documents& documents, std::string uri, ParsedText text);

// Texts of at least this many bytes are parsed off the event loop, beside the read loop.
inline constexpr std::size_t kLargeDocumentBytes = std::size_t{1} << 20;

// The order of one document's notifications once they run beside the read loop (a large text is
// parsed off the event loop meanwhile): each holds its document's turn for writing, and the
// requests and notifications about the document read after it wait for it. A document keeps its
// turn until the server ends. Used on the event loop alone.
class DocumentTurns {
 public:
  using Turn = runtime::AsyncRwLock<std::monostate>;
  // The document's turn, made on first use.
  std::shared_ptr<Turn> of(std::string_view uri);
  // The document's turn when one has been made, else null: its messages are handled in line.
  std::shared_ptr<Turn> find(std::string_view uri) const;

 private:
  UriMap<std::shared_ptr<Turn>> turns_;
};

// What a closed document held, for the caller to free where it costs no one a wait.
struct ClosedDocument {
  std::shared_ptr<const ParsedDocument> parsed;
  std::shared_ptr<const std::string> text;
  std::shared_ptr<KeptAnswers> kept;
  std::vector<lsp::Diagnostic> engine_findings;
};

// Forgets the document; a URI that is not open is no error.
ClosedDocument close_document(Documents& documents, std::string_view uri);

}  // namespace kovix::server
