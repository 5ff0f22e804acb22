#include "rust_engine/syntax/kinds.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace kovix::rust_engine {
namespace {

struct KindEntry {
  std::string_view text;
  bool named;
};

constexpr std::array<KindEntry, static_cast<std::size_t>(Kind::kCount)> kKinds = {{
    {"", false},
    {"ERROR", true},
#define KOVIX_NAMED_KIND(name, text) {text, true},
#define KOVIX_KEYWORD_KIND(name, text) {text, false},
#define KOVIX_TOKEN_KIND(name, text) {text, false},
#define KOVIX_FIELD(name, text)
#include "rust_syntax_kinds.inc"
#undef KOVIX_NAMED_KIND
#undef KOVIX_KEYWORD_KIND
#undef KOVIX_TOKEN_KIND
#undef KOVIX_FIELD
}};

constexpr std::array<std::string_view, static_cast<std::size_t>(Field::kCount)> kFields = {{
    "",
#define KOVIX_NAMED_KIND(name, text)
#define KOVIX_KEYWORD_KIND(name, text)
#define KOVIX_TOKEN_KIND(name, text)
#define KOVIX_FIELD(name, text) text,
#include "rust_syntax_kinds.inc"
#undef KOVIX_NAMED_KIND
#undef KOVIX_KEYWORD_KIND
#undef KOVIX_TOKEN_KIND
#undef KOVIX_FIELD
}};

// The grammar's symbols and fields mapped once onto the enumerators. The enumerators come from the
// same grammar's node list, so every one of them has a symbol; one that has none means the
// generated list and the linked grammar disagree, and nothing the engine reads could be trusted.
struct Tables {
  std::vector<Kind> by_symbol;
  std::array<TSFieldId, static_cast<std::size_t>(Field::kCount)> field_ids{};

  Tables() {
    const TSLanguage* language = tree_sitter_rust();
    by_symbol.assign(ts_language_symbol_count(language), Kind::kNone);
    for (std::size_t i = 2; i < kKinds.size(); ++i) {
      const KindEntry& entry = kKinds[i];
      TSSymbol symbol = ts_language_symbol_for_name(
          language, entry.text.data(), static_cast<std::uint32_t>(entry.text.size()), entry.named);
      if (symbol == 0 || symbol >= by_symbol.size()) fail("node kind", entry.text);
      by_symbol[symbol] = static_cast<Kind>(i);
    }
    // Symbols that share a spelling (aliases) map to the one ts_node_symbol reports, and hidden
    // rules to none; fill in the rest by spelling so a grammar symbol of a listed kind always maps.
    for (TSSymbol symbol = 1; symbol < by_symbol.size(); ++symbol) {
      if (by_symbol[symbol] != Kind::kNone) continue;
      TSSymbolType type = ts_language_symbol_type(language, symbol);
      if (type == TSSymbolTypeAuxiliary) continue;
      by_symbol[symbol] = kind_named(ts_language_symbol_name(language, symbol), type == TSSymbolTypeRegular);
    }
    for (std::size_t i = 1; i < kFields.size(); ++i) {
      TSFieldId id = ts_language_field_id_for_name(language, kFields[i].data(),
                                                   static_cast<std::uint32_t>(kFields[i].size()));
      if (id == 0) fail("field", kFields[i]);
      field_ids[i] = id;
    }
  }

  [[noreturn]] static void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "kovix-analyzer: the Rust grammar has no %s `%.*s`\n", what,
                 static_cast<int>(text.size()), text.data());
    std::abort();
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

Kind kind_of_symbol(TSSymbol symbol) {
  if (symbol == static_cast<TSSymbol>(-1)) return Kind::kError;  // ts_builtin_sym_error
  const std::vector<Kind>& by_symbol = tables().by_symbol;
  return symbol < by_symbol.size() ? by_symbol[symbol] : Kind::kNone;
}

std::string_view kind_spelling(Kind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kKinds.size() ? kKinds[i].text : std::string_view{};
}

bool is_named_kind(Kind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kKinds.size() && kKinds[i].named;
}

Kind kind_named(std::string_view text, bool named) {
  if (text.empty()) return Kind::kNone;
  for (std::size_t i = 1; i < kKinds.size(); ++i) {
    if (kKinds[i].named == named && kKinds[i].text == text) return static_cast<Kind>(i);
  }
  return Kind::kNone;
}

TSFieldId field_id(Field field) {
  auto i = static_cast<std::size_t>(field);
  return i < kFields.size() ? tables().field_ids[i] : 0;
}

std::string_view field_spelling(Field field) {
  auto i = static_cast<std::size_t>(field);
  return i < kFields.size() ? kFields[i] : std::string_view{};
}

}  // namespace kovix::rust_engine
