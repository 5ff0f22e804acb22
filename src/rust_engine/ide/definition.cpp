#include "rust_engine/ide/questions.hpp"
#include "rust_engine/sema/context.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {

std::optional<std::vector<NavigationTarget>> goto_definition(const Db& db, FilePosition position) {
  FileView view = view_of(db, position.file);
  Semantics sema(db);
  auto at = sema.name_at(view, position.offset);
  if (!at) return std::nullopt;
  if (!is_null(at->token)) {
    // An item of a trait impl leads to what it implements.
    if (auto declared = sema.implemented_item(sema.reading_at(view, position.offset), at->token))
      return std::vector<NavigationTarget>{declared->nav};
  }
  auto& symbol = at->symbol;
  if (!symbol || symbol->kind == SymbolKind::kBuiltinType) return std::nullopt;
  // A name brought in by `use x as y` is defined where `x` is, as the compiler reads it.
  if (symbol->alias && symbol->def) {
    if (auto named = sema::SemaContext(db, view).def_symbol(*symbol->def))
      return std::vector<NavigationTarget>{named->nav};
  }
  std::vector<NavigationTarget> targets{symbol->nav};
  // `P { x }` is both the local and the field.
  if (auto f = sema.shorthand_field(sema.reading_at(view, position.offset), at->token))
    targets.push_back(f->nav);
  return targets;
}

}  // namespace kovix::rust_engine
