#pragma once
// The Rust grammar's node kinds and field names as enumerators, generated from the grammar's
// node-types.json at configure time: a kind the grammar does not have fails the build, and a
// comparison of kinds is a comparison of integers.
//
//   Kind::kReferenceType   the named node `reference_type`
//   Kind::kKwMod           the anonymous token `mod` (keywords and fragment specifiers)
//   Kind::kTokColonColon   the anonymous token `::`
//   Kind::kError           an `ERROR` node
//   Field::kTypeParameters the field `type_parameters`

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>

namespace kovix::rust_engine {

enum class Kind : std::uint16_t {
  kNone,  // a null node, or a symbol the grammar's node list does not name (hidden rules)
  kError,
#define KOVIX_NAMED_KIND(name, text) k##name,
#define KOVIX_KEYWORD_KIND(name, text) kKw##name,
#define KOVIX_TOKEN_KIND(name, text) kTok##name,
#define KOVIX_FIELD(name, text)
#include "rust_syntax_kinds.inc"
#undef KOVIX_NAMED_KIND
#undef KOVIX_KEYWORD_KIND
#undef KOVIX_TOKEN_KIND
#undef KOVIX_FIELD
  kCount
};

enum class Field : std::uint16_t {
  kNone,
#define KOVIX_NAMED_KIND(name, text)
#define KOVIX_KEYWORD_KIND(name, text)
#define KOVIX_TOKEN_KIND(name, text)
#define KOVIX_FIELD(name, text) k##name,
#include "rust_syntax_kinds.inc"
#undef KOVIX_NAMED_KIND
#undef KOVIX_KEYWORD_KIND
#undef KOVIX_TOKEN_KIND
#undef KOVIX_FIELD
  kCount
};

// The kind of a grammar symbol (as ts_node_symbol gives it); kNone for a symbol outside the grammar.
Kind kind_of_symbol(TSSymbol symbol);
// The grammar's spelling of a kind (`reference_type`, `::`, `ERROR`); empty for kNone.
std::string_view kind_spelling(Kind kind);
// Whether the kind is a named node (not an anonymous token).
bool is_named_kind(Kind kind);
// The kind the grammar spells `text`, named or anonymous as asked; kNone when there is none.
Kind kind_named(std::string_view text, bool named = true);

// The grammar's id of a field (0 when the grammar lacks it, which node-types.json rules out).
TSFieldId field_id(Field field);
std::string_view field_spelling(Field field);

}  // namespace kovix::rust_engine
