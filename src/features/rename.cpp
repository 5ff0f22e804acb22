#include "features/rename.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "component/naming.hpp"
#include "component/vocabulary.hpp"
#include "features/occurrences.hpp"
#include "features/sections.hpp"
#include "protocol/text.hpp"
#include "support/unicode.hpp"

namespace kovix::features {

namespace {

// Names are typed by a person; a longer one is a paste gone wrong, and a component's must leave
// room for ".rsx" in a file name of at most 255 bytes.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxComponentNameBytes = kMaxNameBytes - 4;

// The name as a message quotes it: control characters escaped, invalid UTF-8 replaced, at most
// kShownChars characters.
std::string shown(std::string_view name) {
  constexpr std::size_t kShownChars = 40;
  std::string out = "`";
  std::size_t count = 0;
  for (auto [c, offset, length] : Utf8Chars(name)) {
    if (count++ == kShownChars) {
      out += "\xE2\x80\xA6";
      break;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(c));
      out += escaped;
    } else {
      append_utf8(out, c);
    }
  }
  out += "`";
  return out;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// XID_Start or '_', then XID_Continue: the identifiers of Rust, "_" included.
bool is_unicode_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (auto [c, offset, length] : Utf8Chars(text)) {
    if (c == kReplacementChar) return false;  // also what invalid UTF-8 decodes as
    const auto code = static_cast<UChar32>(c);
    const bool ok = offset == 0 ? (c == U'_' || u_hasBinaryProperty(code, UCHAR_XID_START))
                                : u_hasBinaryProperty(code, UCHAR_XID_CONTINUE);
    if (!ok) return false;
  }
  return true;
}

// An ASCII identifier that the markup's scanners read whole: letters, digits and '_', not
// beginning with a digit.
bool is_ascii_identifier(std::string_view text) {
  return !text.empty() && !is_ascii_digit(text[0]) &&
         std::all_of(text.begin(), text.end(), is_identifier_char);
}

std::optional<std::string> too_long(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::nullopt;
  return "the new name is " + std::to_string(name.size()) + " bytes long; a name may be at most " +
         std::to_string(limit) + " bytes";
}

std::optional<std::string> rust_name_refusal(std::string_view name) {
  if (name.starts_with("r#")) {
    const std::string_view bare = name.substr(2);
    if (!is_unicode_identifier(bare) || bare == "_")
      return shown(name) + " is not a valid Rust identifier: `r#` must be followed by an identifier";
    if (bare == "crate" || bare == "self" || bare == "super" || bare == "Self")
      return shown(name) + " is not a valid Rust identifier: `" + std::string(bare) +
             "` cannot be written as a raw identifier";
    return std::nullopt;
  }
  if (name == "_") return "`_` is not a valid Rust identifier: it names nothing that can be referred to";
  if (!is_unicode_identifier(name)) return shown(name) + " is not a valid Rust identifier";
  if (is_rust_keyword(name)) {
    if (name == "crate" || name == "self" || name == "super" || name == "Self")
      return shown(name) + " is a Rust keyword and cannot name anything else";
    return shown(name) + " is a Rust keyword; write it as the raw identifier `r#" + std::string(name) + "`";
  }
  return std::nullopt;
}

std::optional<std::string> lifetime_refusal(std::string_view name) {
  const std::string_view bare = name.starts_with('\'') ? name.substr(1) : std::string_view();
  if (!name.starts_with('\'') || !is_unicode_identifier(bare) || bare == "_")
    return shown(name) + " is not a valid lifetime or label: write a quote and an identifier, as in `'a`";
  if (bare == "static") return "`'static` is reserved and cannot name a lifetime or label";
  if (is_rust_keyword(bare))
    return shown(name) + " is not a valid lifetime or label: `" + std::string(bare) + "` is a Rust keyword";
  return std::nullopt;
}

std::optional<std::string> signal_refusal(std::string_view name) {
  if (!is_ascii_identifier(name) || name == "_")
    return shown(name) +
           " is not a valid signal name: use ASCII letters, digits and '_', not beginning with a digit";
  // `$r#fn` would not reach the view as one reference, so keywords cannot be escaped here.
  if (is_rust_keyword(name)) return shown(name) + " is a Rust keyword and cannot name a signal";
  return std::nullopt;
}

std::optional<std::string> class_refusal(std::string_view name) {
  const bool ok =
      std::all_of(name.begin(), name.end(), is_class_name_char) &&
      std::any_of(name.begin(), name.end(), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); });
  if (ok) return std::nullopt;
  std::string out = shown(name) + " is not a valid style class name: use ASCII letters, digits, '_' and '-'";
  if (name.starts_with('@'))
    out += ", without the '@'";
  else if (!name.empty() && std::all_of(name.begin(), name.end(), is_class_name_char))
    out += ", with at least one letter or digit";
  return out;
}

std::optional<std::string> component_refusal(std::string_view name) {
  if (auto refusal = too_long(name, kMaxComponentNameBytes)) return refusal;
  if (!is_valid_component_name(name))
    return shown(name) +
           " is not a valid component name: use ASCII letters, digits and '_', not beginning with a digit";
  if (component::is_builtin_tag(name))
    return shown(name) + " is a built-in element and cannot name a component";
  if (is_control_flow_keyword(name))
    return shown(name) + " begins control flow in [view] and cannot name a component";
  if (is_rust_keyword(name)) return shown(name) + " is a Rust keyword and cannot name a component's module";
  // The generated function and props type are spelled from the name; each must be an identifier.
  if (component::to_snake_case(name).empty())
    return shown(name) + " holds no letter or digit to name the component's Rust items with";
  for (const std::string& item :
       {component::to_snake_case(name), component::to_pascal_case(name) + "Props"}) {
    if (!component::is_rust_identifier(item) || item == "_" || is_rust_keyword(item))
      return shown(name) + " would name the component's Rust item `" + item +
             "`, which is not a valid identifier";
  }
  return std::nullopt;
}

}  // namespace

bool is_rust_keyword(std::string_view word) {
  static constexpr std::array<std::string_view, 52> kKeywords = {
      // strict
      "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern", "false",
      "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return",
      "self", "Self", "static", "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while",
      // reserved for later use
      "abstract", "become", "box", "do", "final", "gen", "macro", "override", "priv", "try", "typeof",
      "unsized", "virtual", "yield"};
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

std::optional<std::string> rename_refusal(RenamedName kind, std::string_view name) {
  if (name.empty()) return std::string("the new name is empty");
  if (kind != RenamedName::kComponent) {
    if (auto refusal = too_long(name, kMaxNameBytes)) return refusal;
  }
  switch (kind) {
    case RenamedName::kStyleClass:
      return class_refusal(name);
    case RenamedName::kSignal:
      return signal_refusal(name);
    case RenamedName::kComponent:
      return component_refusal(name);
    case RenamedName::kRustName:
      return rust_name_refusal(name);
    case RenamedName::kRustLifetime:
      return lifetime_refusal(name);
  }
  return std::nullopt;
}

std::optional<lsp::RpcError> refused(RenamedName kind, std::string_view name) {
  std::optional<std::string> reason = rename_refusal(kind, name);
  if (!reason) return std::nullopt;
  return lsp::invalid_params_error(std::move(*reason));
}

std::string name_in_use_refusal(std::string_view name) {
  return "`" + std::string(name) + "` is already declared in this scope";
}

std::string class_exists_refusal(std::string_view name) {
  return "a style class `@" + std::string(name) + "` already exists";
}

bool is_valid_component_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::vector<lsp::TextDocumentEdit> rename_document_edits(const EditMap& edits) {
  std::vector<lsp::TextDocumentEdit> out;
  out.reserve(edits.size());
  for (const auto& [uri, document_edits] : edits) {
    lsp::TextDocumentEdit edit;
    edit.text_document = {uri, std::nullopt};
    for (const lsp::TextEdit& text_edit : document_edits) edit.edits.emplace_back(text_edit);
    out.push_back(std::move(edit));
  }
  return out;
}

std::optional<std::variant<Renamed, ComponentTag>> rename_in_markup(const std::string& uri,
                                                                    std::string_view text, lsp::Position at,
                                                                    std::string_view new_name) {
  std::optional<std::vector<lsp::Range>> ranges;
  if (auto name = class_at(text, at.line, at.character)) {
    if (auto error = refused(RenamedName::kStyleClass, new_name)) return Renamed(Err(std::move(*error)));
    // Two classes of one name would become one: the elements of either would take both styles.
    if (new_name != *name && !class_occurrences(text, new_name).empty())
      return Renamed(Err(lsp::request_failed_error(class_exists_refusal(new_name))));
    ranges = class_occurrences(text, *name);
  } else if (auto signal = signal_at(text, at.line, at.character)) {
    if (auto error = refused(RenamedName::kSignal, new_name)) return Renamed(Err(std::move(*error)));
    // The rename edits every occurrence of the word: those of the new name already there would be
    // read as the signal afterwards, or the signal as them.
    if (new_name != *signal && !name_occurrences(text, new_name).empty())
      return Renamed(Err(lsp::request_failed_error(name_in_use_refusal(new_name))));
    ranges = name_occurrences(text, *signal);
  }
  if (ranges) {
    if (ranges->empty()) return nothing_renamed();
    std::vector<lsp::TextEdit> edits;
    edits.reserve(ranges->size());
    for (const lsp::Range& range : *ranges) edits.push_back({range, std::string(new_name)});
    lsp::WorkspaceEdit edit;
    edit.changes = EditMap{{uri, std::move(edits)}};
    return Renamed(std::optional<lsp::WorkspaceEdit>(std::move(edit)));
  }
  if (auto element = element_at(text, at.line, at.character)) {
    if (auto error = refused(RenamedName::kComponent, new_name)) return Renamed(Err(std::move(*error)));
    return ComponentTag{std::move(element->tag)};
  }
  return std::nullopt;
}

bool is_markup_name_at(std::string_view text, lsp::Position at) {
  return class_at(text, at.line, at.character) || signal_at(text, at.line, at.character) ||
         element_at(text, at.line, at.character);
}

std::optional<lsp::Range> prepare_rename_range(std::string_view text, lsp::Position at) {
  if (class_at(text, at.line, at.character)) return class_range_at(text, at.line, at.character);
  if (signal_at(text, at.line, at.character)) return name_range_at(text, at.line, at.character);
  if (element_at(text, at.line, at.character)) return element_range_at(text, at.line, at.character);
  // A header line holds no Rust code, whatever the section it opens.
  const Section section = section_at_line(text, at.line);
  if (section != Section::Logic && section != Section::View) return std::nullopt;
  if (is_header_line_at(text, at.line)) return std::nullopt;
  std::optional<std::string_view> line = lsp::line_text(text, at.line);
  if (!line) return std::nullopt;
  // line_text keeps a carriage return before the line feed; a CRLF line ends before it.
  if (line->ends_with('\r')) line->remove_suffix(1);
  std::optional<lsp::Word> word = lsp::word_at(*line, at.character);
  if (!word) return std::nullopt;
  return lsp::line_range(at.line, *line, word->offset, word->text.size());
}

}  // namespace kovix::features
