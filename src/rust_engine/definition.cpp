/*
 * Answers go-to-definition: finds the name token at the position, resolves it through Semantics
 * and returns its navigation target. It gives none when no name is there, nothing resolves, or the
 * name is a builtin type.
 */
#include "rust_engine/questions.hpp"
#include "rust_engine/semantics.hpp"

namespace kovix::rust_engine {

std::optional<std::vector<NavigationTarget>> goto_definition(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  TSNode name = name_token_at(view.root, position.offset);
  if (is_null(name)) return std::nullopt;
  auto symbol = Semantics(db).resolve(view, name);
  if (!symbol || symbol->kind == SymbolKind::kBuiltinType) return std::nullopt;
  return std::vector<NavigationTarget>{symbol->nav};
}

}  // namespace kovix::rust_engine
