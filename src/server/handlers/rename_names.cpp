#include "server/handlers/rename_names.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "component/naming.hpp"
#include "component/vocabulary.hpp"
#include "features/sections.hpp"
#include "server/handlers/rename.hpp"
#include "support/unicode.hpp"

namespace kovix::server {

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
         std::all_of(text.begin(), text.end(), features::is_identifier_char);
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
      std::all_of(name.begin(), name.end(), features::is_class_name_char) &&
      std::any_of(name.begin(), name.end(), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); });
  if (ok) return std::nullopt;
  std::string out = shown(name) + " is not a valid style class name: use ASCII letters, digits, '_' and '-'";
  if (name.starts_with('@'))
    out += ", without the '@'";
  else if (!name.empty() && std::all_of(name.begin(), name.end(), features::is_class_name_char))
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
  if (features::is_control_flow_keyword(name))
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

}  // namespace kovix::server
