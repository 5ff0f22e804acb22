#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {
namespace {

bool is_binding_kind(SymbolKind k) { return k == SymbolKind::kLocal || k == SymbolKind::kValueParam; }

// Whether `name` stands at [at, at + name.size()) of the text as a whole word.
bool whole_word_at(std::string_view text, std::size_t at, std::size_t size) {
  const std::size_t end = at + size;
  return !(at > 0 && name_byte(static_cast<unsigned char>(text[at - 1]))) &&
         !(end < text.size() && name_byte(static_cast<unsigned char>(text[end])));
}

// What a name written at `offset` would resolve to among the target (under its old name) and the
// names `new_name` already gives there: the first of them visible, nearest first.
enum class Nearest { kNeither, kTarget, kOther };
Nearest nearest_at(const Semantics& sema, const FileView& file, std::uint32_t offset, const Symbol& target,
                   std::string_view new_name, std::optional<Symbol>& other) {
  const FileView view = sema.reading_at(file, offset);
  std::optional<NameAt> at = sema.name_at(view, offset);
  if (!at || is_null(view.root)) return Nearest::kNeither;
  // A format string's capture has no token of its own: its scope is the string's.
  TSNode place =
      is_null(at->token) ? ts_node_descendant_for_byte_range(view.root, offset, offset) : at->token;
  if (is_null(place)) return Nearest::kNeither;
  Nearest found = Nearest::kNeither;
  sema.visible_names(view, place, [&](const std::string& name, const Symbol& symbol) {
    if (found != Nearest::kNeither) return;
    if (same_symbol(symbol, target)) {
      found = Nearest::kTarget;
    } else if (name == new_name && symbol.kind != SymbolKind::kBuiltinType) {
      found = Nearest::kOther;
      other = symbol;
    }
  });
  return found;
}

// A binding of a local or parameter: a use of it that would reach another binding of the new name
// declared nearer (`let d = count + 1;` after it), or a use of another binding of the new name
// that the renamed one, nearer, would take over.
std::optional<NavigationTarget> binding_conflict(const Db& db, const Symbol& target,
                                                 std::string_view new_name) {
  const FileId f = target.nav.file;
  const ParsedFile* parsed = db.file(f);
  if (!parsed) return std::nullopt;
  Semantics sema(db);
  const FileView file = view_of(db, f);
  std::optional<Symbol> other;
  ReferenceSearchResult uses = search_references(db, target, {f}, nullptr);
  for (const auto& [in_file, ranges] : uses.references) {
    for (const TextRange& range : ranges) {
      if (nearest_at(sema, file, range.start, target, new_name, other) == Nearest::kOther && other)
        return other->nav;
    }
  }
  const std::string& text = parsed->text();
  for (std::size_t at = text.find(new_name); at != std::string::npos; at = text.find(new_name, at + 1)) {
    if (!whole_word_at(text, at, new_name.size())) continue;
    const auto offset = static_cast<std::uint32_t>(at);
    std::optional<NameAt> name = sema.name_at(sema.reading_at(file, offset), offset);
    if (!name || !name->symbol || same_symbol(*name->symbol, target)) continue;
    // A declaration of the new name is no use that could be taken over.
    const NavigationTarget& declared = name->symbol->nav;
    if (declared.file == f && declared.focus_range && declared.focus_range->start == offset) continue;
    std::optional<Symbol> ignored;
    if (nearest_at(sema, file, offset, target, new_name, ignored) == Nearest::kTarget) return declared;
  }
  return std::nullopt;
}

// A field: another field of the same struct, enum variant or union already named so.
std::optional<NavigationTarget> field_conflict(const Db& db, const Symbol& target,
                                               std::string_view new_name) {
  Semantics sema(db);
  TSNode declaration = sema.declaration_node(target);
  if (is_null(declaration)) return std::nullopt;
  TSNode list = parent_of(declaration);
  const ParsedFile* parsed = db.file(target.nav.file);
  if (is_null(list) || !parsed) return std::nullopt;
  for (TSNode sibling : named_children(list)) {
    TSNode name = field(sibling, Field::kName);
    if (is_null(name) || same_node(sibling, declaration) || text_of(name, parsed->text()) != new_name)
      continue;
    NavigationTarget nav = target.nav;
    nav.full_range = range_of(sibling);
    nav.focus_range = range_of(name);
    nav.name = std::string(new_name);
    return nav;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NavigationTarget> rename_conflict(const Db& db, FilePosition position,
                                                std::string_view new_name) {
  std::optional<Symbol> target = reference_target(db, position);
  if (!target || new_name.empty() || target->nav.name == new_name) return std::nullopt;
  if (is_binding_kind(target->kind)) return binding_conflict(db, *target, new_name);
  if (target->kind == SymbolKind::kField) return field_conflict(db, *target, new_name);
  return std::nullopt;
}

}  // namespace kovix::rust_engine
