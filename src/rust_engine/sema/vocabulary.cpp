#include "rust_engine/sema/vocabulary.hpp"

namespace kovix::rust_engine {

FileView view_of(const Db& db, FileId file) {
  const ParsedFile* parsed = db.file(file);
  if (!parsed) return FileView{file, {}, TSNode{}, true, nullptr};
  auto tree = db.tree(file);
  return FileView{file, parsed->text(), tree->root(), true, tree};
}

bool same_symbol(const Symbol& a, const Symbol& b) {
  if (a.def && b.def && a.def->kind == Def::Kind::kModule && b.def->kind == Def::Kind::kModule)
    return a.def->crate == b.def->crate && a.def->module == b.def->module;
  if (a.nav.file != b.nav.file) return false;
  if (a.nav.focus_range && b.nav.focus_range) return *a.nav.focus_range == *b.nav.focus_range;
  return a.nav.full_range == b.nav.full_range && a.nav.name == b.nav.name;
}

}  // namespace kovix::rust_engine
