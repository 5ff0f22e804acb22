#pragma once
// The engine's answers: plain values with byte ranges of the engine's files.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rust_engine/sema/vocabulary.hpp"
#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

// Where a search for references looks: every file the name may be in, or the file asked about
// alone (a highlight of its uses); a local is searched in its own file either way.
enum class ReferenceScope : std::uint8_t { kWorkspace, kFile };

// How a use of a name is written where it is not the name alone: `Self` for the type it names
// (a rename leaves it as it is), or a field shorthand (`S { x }`, in an expression or a pattern),
// which names a field and a local at once, so that a rename of the field writes `S { new: x }` and
// one of the local `S { x: new }`.
enum class UseForm : std::uint8_t { kName, kSelfType, kShorthandField, kShorthandLocal };

struct ReferenceSearchResult {
  std::optional<NavigationTarget> declaration;
  // Per file, in ascending file id order, the ranges of the uses in text order (the declaration's
  // own name excluded).
  std::vector<std::pair<FileId, std::vector<TextRange>>> references;
  // The uses (and the declaration) written otherwise than as the name alone; the others are names.
  std::vector<std::tuple<FileId, TextRange, UseForm>> forms;
  UseForm form_of(FileId file, TextRange range) const {
    for (const auto& [f, r, form] : forms) {
      if (f == file && r == range) return form;
    }
    return UseForm::kName;
  }
};

enum class CompletionKind : std::uint8_t {
  kConstant,
  kStatic,
  kEnum,
  kEnumVariant,
  kStruct,
  kField,
  kFunction,
  kMacro,
  kMethod,
  kLocal,
  kSelfParam,
  kValueParam,
  kModule,
  kTrait,
  kTypeAlias,
  kOtherSymbol,
  kBinding,
  kBuiltinType,
  kInferredType,
  kKeyword,
  kSnippet,
  kUnresolvedReference,
  kExpression,
};

struct CompletionItem {
  std::string label;   // what the list shows
  std::string lookup;  // what the typed identifier is matched against
  CompletionKind kind = CompletionKind::kKeyword;
  std::optional<std::string> detail;         // a signature or a type
  std::optional<std::string> documentation;  // Markdown
};

// A completion answer; `incomplete` when more items may come if it is asked again (the library it
// reached was not all read in time, or the list was cut at its longest).
struct CompletionList {
  std::vector<CompletionItem> items;
  bool incomplete = false;
};

struct SignatureHelp {
  std::string signature;
  std::vector<TextRange> parameters;  // byte ranges of `signature`
  std::optional<std::uint32_t> active_parameter;
  std::optional<std::string> documentation;
};

struct HoverResult {
  std::string markup;  // Markdown: a ```rust block with the signature, then the doc comment
  TextRange range;     // the hovered name
};

enum class InlayKind : std::uint8_t { kType, kParameter };

struct InlayLabelPart {
  std::string text;
  std::optional<std::pair<FileId, TextRange>> target;  // where the part leads, when it names something
};

struct InlayHint {
  TextRange range;
  bool placed_after = true;  // after `range`'s end (type hints), else before its start
  InlayKind kind = InlayKind::kType;
  std::vector<InlayLabelPart> label;
  bool pad_left = false;
  bool pad_right = false;
};

enum class Severity : std::uint8_t { kError, kWarning, kWeakWarning };

struct Diagnostic {
  FileId file = 0;
  std::string code;  // "syntax-error", or the name of the finding
  std::string message;
  TextRange range;
  Severity severity = Severity::kError;
  // The finding says a type of the standard library lacks a member: true of the library's sources
  // the engine read, and of the compiler's only when they are its release.
  bool library_lacks = false;
};

}  // namespace kovix::rust_engine
